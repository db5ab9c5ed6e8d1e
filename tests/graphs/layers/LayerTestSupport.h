#pragma once
// A series with settings but no store behind it, loaded with given points,
// and a chart framed like a line graph's, for the drawing of series layers.

#include "chart/AreaLayer.h"
#include "chart/Axis.h"
#include "chart/ChartTypes.h"
#include "chart/InterLineLayer.h"
#include "chart/LineLayer.h"
#include "chart/Mark.h"
#include "chart/ScatterLayer.h"
#include "chart/StepLineLayer.h"
#include "chart/XYChart.h"
#include "core/CXML.h"
#include "graphs/series/cSavedQuery.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <memory>
#include <utility>
#include <vector>

namespace layertest {

// 2024-03-01 00:00:00 in store seconds (since 1904, local wall time).
inline double day()
{
    return chart::chartTime(2024, 3, 1) - chart::kChartTimeOffset1904;
}
inline double at(int h, int m, int s = 0)
{
    return day() + h * 3600 + m * 60 + s;
}

using Points = std::vector<std::pair<double, double>>;

struct Series {
    std::shared_ptr<cSavedQuery> q = std::make_shared<cSavedQuery>();

    explicit Series(const QString& plotType, const QString& pointType = QStringLiteral("none"))
    {
        q->MyXML = std::make_shared<CXML>();
        q->MyXML->Name = QStringLiteral("SavedQuery");
        q->MyXML->SetStringValue(QStringLiteral("color"), QStringLiteral("255, 0, 0"));
        q->SetPlotType(plotType);
        q->SetPointType(pointType);
    }
    Series& load(const Points& points)
    {
        q->DateCache.clear();
        q->ValueCache.clear();
        for (const auto& [t, v] : points) {
            q->DateCache.push_back(t);
            q->ValueCache.push_back(v);
        }
        q->QueryStartDate.reset();
        q->QueryEndDate.reset();
        return *this;
    }
    Points points() const
    {
        Points out;
        for (size_t i = 0; i < q->DateCache.size() && i < q->ValueCache.size(); ++i)
            out.emplace_back(q->DateCache[i], q->ValueCache[i]);
        return out;
    }
    cSavedQuery* operator->() const { return q.get(); }
};

// The line graph's frame: 674 x 235, plot area 575 x 170 at (50, 35), white.
inline std::unique_ptr<chart::XYChart> framedChart()
{
    auto c = std::make_unique<chart::XYChart>(674, 235);
    c->setBackground(0xFFFFFF, chart::Color::Transparent, 0);
    c->setPlotArea(50, 35, 575, 170, 0xFFFFFF, -1, chart::Color::Transparent, chart::Color::Transparent,
                   chart::Color::Transparent);
    return c;
}

// A layer's data set as the chart holds it.
inline std::vector<double> dataOf(const chart::Layer* layer, int set)
{
    return layer && layer->getDataSet(set) ? layer->getDataSet(set)->values() : std::vector<double>{};
}
// The layer's x values back in store seconds.
inline std::vector<double> datesOf(const chart::Layer* layer)
{
    std::vector<double> out;
    for (double x : layer->xData())
        out.push_back(x - chart::kChartTimeOffset1904);
    return out;
}

template <typename T>
T* layerOf(chart::XYChart& c)
{
    for (int i = 0; i < c.getLayerCount(); ++i)
        if (auto* l = dynamic_cast<T*>(c.getLayer(i)))
            return l;
    return nullptr;
}

inline QColor probe(const QImage& img, double x, double y)
{
    const double s = img.devicePixelRatio();
    return img.pixelColor(int(x * s), int(y * s));
}

}  // namespace layertest
