/*
 * Interprets the chart's packed colour numbers and turns calendar dates into chart time. Silver
 * codes and palette references share their high transparency bytes with invisible colours, so the
 * functions test for these special values before reading a number as transparency and RGB.
 */
#include "chart/ChartTypes.h"

#include <QDate>
#include <QLinearGradient>
#include <cmath>

namespace chart {

bool isSilver(int colour)
{
    return (quint32(colour) & 0xFFFF0000u) == quint32(Color::SilverBase);
}

int silverAngle(int colour)
{
    return int(quint32(colour) & 0xFFFFu) % 360;
}

namespace {
bool isPaletteRef(int colour)
{
    return colour == Color::Background || colour == Color::LineColor || colour == Color::TextColor;
}
}  // namespace

bool isInvisible(int colour)
{
    if (colour == Color::Default || isSilver(colour) || isPaletteRef(colour))
        return false;
    return (quint32(colour) >> 24) == 0xFFu;
}

// Unlike isInvisible, palette references count as invisible here.
bool isInvisibleData(int colour)
{
    return colour != Color::Default && !isSilver(colour) && (quint32(colour) >> 24) == 0xFFu;
}

QColor toQColor(int colour, int fallback)
{
    if (colour == Color::Default)
        colour = fallback;
    // The fallback may itself be the default, so a second step ends at the line colour.
    if (colour == Color::Default)
        colour = Color::LineColor;
    if (isSilver(colour))
        return QColor(0xD8, 0xD8, 0xD8);
    if (isPaletteRef(colour))
        return colour == Color::Background ? QColor(Qt::white) : QColor(Qt::black);
    const quint32 c = quint32(colour);
    const int transparency = int(c >> 24);
    // Transparency is the reverse of Qt's alpha: 0x80FF0000 becomes red with alpha 127.
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), 255 - transparency);
}

QBrush fillBrush(int colour, const QRectF& area)
{
    if (!isSilver(colour))
        return QBrush(toQColor(colour));
    const double a = silverAngle(colour) * M_PI / 180.0;
    const QPointF c = area.center();
    // Half the area's extent along the gradient's direction: 50 for a 100 by 20 area at 0 degrees,
    // 10 at 90.
    const double half = (std::fabs(std::cos(a)) * area.width() + std::fabs(std::sin(a)) * area.height()) / 2;
    const QPointF d(std::cos(a) * half, std::sin(a) * half);
    QLinearGradient g(c - d, c + d);
    g.setColorAt(0.0, QColor(0xF4, 0xF4, 0xF4));
    g.setColorAt(0.5, QColor(0xDA, 0xDA, 0xDA));
    g.setColorAt(1.0, QColor(0xEE, 0xEE, 0xEE));
    return QBrush(g);
}

double clampScaleFactor(double factor)
{
    if (!(factor > 0) || !std::isfinite(factor))
        return 1.0;
    return factor > kMaxScaleFactor ? kMaxScaleFactor : factor;
}

double chartTime(int year, int month, int day, int hour, int minute, double second)
{
    // Months outside 1..12 roll into the neighbouring years, as date setters do.
    int m0 = month - 1;
    // Month 14 becomes February of the next year, month 0 December of the year before.
    year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    m0 = ((m0 % 12) + 12) % 12;
    const QDate first(year, m0 + 1, 1);
    if (!first.isValid())
        return kNoValue;
    // The day is a plain offset, so day 0 or 32 runs into the neighbouring month.
    const qint64 days = QDate(1, 1, 1).daysTo(first) + (day - 1);
    return double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

}  // namespace chart
