// Writes a picture of every gauge type at scale factor 1 and 2 into the
// folder named by VEMO_SAMPLES, for a person to look at; skipped when that
// is not set.

#include "GaugeTestSupport.h"
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace gaugetest;

// Builds a demonstration gauge for each combination of scale factor, smooth-zone flag and entry of
// allGaugeTypes(), turns it into an image through GaugeMakers::makeGauge and saves that as a PNG.
// The checks ask only that an image came back and could be saved; how it looks is left to the
// person. A new FakeGauge per picture keeps the zones and series of one from piling up in the
// next.
TEST(GaugeSamples, WriteSamplePictures)
{
    const QString folder = testsupport::samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "set VEMO_SAMPLES to a folder to write sample gauges";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int factor : {1, 2}) {
        for (bool smooth : {false, true}) {
            for (const GaugeType& type : allGaugeTypes()) {
                FakeGauge g;
                g.xml->SetStringValue(QStringLiteral("title"), QStringLiteral("Boiler °C"));
                g.xml->SetBooleanValue(QStringLiteral("SmoothZone"), smooth);
                g.xml->SetBooleanValue(QStringLiteral("drawValue"), true);
                g.xml->SetStringValue(QStringLiteral("valueSuffix"), QStringLiteral("°"));
                g.zone(0, 30, 0x3366FF, 60)->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("Cold"));
                g.zone(30, 70, 0x33CC33, 60)->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("Good"));
                // The node is kept because this zone takes two settings, a label and a label
                // colour.
                CXMLRef hot = g.zone(70, 100, 0xFF3333, 80);
                hot->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("Hot"));
                hot->SetColorValue(QStringLiteral("zoneLabelColor"), 0xFFFFFF);
                FakeSeries& flow = g.add(42.5, 0x202020, QStringLiteral("Flow"));
                flow.pointer = 5;
                FakeSeries& ret = g.add(67, 0xCC6600, QStringLiteral("Return"));
                ret.pointer = 2;
                ret.outline = true;
                const QImage img = GaugeMakers::makeGauge(g, type.kind, type.orientation, factor);
                ASSERT_FALSE(img.isNull()) << type.name;
                // Type, smoothness and factor are all in the name, so no picture overwrites
                // another: smooth at factor 2 ends in _smooth_x2.png.
                const QString name =
                    QStringLiteral("gauge_%1%2_x%3.png")
                        .arg(QString::fromLatin1(type.name), smooth ? QStringLiteral("_smooth") : QString())
                        .arg(factor);
                EXPECT_TRUE(img.save(QDir(folder).filePath(name))) << name.toStdString();
            }
        }
    }
}
