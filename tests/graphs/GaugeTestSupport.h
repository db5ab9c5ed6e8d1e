/*
 * Stands in for a gauge, its series and its zones, so that gauge drawing can be tested without a
 * store. A test fills a FakeGauge through add and zone, and the drawing code reads it back through
 * the GaugeSource and GaugeSeriesSource overrides. The settings live in CXML nodes shared by
 * reference, so a test can still change them after setup. The probe and near helpers then check
 * single pixels of the finished picture.
 */
#pragma once
// A gauge and its series as the makers read them, built in memory.

#include "core/CXML.h"
#include "core/ProgramState.h"
#include "graphs/GraphRenderers.h"
#include "graphs/gauges/GaugeSource.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace gaugetest {

struct FakeSeries : GaugeSeriesSource {
    bool unit = true;
    double value = 0;
    CXMLRef xml = std::make_shared<CXML>();
    bool outline = false;
    int colour = 0x00FF00;
    int pointer = 4;  // a line: the same width all along, easy to probe
    QString name = QStringLiteral("Series");
    int valueReads = 0;
    bool failValue = false;

    bool hasUnit() override { return unit; }
    double unitCurrentValue() override
    {
        // Counted before the throw, so a failed read shows up in valueReads too.
        ++valueReads;
        if (failValue)
            throw std::runtime_error("unit could not be loaded");
        return value;
    }
    CXMLRef MyXML() override { return xml; }
    bool getDrawOutline() override { return outline; }
    int GetColorInteger() override { return colour; }
    int getPointer() override { return pointer; }
    QString GetDisplayName(bool) override { return name; }
};

struct FakeGauge : GaugeSource {
    CXMLRef xml = std::make_shared<CXML>();
    std::vector<std::unique_ptr<FakeSeries>> list;
    QString name = QStringLiteral("Boiler");

    FakeGauge() { xml->Name = QStringLiteral("GRAPH"); }

    // The reference stays valid as more series are added, because the list holds pointers and only
    // those move when it grows.
    FakeSeries& add(double value, int colour = 0x00FF00, const QString& seriesName = QStringLiteral("Series"))
    {
        list.push_back(std::make_unique<FakeSeries>());
        list.back()->value = value;
        list.back()->colour = colour;
        list.back()->name = seriesName;
        return *list.back();
    }
    CXMLRef zone(double start, double end, QRgb rgb, int opacity = 100, bool onTop = false)
    {
        auto z = std::make_shared<CXML>();
        z->Name = QStringLiteral("zone");
        z->SetDoubleValue(QStringLiteral("zoneStart"), start);
        z->SetDoubleValue(QStringLiteral("zoneEnd"), end);
        // A QRgb carries alpha in its top byte, and the mask leaves plain RGB: 0xFFFF0000 is
        // stored as 0xFF0000. Opacity is a setting of its own.
        z->SetColorValue(QStringLiteral("zoneColor"), rgb & 0xFFFFFFu);
        z->SetIntegervalue(QStringLiteral("zoneOpacity"), opacity);
        z->SetBooleanValue(QStringLiteral("zoneOnTop"), onTop);
        xml->InsertContainer(z);
        return z;
    }

    CXMLRef MyXML() override { return xml; }
    int seriesCount() override { return int(list.size()); }
    // An index out of range throws std::out_of_range; a negative one becomes a huge size_t and
    // throws as well.
    GaugeSeriesSource* series(int i) override { return list.at(size_t(i)).get(); }
    QString Name() override { return name; }
    QString fontBold() override { return QStringLiteral("Helvetica|1"); }
    QString fontNormal() override { return QStringLiteral("Helvetica|0"); }
};

// Every gauge type: the kind and orientation the graph model passes.
struct GaugeType {
    const char* name;
    GraphRenderers::GaugeKind kind;
    int orientation;
};
inline const std::vector<GaugeType>& allGaugeTypes()
{
    using K = GraphRenderers::GaugeKind;
    static const std::vector<GaugeType> types = {
        {"horizMeter", K::HorizontalMeter, 0},      {"vertMeter", K::VerticalMeter, 0},
        {"vertBars", K::VerticalBars, 0},           {"horizBars", K::HorizontalBars, 0},
        {"SemiCircleMeter", K::SemicircleMeter, 0}, {"FullCircleMeter", K::FullCircleMeter, 0},
        {"roundMeterGauge", K::RoundMeter, 0},      {"SquareMeter1", K::SquareMeter, 0},
        {"SquareMeter2", K::SquareMeter, 1},        {"SquareMeter3", K::SquareMeter, 2},
        {"SquareMeter4", K::SquareMeter, 3},        {"wideMeter", K::WideMeter, 0},
    };
    return types;
}

// Preferences of `state` with "retina" set as asked, for what reads it.
inline void usePreferences(ProgramState& state, bool retina)
{
    // Replaces the whole preference tree, so set other preferences after this call.
    state.PrefRoot = std::make_shared<CXML>();
    state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), retina);
}

// Takes logical coordinates and scales them to device pixels, cutting off the fraction: at ratio
// 2, x = 10.6 reads pixel column 21.
inline QColor probe(const QImage& img, double x, double y)
{
    const double s = img.devicePixelRatio();
    return img.pixelColor(int(x * s), int(y * s));
}

// Each channel may differ by up to tol inclusive, and alpha is ignored: with the default, red 200
// matches 212 but not 213.
inline bool near(const QColor& a, const QColor& b, int tol = 12)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

}  // namespace gaugetest
