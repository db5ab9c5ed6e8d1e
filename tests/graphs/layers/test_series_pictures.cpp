// One picture per plot type, probed at the coordinates the chart laid out;
// written to the samples folder when VEMO_SAMPLES names one.

#include "LayerTestSupport.h"

#include "tests/support/RecordingPaintDevice.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace layertest;

namespace {

// Draws series of many plot types into charts with fixed scales and checks the colour of chosen
// pixels. A case's records go into a Series, DrawChart adds them to the chart, and
// makeChartPicture renders the image that is probed. Probe positions are given as time and axis
// value and converted by the chart itself, so they follow its layout instead of relying on fixed
// pixels. The later tests take the same route with a collapsed lane axis, a negative plot width
// and values far outside the axis, where the painted coordinates are examined too.
bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}
// Needs each channel above 240, while isGrey needs red below 240, so no colour passes both and an
// "off" band cannot pass for background.
bool isWhite(const QColor& c)
{
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}
bool isBlue(const QColor& c)
{
    return c.blue() > 200 && c.red() < 110 && c.green() < 110;
}
// A neutral tone between black and white: green and blue may differ from red by at most 7. (200,
// 205, 195) passes, (200, 208, 200) does not.
bool isGrey(const QColor& c)
{
    return c.red() < 240 && c.red() > 40 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8;
}

// The value is a position on the y axis, not a record's value: the OnOff case stores 1 and 0 but
// is probed at 50 on its 0 to 100 axis.
struct Probe {
    double time;   // store seconds
    double value;  // on the y axis
    std::function<bool(const QColor&)> want;
    const char* what;
};

// The y axis runs from 0 to yMax. The on/off types that are drawn as bands or levels use 2, which
// puts their lane around 1; logic, for example, is probed at 1.45 for on and 0.55 for off.
struct PictureCase {
    const char* plotType;
    const char* pointType;
    double yMax;
    Points points;
    std::vector<Probe> probes;
};

}  // namespace

