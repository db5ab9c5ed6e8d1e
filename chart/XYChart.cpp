/*
 * Owns an XY chart's plot area, axes and layers, scales the axes to the layers' data, and turns
 * the result into a painted picture or an HTML image map. The add functions hand their layers to
 * addLayer(), which stores them in drawing order and marks the layout stale. layout() then merges
 * the layers' ranges into one range per axis, and what follows maps values through the axes'
 * toPixel(), so the scales must be laid out before a position is read. paintContent() paints from
 * back to front and may let worker threads prepare layers, but the painter itself is used on the
 * calling thread alone. Positions are logical pixels, except while the layers are drawn, when they
 * are device pixels.
 */
#include "chart/XYChart.h"

#include "chart/AreaLayer.h"
#include "chart/BarLayer.h"
#include "chart/ChartText.h"
#include "chart/IndexSearch.h"
#include "chart/InterLineLayer.h"
#include "chart/LineLayer.h"
#include "chart/LineRaster.h"
#include "chart/Mark.h"
#include "chart/ScatterLayer.h"
#include "chart/StepLineLayer.h"
#include "chart/WorkSpread.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <string_view>

namespace chart {

namespace {
// Counts areas over all layers and data sets of one map together, and also caps the memory
// reserved for the text up front.
constexpr int kMaxImageMapAreas = 200000;
}

XYChart::XYChart(int width, int height, int bgColour, int edgeColour, int raisedEffect, double scaleFactor)
    : BaseChart(width, height, bgColour, edgeColour, raisedEffect, scaleFactor), m_plotArea(this)
{
    // The axes are held by pointer, so the addresses given to callers and layers stay the same for
    // the chart's life.
    m_xAxis = std::make_unique<Axis>(this, Axis::Side::Bottom, 0);
    m_yAxis = std::make_unique<Axis>(this, Axis::Side::Left, 0);
    // Not marked used here, unlike the other two: layout() marks it once a layer with a y range is
    // tied to it.
    m_yAxis2 = std::make_unique<Axis>(this, Axis::Side::Right, 0);
    m_xAxis->markUsed();
    // A 400 x 300 chart gets a 340 x 250 plot at (40, 20), which leaves 20 pixels free on the
    // right and 30 below.
    m_yAxis->markUsed();
    // Until the caller places it, the plot area fills the chart with room
    // for the axis labels.
    m_plotArea.set(40, 20, m_width - 60, m_height - 50, Color::Transparent, -1, Color::Transparent, 0xC0C0C0,
                   Color::Transparent);
}

// Defaulted here and not in the header, where Layer is only declared: destroying the owned layers
// needs the complete type.
XYChart::~XYChart() = default;

// Changes the chart's one plot area in place, so a pointer got earlier from getPlotArea() shows
// the new settings too. The chart keeps ownership.
PlotArea* XYChart::setPlotArea(int x, int y, int width, int height, int bgColour, int altBgColour, int edgeColour,
                               int hGridColour, int vGridColour)
{
    m_plotArea.set(x, y, width, height, bgColour, altBgColour, edgeColour, hGridColour, vGridColour);
    m_plotSet = true;
    return &m_plotArea;
}

void XYChart::setClipping(int margin)
{
    // A negative margin becomes 0, so a call turns clipping on whatever it is given; the -1 that
    // stands for no clipping is only the member's initial value.
    m_clipMargin = std::clamp(margin, 0, kMaxChartSide);
    touch();
}

// Only Align::Right puts the axis on the right; any other alignment falls back to the left. The
// chart owns the axis, and its address survives later calls because the vector holds pointers.
Axis* XYChart::addAxis(int alignment, int offset)
{
    const Axis::Side side = alignment == Align::Right ? Axis::Side::Right : Axis::Side::Left;
    m_extraAxes.push_back(std::make_unique<Axis>(this, side, std::clamp(offset, -kMaxChartSide, kMaxChartSide)));
    m_extraAxes.back()->markUsed();
    touch();
    return m_extraAxes.back().get();
}

// Common end of the add functions. The position in m_layers is both the index for getLayer() and
// the drawing order, so a later layer covers an earlier one.
template <class T>
T* XYChart::addLayer(std::unique_ptr<T> layer)
{
    // Taken before the move, which leaves `layer` empty.
    T* raw = layer.get();
    m_layers.push_back(std::move(layer));
    touch();
    return raw;
}

// Called with the defaults alone, this gives a layer without a data set, for the caller to fill. A
// colour or a name is enough to add a data set, even when there are no values. The last argument
// is not used.
LineLayer* XYChart::addLineLayer(const std::vector<double>& values, int colour, const QString& name, int)
{
    auto layer = std::make_unique<LineLayer>(this);
    if (!values.empty() || colour != -1 || !name.isEmpty())
        layer->addDataSet(values, colour, name);
    return addLayer(std::move(layer));
}

StepLineLayer* XYChart::addStepLineLayer(const std::vector<double>& values, int colour, const QString& name)
{
    auto layer = std::make_unique<StepLineLayer>(this);
    if (!values.empty() || colour != -1 || !name.isEmpty())
        layer->addDataSet(values, colour, name);
    return addLayer(std::move(layer));
}

AreaLayer* XYChart::addAreaLayer(const std::vector<double>& values, int colour, const QString& name, int)
{
    auto layer = std::make_unique<AreaLayer>(this);
    if (!values.empty() || colour != -1 || !name.isEmpty())
        layer->addDataSet(values, colour, name);
    return addLayer(std::move(layer));
}

// Adds a data set even for an empty run, unlike the vector form, so the layer has one from the
// start.
LineLayer* XYChart::addLineLayer(std::span<const double> values, int colour, const QString& name, int)
{
    auto layer = std::make_unique<LineLayer>(this);
    layer->addDataSet(values, colour, name);
    return addLayer(std::move(layer));
}

StepLineLayer* XYChart::addStepLineLayer(std::span<const double> values, int colour, const QString& name)
{
    auto layer = std::make_unique<StepLineLayer>(this);
    layer->addDataSet(values, colour, name);
    return addLayer(std::move(layer));
}

AreaLayer* XYChart::addAreaLayer(std::span<const double> values, int colour, const QString& name, int)
{
    auto layer = std::make_unique<AreaLayer>(this);
    layer->addDataSet(values, colour, name);
    return addLayer(std::move(layer));
}

// Without x data the layer is placed by index, and layout() then treats the whole x axis as
// indexed. The fill colour also serves as the data set's colour.
ScatterLayer* XYChart::addScatterLayer(std::span<const double> xData, double xOffset, std::span<const double> yData,
                                       const QString& name, int symbol, int symbolSize, int fillColour, int edgeColour)
{
    auto layer = std::make_unique<ScatterLayer>(this, symbol, symbolSize, fillColour, edgeColour);
    layer->addDataSet(yData, fillColour, name);
    if (!xData.empty())
        layer->setXData(xData, xOffset);
    return addLayer(std::move(layer));
}

ScatterLayer* XYChart::addScatterLayer(const std::vector<double>& xData, const std::vector<double>& yData,
                                       const QString& name, int symbol, int symbolSize, int fillColour, int edgeColour)
{
    auto layer = std::make_unique<ScatterLayer>(this, symbol, symbolSize, fillColour, edgeColour);
    layer->addDataSet(yData, fillColour, name);
    if (!xData.empty())
        layer->setXData(xData);
    return addLayer(std::move(layer));
}

InterLineLayer* XYChart::addInterLineLayer(Line* line1, Line* line2, int colour12, int colour21)
{
    return addLayer(std::make_unique<InterLineLayer>(this, line1, line2, colour12, colour21));
}

BarLayer* XYChart::addBarLayer(const std::vector<double>& values, const std::vector<int>& colours, int)
{
    return addLayer(std::make_unique<BarLayer>(this, values, colours));
}

// Null for an index out of range, negative ones included. The chart still owns the layer returned.
Layer* XYChart::getLayer(int i) const
{
    if (i < 0 || i >= int(m_layers.size()))
        return nullptr;
    return m_layers[size_t(i)].get();
}

const Axis* XYChart::axisOf(const Layer& layer) const
{
    return layer.getYAxis();
}

// The x axis comes first, then the two standard y axes, then the added ones in order of creation.
// paintContent() paints the axes in this order, the second y axis being passed on whether used or
// not.
std::vector<Axis*> XYChart::allAxes() const
{
    std::vector<Axis*> axes{m_xAxis.get(), m_yAxis.get(), m_yAxis2.get()};
    for (const auto& a : m_extraAxes)
        axes.push_back(a.get());
    return axes;
}

// Works in two passes: the layers' ranges are first merged per axis, then each axis is scaled to
// its range. Scaling must wait for the last layer, since several may share an axis.
void XYChart::layout()
{
    // Nothing was touched since the last layout, so the scales still hold. This makes it cheap for
    // queries such as getXCoor() to call layout() each time.
    if (m_layoutGeneration == generation())
        return;
    // Union of ranges. `any` keeps the initial zeros out of it: without the flag, data from 50 to
    // 80 would give 0 to 80.
    struct Range {
        bool any = false;
        double lo = 0, hi = 0;
        void add(double l, double h)
        {
            if (!any) {
                lo = l;
                hi = h;
                any = true;
                return;
            }
            lo = std::min(lo, l);
            hi = std::max(hi, h);
        }
    };
    Range xr;
    // One layer without x data, or one bar layer, is enough to make the x axis indexed for all
    // layers. Layers that report no x range have no say.
    bool indexed = false;
    // Keyed by axis, so layers tied to the same y axis share one scale, while those on different
    // axes do not affect each other.
    std::map<const Axis*, Range> yr;
    for (const auto& layer : m_layers) {
        double lo = 0, hi = 0;
        if (layer->xRange(lo, hi)) {
            xr.add(lo, hi);
            if (!layer->hasXData() || dynamic_cast<const BarLayer*>(layer.get()))
                indexed = true;
        }
        if (layer->yRange(lo, hi)) {
            yr[layer->getYAxis()].add(lo, hi);
            layer->getYAxis()->markUsed();
        }
    }
    const QRectF plot = m_plotArea.rect();
    m_xAxis->layoutScale(plot, xr.any, xr.lo, xr.hi, indexed);
    for (Axis* a : allAxes()) {
        if (a == m_xAxis.get())
            continue;
        // An axis without data is still laid out, with `any` false, so that it has a scale for
        // this plot rectangle too.
        const Range r = yr.count(a) ? yr[a] : Range();
        a->layoutScale(plot, r.any, r.lo, r.hi, false);
    }
    // Recorded last: if an exception ends the layout early, the chart stays stale and the next
    // query starts over.
    m_layoutGeneration = generation();
}

// Rounds to the nearest whole logical pixel, halves away from zero: 120.5 gives 121. NaN must be
// caught first, as it has no integer to round to.
int XYChart::getXCoor(double value)
{
    layout();
    const double px = m_xAxis->toPixel(value);
    return std::isnan(px) ? kNoCoordinate : int(std::lround(px));
}

// An axis given here must belong to this chart, since layout() brings only the chart's own axes up
// to date.
int XYChart::getYCoor(double value, const Axis* axis)
{
    layout();
    const double px = (axis ? axis : m_yAxis.get())->toPixel(value);
    return std::isnan(px) ? kNoCoordinate : int(std::lround(px));
}

// At factor 2, a plot of 340 x 250 at (40, 20) with margin 5 grows to 350 x 260 at (35, 15) and
// becomes 700 x 520 at (70, 30) in device pixels. The margin is logical, so it is added before
// scaling.
QRectF XYChart::layerClipRect() const
{
    const double s = scaleFactorOfChart();
    const QRectF picture(0, 0, m_width * s, m_height * s);
    if (m_clipMargin < 0)
        return picture;
    const QRectF clip = plotRect().adjusted(-m_clipMargin, -m_clipMargin, m_clipMargin, m_clipMargin);
    return QRectF(clip.left() * s, clip.top() * s, clip.width() * s, clip.height() * s);
}

void XYChart::paintPlotBackground(QPainter& p) const
{
    const QRectF plot = plotRect();
    if (plot.isEmpty())
        return;
    const int bg = m_plotArea.bgColour();
    // A silver colour is filled even if isInvisible() holds for it, hence the separate test.
    if (isSilver(bg) || !isInvisible(bg))
        p.fillRect(plot, fillBrush(bg, plot));
    const int alt = m_plotArea.altBgColour();
    if (alt != -1 && !isInvisible(alt)) {
        // Every other band between the primary axis' ticks.
        const auto& ticks = m_yAxis->tickValues();
        // Ticks at 0, 10, 20, 30 and 40 fill the bands 0 to 10 and 20 to 30; the others keep the
        // background. Writing the test as i + 1 < size() also copes with an empty list, where
        // size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < ticks.size(); i += 2) {
            const double a = m_yAxis->toPixel(ticks[i]), b = m_yAxis->toPixel(ticks[i + 1]);
            if (std::isnan(a) || std::isnan(b))
                continue;
            // Pixel y grows downwards, so the higher value usually has the smaller y; min and max
            // give a proper rectangle for either direction of the axis.
            const QRectF band =
                QRectF(QPointF(plot.left(), std::min(a, b)), QPointF(plot.right(), std::max(a, b))) & plot;
            p.fillRect(band, toQColor(alt));
        }
    }
}

