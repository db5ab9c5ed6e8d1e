#pragma once

#include <QFont>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <vector>

// Text as the chart draws it: the "<*size=N*>...<*/size*>" markup (N in
// device pixels, already multiplied by the scale factor by the caller; it
// is divided back here), line breaks ("\n" or "<*br*>"), word wrapping at a
// maximum width, and rotation. Other "<*...*>" tags are dropped.
namespace ChartText {

struct Style {
    QString font;       // "name|face" or a font file name; empty = default
    int fontIndex = 0;  // face when the name has none
    double size = 8;    // logical pixels
    int colour = int(0xFFFF0002u);
    double angle = 0;  // degrees, counter-clockwise
};

// A laid-out text: runs per line, each with its own font.
class Block {
public:
    Block() = default;
    Block(const QString& text, const Style& style, double scaleFactor, double maxWidth = 0);

    // Size of the unrotated text, logical pixels.
    QSizeF textSize() const { return m_size; }
    // Size of the bounding box after rotation.
    QSizeF boxSize() const;
    bool isEmpty() const { return m_lines.empty(); }

    // Draw with the rotated bounding box's top-left corner at `topLeft`.
    void paint(QPainter& p, QPointF topLeft, const QColor& colour) const;

private:
    struct Run {
        QString text;
        QFont font;
        double width = 0;
        double ascent = 0;
        double descent = 0;
    };
    struct Line {
        std::vector<Run> runs;
        double width = 0;
        double ascent = 0;
        double height = 0;
    };
    std::vector<Line> m_lines;
    QSizeF m_size{0, 0};
    double m_angle = 0;
};

// Expand a label format: "{value}" and "{value|fmt}" fields, the rest
// literal. A numeric fmt is "D[T[P]]" (D decimals, T thousands separator,
// P decimal point); a date fmt uses yyyy yy mmm mm m dd d hh h HH H nn ss a
// on a chart-time value, with `am`/`pm` for "a". An empty format gives "".
QString formatLabel(const QString& format, double value, const QString& am = QStringLiteral("am"),
                    const QString& pm = QStringLiteral("pm"));

// True when the format's {value} field formats a date.
bool isDateFormat(const QString& format);

// Plain number text: up to 10 significant digits, no exponent for ordinary
// magnitudes, no trailing zeros ("5", "-15", "2.5"); huge ones with an
// exponent ("1e+308"); no text for NaN, an infinity or kNoValue.
QString plainNumber(double value);

// plainNumber's text appended to `out` without a text of its own: an image
// map writes two for each of thousands of areas.
void appendPlainNumber(QString& out, double value);

}  // namespace ChartText