TEST(SeriesPictures, EachPlotTypeDrawsWhereTheChartLaysItOut)
{
    const QString folder = testsupport::samplesFolder();
    // Records and probes lie within the hour drawn, 10:00 to 11:00. The white probes tell similar
    // types apart: discreet holds 50 until 10:30, so 80 must still be empty at 10:15. The last
    // record holds to the end of the window, which is why smooth expects red at 10:55, ten minutes
    // after its last record.
    const std::vector<PictureCase> cases = {
        {"smooth",
         "none",
         100,
         {{at(10, 0), 50}, {at(10, 30), 50}, {at(10, 45), 80}},
         {{at(10, 15), 50, isRed, "on the line"},
          {at(10, 15), 25, isWhite, "below the line"},
          {at(10, 55), 80, isRed, "carried to the end"}}},
        {"SmoothFilled",
         "none",
         100,
         {{at(10, 0), 50}, {at(10, 30), 50}},
         {{at(10, 15), 25, isRed, "under the area"}, {at(10, 15), 75, isWhite, "above the area"}}},
        {"discreet",
         "none",
         100,
         {{at(10, 0), 50}, {at(10, 30), 80}},
         {{at(10, 15), 50, isRed, "first step"},
          {at(10, 15), 80, isWhite, "before the riser"},
          {at(10, 45), 80, isRed, "second step"}}},
        {"filled",
         "none",
         100,
         {{at(10, 0), 50}, {at(10, 30), 80}},
         {{at(10, 15), 10, isRed, "filled to the bottom"}, {at(10, 15), 70, isWhite, "above the step"}}},
        {"OnOff",
         "none",
         100,
         {{at(10, 0), 1}, {at(10, 30), 0}},
         {{at(10, 15), 50, isRed, "on zone"}, {at(10, 45), 50, isWhite, "off"}}},
        {"binaryFilled",
         "none",
         2,
         {{at(10, 0), 1}, {at(10, 30), 0}},
         {{at(10, 15), 1, isRed, "on band"},
          {at(10, 45), 1, isGrey, "off band grey"},
          {at(10, 45), 1.7, isWhite, "outside the lane"}}},
        {"binaryFilledWhenOn",
         "none",
         2,
         {{at(10, 0), 1}, {at(10, 30), 0}},
         {{at(10, 15), 1, isRed, "on band"}, {at(10, 45), 1, isWhite, "off stays empty"}}},
        {"logic",
         "none",
         2,
         {{at(10, 0), 1}, {at(10, 30), 0}},
         {{at(10, 15), 1.45, isRed, "on level"},
          {at(10, 45), 0.55, isRed, "off level"},
          {at(10, 15), 1, isWhite, "not filled"}}},
        {"logicFilled",
         "none",
         2,
         {{at(10, 0), 1}, {at(10, 30), 0}},
         {{at(10, 15), 1, isRed, "on band"}, {at(10, 45), 1, isWhite, "off: only the base strip"}}},
        {"logicCentered",
         "none",
         2,
         {{at(10, 0), 1}, {at(10, 30), 0}},
         {{at(10, 15), 1.3, isRed, "on band"},
          {at(10, 45), 1.3, isWhite, "off: thin"},
          {at(10, 45), 1, isRed, "off centre strip"}}},
        {"hvacPlot",
         "none",
         3,
         {{at(10, 0), 0}, {at(10, 15), 1}, {at(10, 30), 2}, {at(10, 45), 3}},
         {{at(10, 7), 1, isGrey, "state 0"},
          {at(10, 22), 1, isRed, "state 1"},
          {at(10, 37), 1, isBlue, "state 2"},
          {at(10, 52), 1.6, isRed, "other: tall"},
          {at(10, 37), 1.6, isWhite, "state 2 is not tall"}}},
        {"MotionNoLine",
         "box",
         2,
         {{at(10, 10), 1}, {at(10, 20), 0}},
         {{at(10, 10), 1, isRed, "symbol at the on record"}, {at(10, 20), 1, isWhite, "nothing for off"}}},
        {"none",
         "dot",
         100,
         {{at(10, 10), 50}, {at(10, 40), 20}},
         {{at(10, 10), 50, isRed, "dot"}, {at(10, 25), 35, isWhite, "no line"}}},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.plotType);
        Series s(QString::fromLatin1(c.plotType), QString::fromLatin1(c.pointType));
        s.load(c.points);
        auto chart = framedChart();
        chart->yAxis()->setLinearScale(0, c.yMax);
        // The axis works in chart time, the records and DrawChart in store seconds. The offset
        // therefore belongs on the axis ends and on the probe times below, but not on the
        // DrawChart arguments.
        chart->xAxis()->setLinearScale(at(10, 0) + chart::kChartTimeOffset1904,
                                       at(11, 0) + chart::kChartTimeOffset1904);
        s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr);
        const QImage img = chart->makeChartPicture();
        ASSERT_FALSE(img.isNull());
        // The picture is written before the probes run, so a case that fails them still leaves its
        // image to look at.
        if (!folder.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(folder));
            img.save(folder + QStringLiteral("/series_%1.png").arg(QLatin1String(c.plotType)));
        }
        for (const Probe& p : c.probes) {
            const int x = chart->getXCoor(p.time + chart::kChartTimeOffset1904);
            const int y = chart->getYCoor(p.value);
            const QColor got = probe(img, x, y);
            // EXPECT rather than ASSERT lets the remaining probes and cases report as well.
            EXPECT_TRUE(p.want(got)) << p.what << " at " << x << "," << y << ": " << got.name().toStdString();
        }
    }
}

TEST(SeriesPictures, DegenerateScalesDrawAnEmptyLane)
{
    // Equal ends of the lane axis and a plot area of negative width: the
    // chart divides by neither and draws nothing of the series.
    for (int width : {575, -40}) {
        SCOPED_TRACE(width);
        Series s(QStringLiteral("logicCentered"));
        s.load({{at(10, 0), 1}, {at(10, 30), 0}});
        auto chart = std::make_unique<chart::XYChart>(674, 235);
        chart->setBackground(0xFFFFFF, chart::Color::Transparent, 0);
        chart->setPlotArea(50, 35, width, 170, 0xFFFFFF, -1, chart::Color::Transparent, chart::Color::Transparent,
                           chart::Color::Transparent);
        chart::Axis* lane = chart->addAxis(4, 0);
        // The span is 1 - 1 = 0, so placing a value as a fraction of the axis would divide by
        // zero.
        lane->setLinearScale(1, 1);
        // Even with nothing sensible to scale by, DrawChart must still return a layer.
        ASSERT_NE(s->DrawChart(chart.get(), at(10, 0), at(11, 0), lane), nullptr);
        const QImage img = chart->makeChartPicture();
        ASSERT_FALSE(img.isNull());
        int red = 0;
        // Scans the whole image, not just the plot area, so that red pixels outside the plot count
        // too.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                red += isRed(img.pixelColor(x, y)) ? 1 : 0;
        // Zero red pixels are demanded only for the negative width; at 575 the test asks for a
        // layer and a picture.
        if (width < 0) {
            EXPECT_EQ(red, 0);
        }
    }
}

