/*
 * Turns a gauge's settings, zones and series into calls on a chart meter. A maker fetches the
 * settings document, sets the scale, adds zones and a legend, then lets addSeries fill in
 * pointers, legend keys and the value box. A missing document, zone or series raises
 * NilObjectException and so ends the drawing, while an unusable tick interval or an out-of-range
 * setting is replaced and logged. The set of settings already logged is the only state kept
 * between calls; threads share it, so a mutex guards it.
 */
#include "graphs/gauges/GaugeFrame.h"

#include "chart/BaseChart.h"
#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"

#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace GaugeFrame {

namespace {

QMutex gLoggedMutex;
QSet<QString> gLogged;

// A bad setting is logged once per gauge, key and value: a gauge shown on
// a wall is redrawn every minute and would otherwise fill the log.
void logOnce(GaugeSource& gauge, const QString& key, const QString& value, const QString& line)
{
    // The null characters keep the three parts apart, so that name "A1" with key "B" and name "A"
    // with key "1B" stay different entries.
    const QString id = gauge.Name() + QChar(0) + key + QChar(0) + value;
    {
        // The lock covers the test and the insert together, so two threads drawing the same gauge
        // cannot both log. It is released before the line is written.
        QMutexLocker lock(&gLoggedMutex);
        if (gLogged.contains(id))
            return;
        gLogged.insert(id);
    }
    Globals::WriteLog(line, QStringLiteral("kwBl"));
}

// The square meters' corner box holds some sixteen figures of its font
// inside the picture: a value the pattern would write longer (1e15 and
// beyond) takes an exponent, to six figures (FormatShown); an infinity reads
// "inf" or "-inf"; no value (NaN, or the chart's no-value marker) no text.
QString valueBoxText(double v)
{
    if (chart::isNoValue(v))
        return QString();
    return FormatShown(v, QStringLiteral("-#.##"));
}

CXMLRef zoneAt(CXML& settings, qint64 i)
{
    CXMLRef zone = settings.GetContainer(QStringLiteral("zone"), i);
    if (!zone)
        throw NilObjectException("gauge zone " + std::to_string(i) + " is missing");
    return zone;
}

int zoneColour(CXML& zone)
{
    return ChartColour::translateColorAndOpacity(zone.GetColorValue(QStringLiteral("zoneColor"), kDefaultZoneColour),
                                                 double(zone.GetIntegerValue(QStringLiteral("zoneOpacity"), 100)));
}

// The series' own shape and its "startOffset", "endOffset" and "widthRatio".
void setShapeAndOffsets(GaugeSeriesSource& q, chart::MeterPointer& pointer)
{
    CXMLRef sx = q.MyXML();
    if (!sx)
        throw NilObjectException("gauge series has no settings document");
    pointer.setShapeAndOffset(q.getPointer(), sx->GetDoubleValue(QStringLiteral("startOffset"), -0.15),
                              sx->GetDoubleValue(QStringLiteral("endOffset"), 0.95),
                              sx->GetDoubleValue(QStringLiteral("widthRatio"), 1));
}

}  // namespace

// Cuts toward zero for both signs: at factor 1.5, 7 gives 10 and -7 gives -10.
int scaled(double value, double scaleFactor)
{
    return int(std::trunc(value * scaleFactor));
}

QString valueLabelFormat(double scaleFactor)
{
    return QStringLiteral("<*size=") + QString::number(scaled(9, scaleFactor)) + QStringLiteral("*>{value}<*/size*>");
}

CXML& settingsOf(GaugeSource& gauge)
{
    CXMLRef x = gauge.MyXML();
    if (!x)
        throw NilObjectException("gauge \"" + gauge.Name().toStdString() + "\" has no settings document");
    return *x;
}

double retinaScaleFactor(const ProgramState& state)
{
    if (!state.PrefRoot)
        throw NilObjectException("no preferences document");
    return state.PrefRoot->getBooleanValue(QStringLiteral("retina"), true) ? 2 : 1;
}

Scale readScale(GaugeSource& gauge, CXML& settings)
{
    Scale s;
    s.start = settings.GetDoubleValue(QStringLiteral("scaleStart"), 0);
    s.end = settings.GetDoubleValue(QStringLiteral("scaleEnd"), 100);
    s.tick = settings.GetDoubleValue(QStringLiteral("tickInterval"), 10);
    // Only an interval that gives no ticks at all is replaced. A fine one is
    // drawn as it stands, however crowded; the chart itself bounds the
    // number of ticks far beyond any readable scale.
    if (!(s.tick > 0) || !std::isfinite(s.tick)) {
        // A NaN interval lands here too, because the test asks for "not greater than 0". The
        // absolute span gives a scale that runs downward a positive interval as well: 100 to 0
        // gets 100 / 100 = 1, and 0 to 50 gets 0.5.
        const double span = std::fabs(s.end - s.start);
        const double bad = s.tick;
        s.tick = std::isfinite(span) && span > 0 ? span / kReplacedScaleTicks : 1;
        logOnce(gauge, QStringLiteral("tickInterval"), QString::number(bad),
                QStringLiteral("Gauge \"") + gauge.Name() + QStringLiteral("\": tick interval ") +
                    QString::number(bad) + QStringLiteral(" cannot be drawn; ticks drawn every ") +
                    QString::number(s.tick));
    }
    return s;
}

