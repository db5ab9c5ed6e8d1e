// The steps every gauge maker shares: zone colours, smooth zone stops, the
// legend's growth rule and the clamping of settings
// that cannot be drawn.

#include "GaugeTestSupport.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"
#include "graphs/gauges/GaugeRendering.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gaugetest;

namespace {

// The log capture is a member, so each test starts with a fresh one that is already listening
// before SetUp runs.
class GaugeFrameTest : public ::testing::Test {
protected:
    // Which bad settings were already reported is remembered outside any one gauge. Without this
    // reset, a message logged in an earlier test would be held back in a later one.
    void SetUp() override { GaugeFrame::resetLoggedSettings(); }
    testsupport::LogCapture log;
};

}  // namespace

TEST_F(GaugeFrameTest, ZoneColourCarriesTransparencyFromOpacity)
{
    struct Case {
        double opacity;
        quint32 alpha;
    };
    // Opacity 80 gives 20 * 2.55 = 51, or 0x33. At 50 the exact value is 127.5 and the half is
    // dropped, giving 0x7F, whereas the series colours round it up to 0x80. Values outside 0 to
    // 100 are held to the nearer end, and not-a-number counts as fully opaque.
    const Case cases[] = {{100, 0x00}, {80, 0x33},  {60, 0x66}, {40, 0x99},   {20, 0xCC},          {0, 0xFF},
                          {50, 0x7F},  {101, 0x00}, {-5, 0xFF}, {1000, 0x00}, {std::nan(""), 0x00}};
    for (const Case& c : cases) {
        const quint32 got = quint32(ChartColour::translateColorAndOpacity(0xAB2233FFu, c.opacity));
        // The top byte of the input, 0xAB, must vanish: the alpha comes from the opacity alone.
        EXPECT_EQ(got, c.alpha << 24 | 0x2233FFu) << c.opacity;
    }
}

TEST_F(GaugeFrameTest, SmoothZoneStopsFollowTheCarriedPositionRule)
{
    struct Case {
        std::vector<std::pair<double, double>> zones;
        std::vector<double> positions;
    };
    // The first stop is the first zone's start and, with two or more zones, the last stop is the
    // last zone's end. Stops between them do not sit at zone centres: in the last case the third
    // stop is 45, halfway between the second stop at 30 and the third zone's start at 60.
    const Case cases[] = {
        {{}, {}},
        {{{10, 40}}, {10}},
        {{{0, 50}, {50, 100}}, {0, 100}},
        {{{0, 25}, {25, 50}, {50, 75}, {75, 100}}, {0, 25, 37.5, 100}},
        {{{0, 30}, {30, 60}, {60, 80}, {80, 100}}, {0, 30, 45, 100}},
    };
    for (const Case& c : cases) {
        FakeGauge g;
        QRgb rgb = 0x100000;
        // Each zone gets its own colour, one step above the one before, so a stop paired with the
        // wrong zone's colour shows up below.
        for (const auto& z : c.zones)
            g.zone(z.first, z.second, rgb += 0x010101);
        bool onTop = false;
        const std::vector<double> stops = GaugeFrame::smoothZoneStops(*g.xml, &onTop);
        // The list is flat, position then colour for each stop. A wrong length must end the test
        // here, since the loop indexes by the expected count.
        ASSERT_EQ(stops.size(), c.positions.size() * 2);
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_DOUBLE_EQ(stops[2 * i], c.positions[i]);
            EXPECT_EQ(quint32(stops[2 * i + 1]), 0x100000u + 0x010101u * quint32(i + 1));
        }
        EXPECT_FALSE(onTop);
    }
}

TEST_F(GaugeFrameTest, LegendGrowsTheDialToTheNextMultipleOfFiveAbove)
{
    EXPECT_EQ(GaugeFrame::nextMultipleOf5Above(223), 225);
    // A multiple of five is itself moved up, so the result is strictly greater than the input.
    EXPECT_EQ(GaugeFrame::nextMultipleOf5Above(225), 230);
    EXPECT_EQ(GaugeFrame::nextMultipleOf5Above(155), 160);
    EXPECT_EQ(GaugeFrame::nextMultipleOf5Above(157), 160);
}

TEST_F(GaugeFrameTest, ATickIntervalThatCannotBeDrawnIsClampedAndLoggedOnce)
{
    for (double bad : {0.0, -10.0, std::nan(""), double(INFINITY), -double(INFINITY)}) {
        log.clear();
        // Clearing the log is not enough: each bad value needs the memory of reported settings
        // emptied too, or only the first would be logged.
        GaugeFrame::resetLoggedSettings();
        FakeGauge g;
        g.xml->SetDoubleValue(QStringLiteral("tickInterval"), bad);
        // Three builds stand for repeated drawing of one gauge, which must yield a single message.
        for (int i = 0; i < 3; ++i) {
            auto m = GaugeMakers::buildSemicircleMeter(g, 1);
            EXPECT_DOUBLE_EQ(m->majorTick(), 1.0) << bad;  // 100 / 100 ticks
            EXPECT_EQ(m->majorTickValues().size(), 101u);
        }
        EXPECT_EQ(log.countPart(QStringLiteral("tick interval")), 1) << bad;
        EXPECT_TRUE(log.containsPart(QStringLiteral("\"Boiler\"")));
    }
}

