/*
 * Fills the area under each data set's line down to the bottom of the plot, then strokes the line
 * itself as a border. Data sets are painted in turn, so a later fill covers earlier borders where
 * they overlap.
 */
#include "chart/AreaLayer.h"

#include "chart/Clip.h"
#include "chart/XYChart.h"

#include <QPolygonF>

namespace chart {

AreaLayer::AreaLayer(XYChart* chart) : LineLayer(chart)
{
    // A dense area is filled from its per-column outline like a fast line.
    setFastLineMode(true);
}

void AreaLayer::paint(QPainter& p, const XYChart& chart) const
{
    const double s = chart.scaleFactorOfChart();
    // Scaled to match the device coordinates of the runs.
    const double base = chart.plotRect().bottom() * s;
    // The fill is cut to what shows (its edge is the border's business);
    // the border as a line is.
    const Clip fillClip(chart.layerClipRect(), 2);
    const Clip borderClip = strokeClip(chart);
    for (int d = 0; d < getDataSetCount(); ++d) {
        const DataSet* ds = getDataSet(d);
        // -1 stands for a colour not set.
        const int fill = ds->getDataColor() == -1 ? defaultDataColour(d) : ds->getDataColor();
        const int border = m_borderColour == -1 ? fill : m_borderColour;
        const auto runs = devicePath(chart, d);
        p.setPen(Qt::NoPen);
        if (!isInvisibleData(fill)) {
            p.setBrush(toQColor(fill));
            // Each run is closed by itself, so the space between two runs stays unfilled.
            for (const auto& run : runs) {
                QPolygonF poly;
                poly.reserve(qsizetype(run.size()) + 2);
                for (const QPointF& pt : run)
                    poly << pt;
                // Drops to the base and returns below the first point: (10, 40), (20, 30) with
                // base 100 gains (20, 100), (10, 100). A run must hold at least one point.
                poly << QPointF(run.back().x(), base) << QPointF(run.front().x(), base);
                const QPolygonF shown = fillClip.polygon(poly);
                if (!shown.isEmpty())
                    p.drawPolygon(shown);
            }
        }
        if (!isInvisibleData(border) && m_lineWidth > 0) {
            p.setBrush(Qt::NoBrush);
            const QColor c = toQColor(border);
            p.setPen(QPen(c, m_lineWidth * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const auto& run : borderClip.polylines(runs))
                strokePolyline(p, run, c.alpha() == 255);
        }
    }
}

}  // namespace chart