double angularMinorTick(CXML& settings, const Scale& scale)
{
    return settings.getBooleanValue(QStringLiteral("glass"), true) ? scale.tick * 0.5 : 0;
}

// Writes one position and colour pair per zone: the first zone at its start, the last at its end,
// and those between at the position carried from the zone before. That is the first zone's end,
// later the midpoint of the previous middle zone. Zones 0-25, 25-50, 50-75 and 75-100 give 0, 25,
// 37.5 and 100. No zones give an empty list, a single zone just its start.
std::vector<double> smoothZoneStops(CXML& settings, bool* anyOnTop)
{
    std::vector<double> stops;
    const qint64 n = settings.GetContainerCount(QStringLiteral("zone"));
    double carried = 0;
    for (qint64 i = 1; i <= n; ++i) {
        CXMLRef zone = zoneAt(settings, i);
        const int colour = zoneColour(*zone);
        if (zone->getBooleanValue(QStringLiteral("zoneOnTop"), false) && anyOnTop)
            *anyOnTop = true;
        if (i == 1) {
            stops.push_back(zone->GetDoubleValue(QStringLiteral("zoneStart"), 0));
            // A colour whose top bit is set is negative as an int; going through quint32 stores
            // 0xFF000000 as 4278190080 rather than -16777216.
            stops.push_back(double(quint32(colour)));
            carried = zone->GetDoubleValue(QStringLiteral("zoneEnd"), 100);
        } else if (i == n) {
            stops.push_back(zone->GetDoubleValue(QStringLiteral("zoneEnd"), 100));
            stops.push_back(double(quint32(colour)));
        } else {
            stops.push_back(carried);
            stops.push_back(double(quint32(colour)));
            const double start = zone->GetDoubleValue(QStringLiteral("zoneStart"));
            carried = start + (zone->GetDoubleValue(QStringLiteral("zoneEnd"), 100) - start) / 2;
        }
        YieldToNextThread();
    }
    return stops;
}

void addAngularZones(chart::AngularMeter& meter, CXML& settings, int outer, int inner)
{
    const double S = meter.scaleFactorOfChart();
    if (settings.getBooleanValue(QStringLiteral("SmoothZone"), false)) {
        bool anyOnTop = false;
        const std::vector<double> stops = smoothZoneStops(settings, &anyOnTop);
        // One zone on top is enough to widen the whole scale: for outer 85 at factor 2 the width
        // passed is -170 instead of -20. The inner radius plays no part in a smooth scale.
        const int w = anyOnTop ? -outer : -10;
        meter.addColorScale(stops, scaled(outer, S), scaled(w, S), scaled(outer, S), scaled(w, S), -1);
        return;
    }
    const qint64 n = settings.GetContainerCount(QStringLiteral("zone"));
    for (qint64 i = 1; i <= n; ++i) {
        CXMLRef zone = zoneAt(settings, i);
        const int colour = zoneColour(*zone);
        const bool onTop = zone->getBooleanValue(QStringLiteral("zoneOnTop"), false);
        // With radii 85 and 75 at factor 2 a plain band runs from 150 to 170, and a zone on top
        // from 0 to 170.
        meter.addZone(zone->GetDoubleValue(QStringLiteral("zoneStart"), 0),
                      zone->GetDoubleValue(QStringLiteral("zoneEnd"), 100), onTop ? 0 : scaled(inner, S),
                      scaled(outer, S), colour, -1);
        YieldToNextThread();
    }
}

void addLinearZones(chart::LinearMeter& meter, CXML& settings, const LinearZoneStyle& style)
{
    const qint64 n = settings.GetContainerCount(QStringLiteral("zone"));
    for (qint64 i = 1; i <= n; ++i) {
        CXMLRef zone = zoneAt(settings, i);
        const int colour = zoneColour(*zone);
        chart::TextBox* label = meter.addZone(zone->GetDoubleValue(QStringLiteral("zoneStart"), 0),
                                              zone->GetDoubleValue(QStringLiteral("zoneEnd"), 100), colour,
                                              zone->GetStringValue(QStringLiteral("zoneLabel"), QString()));
        if (style.setFontSize)
            label->setFontSize(9, 0);
        if (settings.getBooleanValue(QStringLiteral("glass"), true))
            label->setBackground(colour, kTransparent, chart::BaseChart::glassEffect(3, style.glareDirection, 5));
        // Tested first because no fallback colour is given here: without the setting the label's
        // font colour is left alone.
        if (zone->ObjectExists(QStringLiteral("zoneLabelColor")))
            label->setFontColor(
                ChartColour::translateColorAndOpacity(zone->GetColorValue(QStringLiteral("zoneLabelColor")), 100));
        if (zone->getBooleanValue(QStringLiteral("zoneOnTop"), false))
            label->setZOrder(0x2000);
        YieldToNextThread();
    }
}

