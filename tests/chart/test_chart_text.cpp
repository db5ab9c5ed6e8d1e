// Label formats, number texts and font names.

#include "chart/ChartFont.h"
#include "chart/ChartText.h"
#include "chart/ChartTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace chart;

TEST(ChartText, LabelFormats)
{
    const double t1305 = chartTime(2024, 3, 1, 13, 5, 0);
    const double t0007 = chartTime(2024, 3, 1, 0, 7, 0);
    struct Case {
        const char* format;
        double value;
        const char* am;
        const char* pm;
        const char* expected;
    };
    const Case cases[] = {
        {"{value|h:nna}", t1305, "am", "pm", "1:05pm"},
        {"{value|h:nna}", t0007, "am", "pm", "12:07am"},
        {"{value|h:nna}", t1305, "AM", "PM", "1:05PM"},
        {"{value|hh:nn}", t0007, "am", "pm", "12:07"},
        {"{value|HH:nn:ss}", t1305, "am", "pm", "13:05:00"},
        {"{value|yyyy-mm-dd}", t1305, "am", "pm", "2024-03-01"},
        {"{value|mmm d}", t1305, "am", "pm", "Mar 1"},
        {"{value}", 5, "am", "pm", "5"},
        {"{value}", -15, "am", "pm", "-15"},
        {"{value}", 2.5, "am", "pm", "2.5"},
        {"{value|2}", 3.14159, "am", "pm", "3.14"},
        {"{value|0,.}", 1234567, "am", "pm", "1,234,567"},
        {"{value|1,.} W", 1234.56, "am", "pm", "1,234.6 W"},
        // From 1e15 on a pattern's label is written with an exponent, as
        // an unformatted one is, not with up to 300 whole digits.
        {"{value|2}", -1e308, "am", "pm", "-1e+308"},
        {"{value|0} W", 1e20, "am", "pm", "1e+20 W"},
        {"{value|0,.}", 999999999999999, "am", "pm", "999,999,999,999,999"},
        {"", 42, "am", "pm", ""},
        {"<*size=18*>{value}<*/size*>", 70, "am", "pm", "<*size=18*>70<*/size*>"},
        {"{value}", kNoValue, "am", "pm", ""},
        {"{value|h:nna}", std::nan(""), "am", "pm", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ChartText::formatLabel(k.format, k.value, k.am, k.pm), QString(k.expected)) << k.format;
}

TEST(ChartText, ChartTimeIsSecondsFromYearOne)
{
    // 1904-01-01 in chart time is the store's offset.
    EXPECT_EQ(chartTime(1904, 1, 1), kChartTimeOffset1904);
    EXPECT_EQ(chartTime(2024, 3, 1, 1, 2, 3) - chartTime(2024, 3, 1), 3723);
    // Months beyond the year roll over.
    EXPECT_EQ(chartTime(2023, 13, 1), chartTime(2024, 1, 1));
    EXPECT_EQ(chartTime(2024, 0, 1), chartTime(2023, 12, 1));
}

TEST(ChartText, FontNamesResolveToInstalledFamilies)
{
    struct Case {
        const char* name;
        int index;
        const char* family;
        int face;
    };
    const Case cases[] = {
        {"Helvetica", 0, "Nimbus Sans", 0},
        {"Helvetica|1", 0, "Nimbus Sans", 1},
        {"Helvetica|3", 0, "Nimbus Sans", 3},
        {"Helvetica.dfont", 0, "Nimbus Sans", 0},
        {"Helvetica.dfont|1", 0, "Nimbus Sans", 1},
        {"HelveticaNeue.dfont", 0, "Nimbus Sans", 0},
        {"Verdana|0", 2, "DejaVu Sans", 0},  // the name's face wins
        {"Verdana", 2, "DejaVu Sans", 2},    // else the index
        {"", 0, "Nimbus Sans", 0},
        {"|3", 0, "Nimbus Sans", 3},
        {"Helvetica|9", 0, "Nimbus Sans", 0},
    };
    for (const Case& k : cases) {
        const ChartFont::Spec s = ChartFont::parse(k.name, k.index);
        EXPECT_EQ(s.family, QString(k.family)) << k.name;
        EXPECT_EQ(s.face, k.face) << k.name;
    }
    const QFont bold = ChartFont::make(ChartFont::parse("Helvetica|1"), 12);
    EXPECT_TRUE(bold.bold());
    EXPECT_FALSE(bold.italic());
    EXPECT_EQ(bold.pixelSize(), 12);
}

TEST(ChartText, ColourConventions)
{
    EXPECT_EQ(toQColor(0x123456), QColor(0x12, 0x34, 0x56, 255));
    EXPECT_EQ(toQColor(int(0x80FF0000u)).alpha(), 127);
    EXPECT_TRUE(isInvisible(Color::Transparent));
    EXPECT_TRUE(isInvisible(int(0xFF123456u)));
    EXPECT_FALSE(isInvisible(Color::TextColor));
    EXPECT_EQ(toQColor(Color::Background), QColor(Qt::white));
    EXPECT_EQ(toQColor(Color::TextColor), QColor(Qt::black));
    EXPECT_EQ(toQColor(-1, 0x00FF00), QColor(0, 255, 0));
    // The legend's faint shade: transparent less 0x22000000.
    EXPECT_EQ(toQColor(int(0xFF000000u - 0x22000000u)).alpha(), 0x22);
    // Only three palette references exist; other values with transparency
    // 0xFF are invisible, not palette black. Data colours (series, zones,
    // marks) are invisible at 0xFF whatever the rest says.
    struct Case {
        quint32 colour;
        bool invisible;
        bool invisibleData;
    };
    const Case cases[] = {
        {0xFFFF0000u, false, true},   // palette background / red at 0%
        {0xFFFF0002u, false, true},   // palette text
        {0xFFFFFF00u, true, true},    // yellow at 0%
        {0xFFFF8800u, true, true},    // orange at 0%
        {0xFF000000u, true, true},    // transparent
        {0x00FF0000u, false, false},  // opaque red
        {0xFFFFFFFFu, false, false},  // -1, the default
    };
    for (const Case& k : cases) {
        EXPECT_EQ(isInvisible(int(k.colour)), k.invisible) << std::hex << k.colour;
        EXPECT_EQ(isInvisibleData(int(k.colour)), k.invisibleData) << std::hex << k.colour;
    }
    EXPECT_FALSE(isInvisibleData(int(quint32(Color::SilverBase) | 90u)));
}

// Numbers in image maps and labels: ten significant digits, no trailing
// zeros, and a value lying exactly half way rounded away from zero (a date
// on a half second keeps the rounding it always had).
TEST(ChartText, PlainNumbers)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {5, "5"},
        {-15, "-15"},
        {2.5, "2.5"},
        {-0.375, "-0.375"},
        {21.37, "21.37"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.3333333333"},
        {123456789012.0, "123456789012"},
        {63840000000.5, "63840000001"},
        {-63840000000.5, "-63840000001"},
        {63840000001.5, "63840000002"},
        {12345678.125, "12345678.13"},
        {999999999.95, "1000000000"},
        {9.99999999995, "10"},
        {1e-6, "0.000001"},
        {1.23e-7, "1.23e-07"},
        {1e15, "1e+15"},
        {kNoValue, ""},
        {std::nan(""), ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(ChartText::plainNumber(k.value).toStdString(), k.expected);
        QString appended = QStringLiteral("x=");
        ChartText::appendPlainNumber(appended, k.value);
        EXPECT_EQ(appended.toStdString(), std::string("x=") + k.expected);
    }
    // Across magnitudes and binary fractions (where exact halves lie): the
    // number rounded to its ten significant digits as Qt rounds, trailing
    // zeros dropped.
    for (int exponent = -19; exponent <= 48; ++exponent) {
        for (std::int64_t mantissa : {1LL, 3LL, 5LL, 123456789LL, 987654321987LL, 4503599627370497LL}) {
            for (double sign : {1.0, -1.0}) {
                const double v = sign * std::ldexp(double(mantissa), exponent);
                if (!(std::fabs(v) >= 1e-6 && std::fabs(v) < 1e15))
                    continue;
                QString expected = QString::number(v, 'f', std::max(0, 9 - int(std::floor(std::log10(std::fabs(v))))));
                if (expected.contains('.')) {
                    while (expected.endsWith('0'))
                        expected.chop(1);
                    if (expected.endsWith('.'))
                        expected.chop(1);
                }
                EXPECT_EQ(ChartText::plainNumber(v), expected) << v;
            }
        }
    }
}
