// Writes a few sample charts as PNG files for a person to look at, into the
// folder named by VEMO_SAMPLES; skipped when that is not set.

#include "ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>

using namespace chart;
using namespace charttest;

namespace {

// Draws three sample charts at scale 1 and again at scale 2, and saves each as a PNG for viewing
// by eye. The line and lane samples start from a shared frame with title, date and an optional
// empty legend; the test then adds layers and legend keys, and finishLegend places the legend and
// makes the chart taller to hold it. That step has to follow the last key and precede the
// painting. The bar sample builds its own chart and has no legend.
std::unique_ptr<XYChart> lineGraphSample(const QString& title, bool legend, double scale)
{
    auto c = std::make_unique<XYChart>(674, 235, Color::Background, Color::Transparent, 0, scale);
    // Multiplied by hand, giving 5 at scale 1 and 10 at scale 2, while the plot area and text
    // sizes below are passed unscaled.
    c->setRoundedFrame(Color::Background, int(scale * 5), -1, -1, -1);
    c->setBackground(0xFFFFFF, Color::Transparent, 0);
    c->setPlotArea(62, 35, 553, 170, BaseChart::silverColor(90), 0xFAFAFF, 0x121212, 0x121212, 0x121212);
    c->setClipping(0);
    c->setAMPM("am", "pm");
    c->xAxis()->setLabelFormat("{value|h:nna}");
    c->yAxis()->setLinearScale(0, 105);
    c->yAxis()->setTitle("°F", "Helvetica|1", 12, Color::TextColor);
    TextBox* t = c->addTitle(title, "Helvetica|3", 18, Color::TextColor, Color::Transparent, Color::Transparent);
    t->setAlignment(Align::TopLeft);
    // With the top left corner as the anchor, passing the box's own left edge back keeps x and
    // moves the title down by 5.
    t->setPos(t->getLeftX(), t->getTopY() + 5);
    c->addText(c->getWidth() - 9, 12, "Mar 1, 2024", "Helvetica|0", 9, 0x000000, Align::TopRight);
    if (legend) {
        LegendBox* l = c->addLegend(0, 0, false, "Helvetica|0", 11);
        l->setFontColor(0x000000);
        l->setKeySpacing(9, -1);
    }
    return c;
}

// Does nothing for a chart without a legend. Each call adds the legend's height to the chart
// again, so call it once per chart.
void finishLegend(XYChart& c)
{
    LegendBox* l = c.getLegend();
    if (!l)
        return;
    PlotArea* pa = c.getPlotArea();
    l->setAlignment(Align::Top);
    // Centred under the plot: x is 62 + 553 / 2 = 338, and y is 170 + 55 = 225, which is 20 below
    // the plot's bottom edge at 35 + 170 = 205.
    l->setPos(pa->getLeftX() + pa->getWidth() / 2, pa->getHeight() + 55);
    l->setMaxWidth(pa->getWidth());
    // The top byte is transparency, so 0xDD000000 is black at alpha 0x22, a faint shade.
    l->setBackground(int(0xFF000000u - 0x22000000u), -1, 0);
    l->setKeySize(19, 16, -1);
    l->setRoundedCorners(5, 5, -1, -1);
    // The legend must be laid out before its height is read for the new chart size.
    c.layoutLegend();
    c.setSize(c.getWidth(), c.getHeight() + l->getHeight());
}

}  // namespace