TEST_F(GaugeFrameTest, AFineTickIntervalIsDrawnAsGiven)
{
    struct Case {
        double end;
        double tick;
        size_t majors;  // 0: more than any chart can show, no ticks
    };
    // Both ends of the scale carry a tick, so 1000 / 5 gives 201. An interval of 1e-6 would need a
    // hundred million ticks: none are made, but the interval is kept as given and not clamped.
    const Case cases[] = {{1000, 5, 201}, {100, 0.5, 201}, {5000, 1, 5001}, {100, 1e-6, 0}};
    for (const Case& c : cases) {
        log.clear();
        FakeGauge g;
        g.xml->SetDoubleValue(QStringLiteral("scaleEnd"), c.end);
        g.xml->SetDoubleValue(QStringLiteral("tickInterval"), c.tick);
        auto angular = GaugeMakers::buildSemicircleMeter(g, 1);
        auto linear = GaugeMakers::buildHorizontalMeterGauge(g, 1);
        // The casts give both meters one element type for the list; the pointers are borrowed from
        // angular and linear.
        for (const chart::BaseMeter* m : {static_cast<const chart::BaseMeter*>(angular.get()),
                                          static_cast<const chart::BaseMeter*>(linear.get())}) {
            EXPECT_EQ(m->majorTick(), c.tick) << c.tick;
            EXPECT_EQ(m->majorTickValues().size(), c.majors) << c.tick;
        }
        // Half-way minor ticks ("glass" on) lie between the majors.
        if (c.majors) {
            // One minor tick per gap makes one fewer than the majors, 200 for 201. With no majors
            // the unsigned subtraction would wrap, hence the condition.
            EXPECT_EQ(angular->minorTickValues().size(), c.majors - 1) << c.tick;
        }
        EXPECT_FALSE(log.containsPart(QStringLiteral("tick interval"))) << c.tick;
        EXPECT_FALSE(angular->makeChartPicture().isNull());
    }
}

TEST_F(GaugeFrameTest, MissingSettingsDocumentEndsTheMakerWithAnError)
{
    FakeGauge g;
    g.xml = nullptr;
    EXPECT_THROW(GaugeMakers::makeHorizontalMeterGauge(g, 1), NilObjectException);
    EXPECT_THROW(GaugeMakers::makeWideMeter(g, 1), NilObjectException);
    FakeGauge h;
    // An error raised while a value is read has to reach the caller unchanged.
    h.add(5).failValue = true;
    EXPECT_THROW(GaugeMakers::makeRoundMeter(h, 1), std::runtime_error);
}

TEST_F(GaugeFrameTest, TheInstalledRendererDrawsTheGraphsGauge)
{
    // Declared before the module, which keeps a pointer to it, so that it is destroyed after the
    // module.
    GaugeRendering::Renderer gauges;
    GraphingModule graphs({nullptr, &gauges, nullptr});
    usePreferences(graphs.state, false);
    ASSERT_NE(graphs.gaugeRenderer, nullptr);
    cGraph graph(graphs);
    graph.Name = QStringLiteral("Cellar");
    graph.MyXML = std::make_shared<CXML>();
    graph.MyXML->SetStringValue(QStringLiteral("title"), QStringLiteral("Cellar"));
    const QImage img = graphs.gaugeRenderer->makeGauge(graph, GraphRenderers::GaugeKind::SemicircleMeter, 0);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 200);  // "retina" off
    graph.MyXML = nullptr;
    EXPECT_THROW(graphs.gaugeRenderer->makeGauge(graph, GraphRenderers::GaugeKind::RoundMeter, 0), NilObjectException);
}

// Every kind of gauge is drawn at the factor "retina" gives when it is
// drawn, whatever kind was drawn before it.
TEST_F(GaugeFrameTest, TheRendererDrawsEveryKindAtTheRetinaFactor)
{
    GaugeRendering::Renderer renderer;
    GraphingModule graphs({nullptr, &renderer, nullptr});
    cGraph graph(graphs);
    graph.Name = QStringLiteral("Cellar");
    graph.MyXML = std::make_shared<CXML>();
    // The second false pass would catch a factor left over from the true one.
    for (bool retina : {false, true, false}) {
        usePreferences(graphs.state, retina);
        for (const GaugeType& type : allGaugeTypes()) {
            const QImage img = renderer.makeGauge(graph, type.kind, type.orientation);
            ASSERT_FALSE(img.isNull()) << type.name;
            EXPECT_EQ(img.devicePixelRatio(), retina ? 2 : 1) << type.name << " retina " << retina;
        }
    }
    // The graph still has its settings here, so the error can come only from the missing
    // preferences.
    graphs.state.PrefRoot = nullptr;
    EXPECT_THROW(renderer.makeGauge(graph, GraphRenderers::GaugeKind::SemicircleMeter, 0), NilObjectException);
}