chart::LegendBox* addLegend(chart::BaseChart& chart, int x, int y, bool vertical, const QString& font, double size,
                            int maxWidth)
{
    chart::LegendBox* legend = chart.addLegend(x, y, vertical, font, size);
    legend->setFontColor(kBlack);
    legend->setMaxWidth(maxWidth);
    legend->setKeySpacing(7, -1);
    legend->setBackground(kTransparent, kTransparent, 0);
    return legend;
}

// Walks the series in order and adds the pointer, then the legend key, then the value text. The
// count is asked again on every pass because series may leave the graph while the thread yields.
// The pointer from series() is used only within its own pass.
double addSeries(GaugeSource& gauge, chart::BaseMeter& meter, chart::LegendBox* legend, const SeriesStyle& style,
                 chart::TextBox* valueBox)
{
    double last = std::nan("");
    for (int i = 0; i < gauge.seriesCount(); ++i) {
        GaugeSeriesSource* q = gauge.series(i);
        if (!q)
            throw NilObjectException("gauge series " + std::to_string(i) + " is missing");
        if (style.skipWithoutUnit && !q->hasUnit()) {
            YieldToNextThread();
            continue;
        }
        const bool outline = q->getDrawOutline();
        const bool hasUnit = q->hasUnit();
        const int edge = outline ? kBlack : -1;
        if (hasUnit || style.pointerWithoutUnit) {
            // 0 stands in for the missing reading, since unitCurrentValue may be called only when
            // the series has a unit.
            const double value = hasUnit ? q->unitCurrentValue() : 0;
            // An angular pointer's creation type is overwritten at once by setShapeAndOffsets. A
            // linear one gets its shape from setShape, and offsets only if the style asks for
            // them.
            if (style.angular) {
                setShapeAndOffsets(*q, *meter.addPointer(value, q->GetColorInteger(), edge, kCreationPointerType));
            } else {
                chart::MeterPointer* p = meter.addPointer(value, q->GetColorInteger(), edge);
                p->setShape(q->getPointer());
                if (style.linearOffsets)
                    setShapeAndOffsets(*q, *p);
            }
        }
        if (legend)
            legend->addKey(q->GetDisplayName(true), q->GetColorInteger(), -1, nullptr);
        if (hasUnit) {
            if (valueBox) {
                const double v = q->unitCurrentValue();
                // Each series with a unit overwrites the text, so the box ends up showing the last
                // one.
                valueBox->setText(valueBoxText(v));
                last = v;
            }
        }
        YieldToNextThread();
    }
    return last;
}

// Moves on even when t is already a multiple: 230 and 232 both give 235. This holds for t from 0
// up, since % keeps the sign of a negative t.
int nextMultipleOf5Above(int t)
{
    return t - (t % 5) + 5;
}

void placeLegendUnderDial(chart::BaseChart& chart, chart::LegendBox* legend)
{
    if (!legend)
        return;
    // The legend is laid out before its size is read. On a 200 by 200 chart, a legend of 60 by 18
    // goes to x = 100 - 30 = 70 and y = 200, and the chart's height becomes 220, the next multiple
    // of 5 above 218.
    chart.layoutLegend();
    const int lh = legend->getHeight();
    const int w = chart.getWidth();
    const int lw = legend->getWidth();
    const int h = chart.getHeight();
    legend->setPos(w / 2 - lw / 2, h);
    chart.setSize(chart.getWidth(), nextMultipleOf5Above(chart.getHeight() + lh));
}

qint64 clampSetting(GaugeSource& gauge, const QString& key, qint64 value, qint64 lowest, qint64 highest)
{
    // std::clamp is undefined when its upper bound is below its lower one, so the upper bound is
    // raised first: with bounds 1 and 0, any value becomes 1.
    const qint64 clamped = std::clamp(value, lowest, std::max(lowest, highest));
    if (clamped != value)
        logOnce(gauge, key, QString::number(value),
                QStringLiteral("Gauge \"") + gauge.Name() + QStringLiteral("\": ") + key + QStringLiteral(" ") +
                    QString::number(value) + QStringLiteral(" cannot be drawn; drawn with ") +
                    QString::number(clamped));
    return clamped;
}

void resetLoggedSettings()
{
    QMutexLocker lock(&gLoggedMutex);
    gLogged.clear();
}

}  // namespace GaugeFrame
