#pragma once
// What a person sees of a yes/no sheet's question. The prompt is laid out
// as Qt lays out text at the label's width (between words, inside a word
// only where the word alone is wider than a line); each of those lines
// must lie in the part of the label that shows (scrolled to, where the
// prompt scrolls), above the buttons, and the label must draw them there.

#include "ui/dialogs/AreYouSureDialog.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStringList>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace promptlines {

// The prompt in lines of the label's width, from the top of its contents.
inline std::unique_ptr<QTextLayout> linesOf(const QLabel& label)
{
    QString text = label.text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(label.contentsRect().width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// Where `widget` can be seen in `window`: its rectangle cut by each
// widget around it.
inline QRectF seenPart(const QWidget& widget, const QWidget& window)
{
    QRectF seen(widget.mapTo(&window, QPoint()), widget.size());
    for (const QWidget* w = widget.parentWidget(); w && w != &window; w = w->parentWidget())
        seen &= QRectF(w->mapTo(&window, QPoint()), w->size());
    return seen & QRectF(window.rect());
}

// Every way in which `sheet`, shown, keeps a part of its question from the
// user; empty when each line shows. `lines` gets the number of lines.
inline QStringList unseenParts(AreYouSureDialog& sheet, int* lines = nullptr)
{
    QStringList faults;
    QLabel& label = *sheet.PromptText();
    const auto layout = linesOf(label);
    if (lines)
        *lines = layout->lineCount();
    const QString text = layout->text();

    // The label draws every line where the layout puts it.
    const QImage drawn = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(drawn.size(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(drawn.devicePixelRatio());
    expected.fill(label.palette().color(label.backgroundRole()));
    {
        QPainter painter(&expected);
        painter.setPen(label.palette().color(label.foregroundRole()));
        layout->draw(&painter, label.contentsRect().topLeft());
    }
    const auto ink = [](QRgb pixel) { return qGray(pixel) < 128; };
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differ += ink(drawn.pixel(x, y)) != ink(expected.pixel(x, y));
    if (differ > 0)
        faults << QStringLiteral("the label's picture differs from the laid-out prompt in %1 pixels").arg(differ);

    // Each line lies in the label, and where the label shows once scrolled
    // to, above the buttons.
    auto* view = qobject_cast<QScrollArea*>(label.parentWidget() ? label.parentWidget()->parentWidget() : nullptr);
    const qreal buttonsTop =
        std::min(sheet.OKButton()->mapTo(&sheet, QPoint()).y(), sheet.CancelButton()->mapTo(&sheet, QPoint()).y());
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // An empty line (two line breaks in a row) has nothing to see.
        if (line.naturalTextWidth() <= 0)
            continue;
        const QString words = text.mid(line.textStart(), line.textLength());
        const QRectF inLabel = line.naturalTextRect().translated(label.contentsRect().topLeft());
        if (!QRectF(label.rect()).contains(inLabel)) {
            faults << QStringLiteral("line %1 \"%2\" lies outside the label").arg(i + 1).arg(words);
            continue;
        }
        if (view && view->widget() == &label)
            view->ensureVisible(int(inLabel.center().x()), int(inLabel.center().y()), 0,
                                int(std::ceil(inLabel.height() / 2)) + 1);
        const QRectF inSheet = inLabel.translated(label.mapTo(&sheet, QPoint()));
        if (!seenPart(label, sheet).contains(inSheet))
            faults << QStringLiteral("line %1 \"%2\" is hidden").arg(i + 1).arg(words);
        else if (inSheet.bottom() > buttonsTop)
            faults << QStringLiteral("line %1 \"%2\" runs into the buttons").arg(i + 1).arg(words);
    }

    // The sheet stays on the screen.
    if (const QScreen* screen = sheet.screen(); screen && !screen->availableGeometry().contains(sheet.frameGeometry()))
        faults << QStringLiteral("the sheet (%1 high) does not fit the screen").arg(sheet.frameGeometry().height());
    return faults;
}

}  // namespace promptlines
