#pragma once

#include "chart/TextBox.h"

#include <QImage>
#include <vector>

namespace chart {

// The legend: keys (a colour swatch and a text) flowing left to right and
// wrapping into rows at the maximum width, or stacked when vertical.
class LegendBox : public TextBox {
public:
    LegendBox(BaseChart* chart, int x, int y, bool vertical, const ChartText::Style& style);

    // Spacing between keys and between rows, logical pixels; -1 keeps the default.
    void setKeySpacing(int keySpacing, int lineSpacing = -1);
    // Swatch size and the gap to its text; -1 keeps the default.
    void setKeySize(int width, int height = -1, int gap = -1);
    // lineWidth -1 draws a filled swatch; a positive width draws a line.
    // A key picture (drawArea) is not supported: the swatch stands for it.
    void addKey(const QString& text, int colour, int lineWidth = -1, const QImage* drawArea = nullptr);
    int getKeyCount() const { return int(m_keys.size()); }
    int getRowCount() const;

    void paint(QPainter& p) const override;

protected:
    QSizeF contentSize() const override;

private:
    struct Key {
        QString text;
        int colour;
        int lineWidth;
    };
    struct Placed {
        QRectF swatch;
        QRectF text;
        int key;
    };
    // Lays the keys out relative to the content's top-left corner.
    std::vector<Placed> place(QSizeF* size, int* rows) const;
    double keyWidth() const;
    double keyHeight() const;
    double keyGap() const;

    bool m_vertical;
    std::vector<Key> m_keys;
    int m_keySpacing = -1;
    int m_lineSpacing = -1;
    int m_keyW = -1, m_keyH = -1, m_keyGap = -1;
};

}  // namespace chart
