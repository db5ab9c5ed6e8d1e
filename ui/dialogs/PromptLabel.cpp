/*
 * Measures and draws its text with QTextLayout. heightForWidth and paintEvent both go through
 * layOut, so the lines counted are the lines drawn; a change to font or wrapping belongs there, or
 * the two would disagree.
 */
#include "ui/dialogs/PromptLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

PromptLabel::PromptLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

qreal PromptLabel::layOut(QTextLayout& layout, qreal width) const
{
    // A line break in the text starts a new line, as in QLabel.
    QString shown = text();
    // QTextLayout breaks at the line separator character, not at a newline.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal y = 0;
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up. The width must be set before the
    // height is read.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int PromptLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    const qreal lines = layOut(layout, std::max(1, width - margins.left() - margins.right()));
    // Rounded up, so a fraction of a pixel cannot clip the last line.
    return int(std::ceil(lines)) + margins.top() + margins.bottom();
}

void PromptLabel::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    QTextLayout layout;
    layOut(layout, area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, area.topLeft());
}
