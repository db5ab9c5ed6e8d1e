#pragma once

#include "chart/Clip.h"
#include "chart/Layer.h"

#include <optional>

namespace chart {

// Lines through the points of each data set, broken at kNoValue.
//
// Fast line mode: a data set of more than 1,000 points is cut down to the
// first, lowest, highest and last point of each device column before it is
// stroked with the same pen as the full line, so it inks the same pixels
// (a per-column run of its own, widened by the pen sideways and up and
// down, drew slopes bolder and dense noise as a toothed band). The stroking
// cost follows the plot's width, not the number of points.
class LineLayer : public Layer {
public:
    explicit LineLayer(XYChart* chart);

    // The line of data set `dataSet`, for inter-line fills.
    Line* getLine(int dataSet = 0);
    void setFastLineMode(bool fast = true);
    bool fastLineMode() const { return m_fast; }

    void paint(QPainter& p, const XYChart& chart) const override;
    // Each data set's line worked out and inked into a coverage of its
    // own, ready to be laid over the picture in order.
    std::unique_ptr<Prepared> prepare(const XYChart& chart, const QRect& deviceClip) const override;
    void paintPrepared(QPainter& p, const XYChart& chart, const Prepared& prepared) const override;

    // Internal: the device-pixel vertices of a data set's line, one vector
    // per unbroken run, decimated when fast line mode applies. Points far
    // off the plot keep their place (out to Clip::kFar): not for the
    // painter as they are.
    std::vector<std::vector<QPointF>> devicePath(const XYChart& chart, int dataSet) const;
    // Internal: the cut for this layer's pen.
    Clip strokeClip(const XYChart& chart) const;

    static constexpr int kFastLineThreshold = 1000;

    // Strokes a polyline with the painter's pen. An opaque line is stroked
    // in short runs, which QPainter does several times faster than one long
    // antialiased polyline; a translucent one, or one with more points than
    // device columns, in one piece, so that the overlapping ends of runs do
    // not show as darker dots or a bolder line.
    static void strokePolyline(QPainter& p, const std::vector<QPointF>& run, bool opaque);

private:
    // The lines, inked for the clip when there is one.
    std::unique_ptr<Prepared> prepareLines(const XYChart& chart, std::optional<QRect> deviceClip) const;
    // Lays the lines over the picture, inked where they were made for the
    // painter's target (prepared again otherwise), stroked by the painter
    // where not.
    void paintLines(QPainter& p, const XYChart& chart, const Prepared* prepared) const;

    std::vector<std::unique_ptr<Line>> m_lines;
    bool m_fast = false;
};

// Default data colours for data sets added with colour -1.
int defaultDataColour(int index);

}  // namespace chart