// Zones of all axes are gathered before any is painted, because their stacking goes by their order
// numbers and not by axis.
void XYChart::paintZones(QPainter& p) const
{
    struct Item {
        const Axis* axis;
        Axis::Zone zone;
    };
    std::vector<Item> items;
    for (Axis* a : allAxes())
        for (const Axis::Zone& z : a->zones())
            items.push_back({a, z});
    // Where zones overlap, the one with the higher number covers the other. The sort is not
    // stable, so zones with equal numbers would have no fixed order.
    std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.zone.order < y.zone.order; });
    const QRectF plot = plotRect();
    for (const Item& it : items) {
        if (isInvisibleData(it.zone.colour))
            continue;
        const double a = it.axis->toPixel(it.zone.start), b = it.axis->toPixel(it.zone.end);
        if (std::isnan(a) || std::isnan(b))
            continue;
        // A zone of a y axis is a band across the plot's full width, one of the x axis a band over
        // its full height.
        QRectF band = it.axis->isVertical()
                          ? QRectF(QPointF(plot.left(), std::min(a, b)), QPointF(plot.right(), std::max(a, b)))
                          : QRectF(QPointF(std::min(a, b), plot.top()), QPointF(std::max(a, b), plot.bottom()));
        band &= plot;
        if (!band.isEmpty())
            p.fillRect(band, toQColor(it.zone.colour));
    }
}