TEST(ChartSamples, WriteSamplePictures)
{
    const QString folder = testsupport::samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "set VEMO_SAMPLES to a folder to write sample charts";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (double scale : {1.0, 2.0}) {
        const QString suffix = scale == 2 ? "@2x" : "";
        {
            // Temperatures with a zone and a mark, dense data in fast mode.
            auto c = lineGraphSample("Temperatures", true, scale);
            const int n = 86400;
            std::vector<double> x = dayDates(n), a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                // Stays within 62 ± 14, so it crosses the 68 to 72 zone but not the mark at 85;
                // the second series stays within 40 ± 25.
                a[size_t(i)] = 62 + 12 * std::sin(i * 2 * M_PI / n) + 2 * std::sin(i * 0.01);
                b[size_t(i)] = 40 + 25 * std::sin(i * 2 * M_PI / n + 1);
            }
            c->yAxis()->addZone(68, 72, 0xA022CC22);
            Mark* m = c->yAxis()->addMark(85, 0xFF0000, "High", "", 8);
            m->setLineWidth(2);
            m->setDrawOnTop(true);
            m->setFontStyle("Helvetica|0");
            // Pointers keep the tuples from copying the 86400-value vectors, and one colour serves
            // both the line and its key.
            for (auto [vals, colour, name] :
                 {std::tuple{&a, 0x3366CC, "Living room"}, std::tuple{&b, 0xCC6633, "Outdoor"}}) {
                LineLayer* l = c->addLineLayer(*vals, colour, "", 0);
                l->setXData(x);
                l->setLineWidth(2);
                l->setFastLineMode(true);
                c->getLegend()->addKey(name, colour, -1);
            }
            finishLegend(*c);
            c->makeChartPicture().save(folder + "/line" + suffix + ".png");
        }
        {
            // Binary lanes: filled on/off steps, an x-axis zone and symbols.
            auto c = lineGraphSample("Doors and motion", true, scale);
            Axis* lanes = c->addAxis(Align::Left, 0);
            lanes->setColors(Color::Transparent, Color::TextColor, -1, -1);
            lanes->setLabels({"Front door", "", "Motion", "", "", "", "", ""})->setFontStyle("Helvetica.dfont", 0);
            const std::vector<double> x = dayDates(9);
            auto* door = c->addStepLineLayer({0.55, 0.55, 1.45, 1.45, 0.55, 1.45, 0.55, 0.55, 0.55}, 0x22AA22);
            door->setXData(x);
            // On the main 0 to 105 scale, steps between 0.55 and 1.45 would look almost flat.
            door->setUseYAxis(lanes);
            door->setLineWidth(2);
            // An invisible line far below the steps, serving as the other side of the fill.
            Mark* base = lanes->addMark(-9999, Color::Transparent);
            c->addInterLineLayer(door->getLine(0), base->getLine(), 0x6022AA22, -1);
            c->addScatterLayer(x, {2, 2.2, 2.4, kNoValue, 2.1, 2.3, 2, 2.2, 2.4}, "", Symbol::Circle, int(9 * scale),
                               0xCC2222, -1)
                ->setUseYAxis(lanes);
            c->xAxis()->addZone(x[2], x[3], 0x802233FF);
            c->getLegend()->addKey("Front door", 0x22AA22);
            c->getLegend()->addKey("Motion", 0xCC2222);
            finishLegend(*c);
            c->makeChartPicture().save(folder + "/lanes" + suffix + ".png");
        }
        {
            // Bars, as the vertical bars gauge draws them.
            XYChart c(3 * 30 + 40, 250, Color::Background, Color::Transparent, 0, scale);
            c.yAxis()->setLinearScale(0, 100, 10);
            // Three bars at 30 each make the width of 90, leaving 10 of the chart's 130 on the
            // right.
            c.setPlotArea(30, 15, 90, 220, BaseChart::silverColor(90), 0xFFFFFF, 0xAAAAAA, 0xC0C0C0,
                          Color::Transparent);
            c.yAxis()->addZone(80, 100, 0x80FF0000);
            BarLayer* bars = c.addBarLayer({35, 72, 91}, {0x3366CC, 0x22AA22, 0xCC6633});
            bars->setBorderColor(Color::Transparent, BaseChart::glassEffect(3, 4, 5));
            bars->setBarGap(0.2);
            bars->setAggregateLabelFormat("{value}%");
            c.xAxis()->setLabels({"A", "B", "C"});
            c.makeChartPicture().save(folder + "/bars" + suffix + ".png");
        }
    }
    EXPECT_TRUE(QFile::exists(folder + "/line@2x.png"));
}
