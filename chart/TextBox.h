#pragma once

#include "chart/Box.h"
#include "chart/ChartText.h"

#include <QString>
#include <optional>

namespace chart {

// A box of text. Its size is known as soon as its text and font are set;
// no chart layout is needed to measure it.
class TextBox : public Box {
public:
    TextBox(BaseChart* chart, const QString& text, const ChartText::Style& style);

    void setText(const QString& text);
    QString getText() const { return m_text; }
    // `font` may carry "|face"; `fontIndex` applies when it does not.
    void setFontStyle(const QString& font, int fontIndex = 0);
    // Font height in logical pixels; a width other than 0 is ignored (faces
    // keep their own proportions).
    void setFontSize(double fontHeight, double fontWidth = 0);
    void setFontColor(int colour);
    void setFontAngle(double angle, bool vertical = false);
    void setMaxWidth(int width);

    const ChartText::Style& style() const { return m_style; }
    int fontColour() const { return m_style.colour; }
    const ChartText::Block& block() const;

    void paint(QPainter& p) const override;
    // Draw the text with the box at `r` (used by owners that place the box).
    void paintAt(QPainter& p, const QRectF& r) const;

protected:
    QSizeF contentSize() const override;
    void textChanged();

    QString m_text;
    ChartText::Style m_style;
    int m_maxWidth = 0;
    mutable std::optional<ChartText::Block> m_block;
};

}  // namespace chart