// Grid lines follow the ticks of the x axis and the primary y axis only. Antialiasing is off so
// that the thin lines stay sharp, and the saved painter state keeps that from reaching later
// steps.
void XYChart::paintGrid(QPainter& p) const
{
    const QRectF plot = plotRect();
    if (plot.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const int h = m_plotArea.hGridColour(), v = m_plotArea.vGridColour();
    if (h != -1 && !isInvisible(h)) {
        p.setPen(QPen(toQColor(h), 1));
        for (double t : m_yAxis->tickValues()) {
            const double y = m_yAxis->toPixel(t);
            if (!std::isnan(y) && y >= plot.top() && y <= plot.bottom())
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    if (v != -1 && !isInvisible(v)) {
        p.setPen(QPen(toQColor(v), 1));
        for (double t : m_xAxis->tickValues()) {
            const double x = m_xAxis->toPixel(t);
            if (!std::isnan(x) && x >= plot.left() && x <= plot.right())
                p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    }
    p.restore();
}

// Called twice by paintContent(), below and above the layers. Each call passes over the marks
// meant for the other, so a mark is drawn once.
void XYChart::paintMarks(QPainter& p, bool onTop) const
{
    const QRectF plot = plotRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (Axis* a : allAxes()) {
        for (const auto& m : a->marks()) {
            if (m->drawOnTop() != onTop || isInvisibleData(m->lineColour()) || m->lineWidth() <= 0)
                continue;
            const double at = a->toPixel(m->getValue());
            if (std::isnan(at))
                continue;
            p.setPen(QPen(toQColor(m->lineColour()), m->lineWidth(), Qt::SolidLine, Qt::FlatCap));
            if (a->isVertical() && at >= plot.top() && at <= plot.bottom())
                p.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
            else if (!a->isVertical() && at >= plot.left() && at <= plot.right())
                p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        }
    }
    p.restore();
}

// Does not call layout() itself: ticks, zones and marks are placed with the scales as they are, so
// the layout must be current on entry.
void XYChart::paintContent(QPainter& p, PaintWork work)
{
    const QRectF plot = plotRect();
    paintPlotBackground(p);
    paintZones(p);
    paintGrid(p);
    paintMarks(p, false);
    {
        // Layers draw in device pixels.
        p.save();
        // Drops the painter's scaling until the restore() below. The clip rectangle is already in
        // device pixels, so it has to be set after this.
        p.resetTransform();
        if (m_clipMargin >= 0)
            p.setClipRect(layerClipRect());
        p.setRenderHint(QPainter::Antialiasing, true);
        // With spreading allowed, what the layers can work out without the
        // painter is made side by side and painted in order, a bounded
        // number of layers at a time: each holds its lines' coverage until
        // it is painted, and many layers have nothing to make (fills, step
        // lines of lanes), so twice as many as there are threads.
        QRect deviceClip;
        if (work != PaintWork::Spread || !LineRaster::directTarget(p, deviceClip)) {
            for (const auto& layer : m_layers)
                layer->paint(p, *this);
        } else {
            // With a width of 8, 40 layers go in waves of 16, 16 and 8.
            const size_t wave = 2 * size_t(spreadWidth());
            for (size_t first = 0; first < m_layers.size(); first += wave) {
                const size_t n = std::min(wave, m_layers.size() - first);
                std::vector<std::unique_ptr<Layer::Prepared>> prepared(n);
                // Each task writes only its own slot of a vector sized beforehand, so no lock is
                // needed. The captured references stay valid because spreadWork() returns only
                // when every task has ended.
                spreadWork(int(n), [&](int i) {
                    prepared[size_t(i)] = m_layers[first + size_t(i)]->prepare(*this, deviceClip);
                });
                // Painting keeps the layers' order whichever task finished first. A layer that
                // prepared nothing paints itself directly.
                for (size_t i = 0; i < n; ++i) {
                    const Layer& layer = *m_layers[first + i];
                    if (prepared[i])
                        layer.paintPrepared(p, *this, *prepared[i]);
                    else
                        layer.paint(p, *this);
                    // Frees this layer's share now instead of at the end of the wave.
                    prepared[i].reset();
                }
            }
        }
        p.restore();
    }
    // Runs after restore(), so these marks are placed in logical pixels again, like those below
    // the layers.
    paintMarks(p, true);
    const int edge = m_plotArea.edgeColour();
    if (edge != -1 && !isInvisible(edge) && !plot.isEmpty()) {
        p.save();
        p.setPen(QPen(toQColor(edge), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot);
        p.restore();
    }
    // The axes come last, so their drawing lies over the layers and the plot's edge.
    for (Axis* a : allAxes())
        a->paint(p, plot);
}

namespace {

// A text of the image map with its fields "{x}" and "{value}", split once
// into literal runs and fields so that thousands of areas are written by
// appending, not by searching and replacing in every one.
class MapTemplate {
public:
    // "a={x}&b={value}" becomes the literal "a=", the field X, the literal "&b=" and the field
    // Value. Each piece between two "{x}" goes through splitValue(), and a length of -1 takes the
    // rest of the text.
    explicit MapTemplate(const QString& text)
    {
        // "{x}" is replaced before "{value}", as the fields were filled in
        // turn; a number written for one never holds the other.
        qsizetype from = 0;
        while (true) {
            const qsizetype at = text.indexOf(QStringLiteral("{x}"), from);
            splitValue(text.mid(from, at < 0 ? -1 : at - from));
            if (at < 0)
                break;
            m_parts.push_back({QString(), Field::X});
            from = at + 3;
        }
    }
    // False means that the text is the same for every point, which lets getHTMLImageMap() build
    // the link just once.
    bool hasFields() const
    {
        return std::any_of(m_parts.begin(), m_parts.end(), [](const Part& p) { return p.field != Field::None; });
    }
    void appendTo(QString& out, double x, double v) const
    {
        for (const Part& p : m_parts) {
            switch (p.field) {
            case Field::None:
                out += p.text;
                break;
            case Field::X:
                ChartText::appendPlainNumber(out, x);
                break;
            case Field::Value:
                ChartText::appendPlainNumber(out, v);
                break;
            }
        }
    }
    QString text(double x, double v) const
    {
        QString out;
        appendTo(out, x, v);
        return out;
    }

private:
    enum class Field { None, X, Value };
    // `text` is filled only for literal runs; a field leaves it empty and gets its number when
    // written.
    struct Part {
        QString text;
        Field field;
    };
    // Appends to m_parts, so it must be called in text order. Empty literals are dropped:
    // "{value}" alone gives a single part. The step of 7 is the length of that field.
    void splitValue(const QString& text)
    {
        qsizetype from = 0;
        while (true) {
            const qsizetype at = text.indexOf(QStringLiteral("{value}"), from);
            const QString literal = text.mid(from, at < 0 ? -1 : at - from);
            if (!literal.isEmpty())
                m_parts.push_back({literal, Field::None});
            if (at < 0)
                break;
            m_parts.push_back({QString(), Field::Value});
            from = at + 7;
        }
    }
    std::vector<Part> m_parts;
};

// Appends an area's text up to its link: "<area shape="rect"
// coords="x-3,y-3,x+3,y+3" href="", written in one piece.
void appendAreaStart(QString& out, long x, long y)
{
    static constexpr std::string_view kStart = "<area shape=\"rect\" coords=\"";
    static constexpr std::string_view kHref = "\" href=\"";
    // A 64-bit number takes at most 20 characters with its sign, and a comma makes 21. Four such
    // places plus the fixed texts always fit, which is why the result of to_chars is not tested
    // for an error.
    char buf[kStart.size() + size_t{4} * 21 + kHref.size()];
    char* at = std::copy(kStart.begin(), kStart.end(), buf);
    // A point at (100, 50) gives 97,47,103,53.
    const long coords[4] = {x - 3, y - 3, x + 3, y + 3};
    for (int k = 0; k < 4; ++k) {
        if (k > 0)
            *at++ = ',';
        at = std::to_chars(at, buf + sizeof buf, coords[k]).ptr;
    }
    at = std::copy(kHref.begin(), kHref.end(), at);
    // The length is passed along because the buffer has no terminating zero.
    out += QLatin1StringView(buf, at - buf);
}

}  // namespace

QString XYChart::getHTMLImageMap(const QString& url, const QString& queryFormat, const QString& extraAttr, int offsetX,
                                 int offsetY)
{
    // The axes are read directly below, so their scales must be current first.
    layout();
    const MapTemplate link(url), query(queryFormat), extra(extraAttr);
    // With the url "page?id=1" and the query "x={x}", x = 5 gives "page?id=1&x=5"; a url without a
    // question mark gets one instead of the "&". A blank query adds nothing. Escaping comes last,
    // so it covers the joined text, filled-in numbers included.
    auto linkText = [&](double xv, double v) {
        QString href = link.text(xv, v);
        const QString q = query.text(xv, v);
        if (!q.trimmed().isEmpty())
            href += (href.contains('?') ? QStringLiteral("&") : QStringLiteral("?")) + q;
        return href.toHtmlEscaped();
    };
    // Most maps link every area to the same place: that text is made once.
    const bool linkVaries = link.hasFields() || query.hasFields();
    // The zeros are never read, as neither text has a field here.
    const QString fixedLink = linkVaries ? QString() : linkText(0, 0);
    // Pixel columns run left to right with the x values when the x axis
    // does; then the first point of the next column is found by bisection
    // instead of mapping every point of a dense series.
    const bool xAxisAscending = m_xAxis->getMinValue() < m_xAxis->getMaxValue();

    // Room for an area per pixel column of every series at once, rather
    // than growing the text over and over.
    qint64 likelyAreas = 0;
    for (const auto& layer : m_layers) {
        // In a chart 800 pixels wide, a data set of 50000 points counts as 801 and one of 30
        // points as 30. This only sizes the buffer, so an estimate will do.
        for (int d = 0; d < layer->getDataSetCount(); ++d)
            likelyAreas += std::min<qint64>(layer->getDataSet(d)->size(), qint64(getWidth()) + 1);
    }
    QString out;
    out.reserve(qsizetype(std::min<qint64>(likelyAreas, kMaxImageMapAreas) * (80 + fixedLink.size())));
    int areas = 0;
    for (const auto& layer : m_layers) {
        // This layer fills the space between two lines and gets no areas of its own.
        if (dynamic_cast<const InterLineLayer*>(layer.get()))
            continue;
        const Axis* ya = axisOf(*layer);
        // Bisection needs columns that never step back as the index grows. That takes an ascending
        // axis and x values that are either the layer's indices or known to ascend.
        const bool columnsAscend = xAxisAscending && (!layer->hasXData() || layer->xAscending());
        for (int d = 0; d < layer->getDataSetCount(); ++d) {
            const DataSet* ds = layer->getDataSet(d);
            const int n = ds->size();
            // No column yet, so the first plottable point gets an area. It starts afresh for each
            // data set, which lets two sets both have an area in the same column.
            long lastPx = LONG_MIN;
            // How many points the last column held.
            int lastSpan = 0;
            // The first index from `i` on whose column lies right of lastPx
            // (or that has no column: past the plottable x values of an
            // ascending array only such are left).
            auto nextColumn = [&](int i) {
                if (!columnsAscend)
                    return i;
                // The test must turn from false to true only once along the indices. Counting NaN
                // as true keeps it so, and offsetX is added because lastPx contains it too.
                const int next = firstIndexNear(i, n, lastSpan, [&](int j) {
                    const double px = m_xAxis->toPixel(layer->getXValue(j));
                    return std::isnan(px) || std::lround(px) + offsetX > lastPx;
                });
                // `i` is already one past the point that got the area, hence the + 1: with that
                // point at 10 and the next column at 15, the column held 5 points.
                lastSpan = next - i + 1;
                return next;
            };
            for (int i = 0; i < n && areas < kMaxImageMapAreas;) {
                const double xv = layer->getXValue(i), v = ds->getValue(i);
                const double px = m_xAxis->toPixel(xv), py = ya->toPixel(v);
                // A point without a position gets no area and leaves lastPx alone, so a later
                // point in the same column can still have one.
                if (std::isnan(px) || std::isnan(py)) {
                    ++i;
                    continue;
                }
                const long x = std::lround(px) + offsetX, y = std::lround(py) + offsetY;
                if (x == lastPx) {
                    // one area per pixel column is all a pointer can tell apart
                    i = std::max(i + 1, nextColumn(i + 1));
                    continue;
                }
                // Must be set before nextColumn() is called below, which looks for the first
                // column to the right of it.
                lastPx = x;
                appendAreaStart(out, x, y);
                out += linkVaries ? linkText(xv, v) : fixedLink;
                // Closes the href that appendAreaStart() left open.
                out += QStringLiteral("\" ");
                extra.appendTo(out, xv, v);
                out += QStringLiteral(">\n");
                ++areas;
                // The lower bound of i + 1 guarantees that the loop moves on, whatever the search
                // returns.
                i = std::max(i + 1, nextColumn(i + 1));
            }
        }
    }
    return out;
}

}  // namespace chart