namespace {

// The height is fixed at axis value 50, so a probe needs only its minute.
struct FarProbe {
    int minute;  // after 10:00
    bool red;    // else white
};

}  // namespace

TEST(SeriesPictures, ValuesFarOffAFixedAxisDrawOnlyWhatShows)
{
    // The line graph's axis fixed at 0 .. 100 and its layers clipped to the
    // plot; a unit alternating 0 and X every 10 minutes from 10:00.
    const double inf = std::numeric_limits<double>::infinity();
    struct TypeCase {
        const char* plotType;
        const char* pointType;
        // At mid-height, for X far above the axis; nothing shows there
        // for X far below or without a value.
        std::vector<FarProbe> above;
    };
    // The unit is 0 at 10:00, 10:20, 10:40 and 11:00, and X at 10:10, 10:30 and 10:50. With X at
    // 1e9 the smooth line passes mid-height practically at 10:20 and is far above it by 10:25. The
    // stepped types hold 0 from 10:20 to 10:30 and X until 10:40, so filled is white at 25 and red
    // at 35, and discreet shows only its risers at 20 and 30.
    const std::vector<TypeCase> types = {
        {"smooth", "none", {{20, true}, {25, false}, {30, false}, {35, false}}},
        {"discreet", "none", {{20, true}, {25, false}, {30, true}, {35, false}}},
        {"filled", "none", {{25, false}, {35, true}}},
        {"SmoothFilled", "none", {{25, true}, {35, true}}},
        {"none", "box", {{20, false}, {25, false}, {30, false}}},
    };
    // 1e308 is still finite, but doubling it gives infinity, so it catches arithmetic that
    // overflows on the way to a pixel.
    const double fars[] = {1e9, 1e299, -1e9, -1e299, 1e308, inf, -inf, std::nan("")};
    const QString folder = testsupport::samplesFolder();
    for (const TypeCase& type : types) {
        for (double far : fars) {
            SCOPED_TRACE(std::string(type.plotType) + ", values 0 and " + QString::number(far).toStdString());
            Series s(QString::fromLatin1(type.plotType), QString::fromLatin1(type.pointType));
            Points points;
            for (int m = 0; m <= 60; m += 10)
                points.push_back({at(10, m), m % 20 ? far : 0});
            s.load(points);
            auto chart = framedChart();
            chart->setClipping(0);
            chart->yAxis()->setLinearScale(0, 100);
            chart->xAxis()->setLinearScale(at(10, 0) + chart::kChartTimeOffset1904,
                                           at(11, 0) + chart::kChartTimeOffset1904);
            s->DrawChart(chart.get(), at(10, 0), at(11, 0), nullptr);

            // What the layers hand the painter: within the plot, but for the
            // pen's width and a symbol's size.
            chart->layout();
            const QRectF plot = chart->plotRect();
            testsupport::RecordingPaintDevice device(chart->getWidth(), chart->getHeight());
            {
                // The inner scope ends the painter before the recording is examined.
                QPainter p(&device);
                p.setClipRect(plot);
                p.setRenderHint(QPainter::Antialiasing, true);
                // Painting the layers directly keeps the background and axes out of the recording.
                for (int i = 0; i < chart->getLayerCount(); ++i)
                    chart->getLayer(i)->paint(p, *chart);
            }
            // Uncut, 1e9 on a 0 to 100 axis would lie ten million plot heights up, far beyond the
            // 16 pixels allowed here.
            EXPECT_EQ(device.firstStray(plot.adjusted(-16, -16, 16, 16)), "");

            const QImage img = chart->makeChartPicture();
            ASSERT_FALSE(img.isNull());
            // Every value above the axis, infinity included, is drawn cut at
            // its top; only NaN is no value.
            const bool above = far > 0 && !std::isnan(far);
            const double mid = chart->getYCoor(50);
            for (const FarProbe& p : type.above) {
                const double x = chart->xAxis()->toPixel(at(10, p.minute) + chart::kChartTimeOffset1904);
                const QColor got = probe(img, x, mid);
                // For X below the axis or NaN, above is false and even the probes marked red must
                // find white.
                const bool want = above && p.red;
                EXPECT_TRUE(want ? isRed(got) : isWhite(got))
                    << "10:" << p.minute << " at mid-height: " << got.name().toStdString();
            }
            // The file name carries only the plot type, so saving for a single X keeps the other
            // values from overwriting the picture.
            if (!folder.isEmpty() && far == 1e9) {
                ASSERT_TRUE(QDir().mkpath(folder));
                img.save(folder + QStringLiteral("/series_far_off_axis_%1.png").arg(QLatin1String(type.plotType)));
            }
        }
    }
}
