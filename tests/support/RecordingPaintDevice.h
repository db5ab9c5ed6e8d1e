#pragma once
// A paint device that draws nothing and keeps what the painter hands its
// engine: the points of every polygon, polyline, path, rectangle, line,
// point and ellipse, in device coordinates. For tests of what a drawing
// gives the painter (how far out its shapes reach, whether every
// coordinate is a number), which a picture cannot show.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace testsupport {

class RecordingPaintEngine : public QPaintEngine {
public:
    struct Shape {
        std::string kind;
        std::vector<QPointF> points;  // device coordinates
    };

    // Every feature, so that QPainter hands shapes over as they are drawn
    // instead of emulating them.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        keep(mode == PolylineMode ? "polyline" : "polygon", std::vector<QPointF>(points, points + count));
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        std::vector<QPointF> pts(points, points + count);
        keep(mode == PolylineMode ? "polyline" : "polygon", pts);
    }
    void drawPath(const QPainterPath& path) override
    {
        std::vector<QPointF> pts;
        for (int i = 0; i < path.elementCount(); ++i)
            pts.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
        keep("path", pts);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            keep("rect", {rects[i].topLeft(), rects[i].bottomRight()});
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            drawRects(std::vector<QRectF>{QRectF(rects[i])}.data(), 1);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            keep("line", {lines[i].p1(), lines[i].p2()});
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            keep("line", {QPointF(lines[i].p1()), QPointF(lines[i].p2())});
    }
    void drawPoints(const QPointF* points, int count) override
    {
        keep("points", std::vector<QPointF>(points, points + count));
    }
    void drawPoints(const QPoint* points, int count) override
    {
        keep("points", std::vector<QPointF>(points, points + count));
    }
    void drawEllipse(const QRectF& r) override { keep("ellipse", {r.topLeft(), r.bottomRight()}); }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override
    {
        keep("pixmap", {r.topLeft(), r.bottomRight()});
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        keep("image", {r.topLeft(), r.bottomRight()});
    }
    // Text is laid out by Qt, not by the drawing under test.
    void drawTextItem(const QPointF&, const QTextItem&) override {}

    std::vector<Shape> shapes;

private:
    void keep(const char* kind, const std::vector<QPointF>& points)
    {
        Shape s{kind, {}};
        s.points.reserve(points.size());
        for (const QPointF& p : points)
            s.points.push_back(m_transform.map(p));
        shapes.push_back(std::move(s));
    }

    QTransform m_transform;
};

class RecordingPaintDevice : public QPaintDevice {
public:
    RecordingPaintDevice(int width, int height) : m_width(width), m_height(height) {}
    ~RecordingPaintDevice() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<RecordingPaintEngine::Shape>& shapes() const { return m_engine.shapes; }
    void clear() { m_engine.shapes.clear(); }

    // The first recorded point that is not a number or lies outside
    // `bounds`, described; empty when there is none.
    std::string firstStray(const QRectF& bounds) const
    {
        for (const auto& s : m_engine.shapes) {
            for (const QPointF& p : s.points) {
                if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || p.x() < bounds.left() || p.x() > bounds.right() ||
                    p.y() < bounds.top() || p.y() > bounds.bottom())
                    return s.kind + " point (" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
            }
        }
        return {};
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            return m_width * 254 / 960;
        case PdmHeightMM:
            return m_height * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_width, m_height;
    mutable RecordingPaintEngine m_engine;
};

}  // namespace testsupport
