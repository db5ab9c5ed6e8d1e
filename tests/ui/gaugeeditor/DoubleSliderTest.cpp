// The double-valued slider: its range, the mapping between grid positions
// and values, and the change signal for code's writes.

#include "tests/support/ParamName.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct RangeCase {
    double minimum;
    double maximum;
    int positions;
};

class DoubleSliderRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DoubleSliderRange, HoldsTheWholeStepsOfTheRange)
{
    const RangeCase c = GetParam();
    cDoubleSlider slider;
    slider.setDoubleMinimum(c.minimum);
    slider.setDoubleMaximum(c.maximum);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), c.positions);
    EXPECT_EQ(cDoubleSlider::positionsIn(c.minimum, c.maximum), c.positions);
}

INSTANTIATE_TEST_SUITE_P(Ranges, DoubleSliderRange,
                         ::testing::Values(RangeCase{-2, 2, 200}, RangeCase{0, 4, 200}, RangeCase{-1, 2, 150},
                                           RangeCase{0, 0, 0},
                                           // 50 x 1.14 falls just below 57 in double arithmetic
                                           RangeCase{0, 1.14, 57}, RangeCase{-0.58, 0, 29},
                                           // not a whole number of steps: the steps that fit inside
                                           RangeCase{0, 0.03, 1}, RangeCase{0, 0.019, 0}),
                         [](const auto& info) {
                             return testsupport::ParamName({testsupport::ParamWord(info.param.minimum), "to",
                                                            testsupport::ParamWord(info.param.maximum)});
                         });

// A value written to the slider lands on the grid position its quotient by
// the step gives, cut toward zero (a quotient within a hair of a whole number
// counts as it), and reads back as that position's value.
struct MappingCase {
    const char* name;
    double minimum;
    double maximum;
    double written;
    int position;
    double reads;
    // The grid position worked out, where it lies beyond the slider's range
    // (the slider holds `position`, its nearer end).
    std::optional<qint64> beyond = std::nullopt;
};

class DoubleSliderMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(DoubleSliderMapping, WritesThePositionCutTowardZeroAndReadsItsValue)
{
    const MappingCase c = GetParam();
    cDoubleSlider slider;
    slider.setDoubleMinimum(c.minimum);
    slider.setDoubleMaximum(c.maximum);
    slider.setDoubleValue(c.written);
    EXPECT_EQ(slider.value(), c.position);
    EXPECT_NEAR(slider.doubleValue(), c.reads, 1e-12);
    EXPECT_EQ(cDoubleSlider::positionFor(c.written, c.minimum), c.beyond.value_or(c.position));
}

INSTANTIATE_TEST_SUITE_P(
    EndsAndMidpoints, DoubleSliderMapping,
    ::testing::Values(
        // the offsets' range -2 .. 2
        MappingCase{"OffsetBottom", -2, 2, -2, 0, -2}, MappingCase{"OffsetMiddle", -2, 2, 0, 100, 0},
        MappingCase{"OffsetTop", -2, 2, 2, 200, 2}, MappingCase{"OffsetLowerMiddle", -2, 2, -1, 50, -1},
        MappingCase{"OffsetUpperMiddle", -2, 2, 1, 150, 1}, MappingCase{"DefaultStart", -2, 2, -0.2, 90, -0.2},
        // on the grid, but the quotient falls just short of a whole number
        MappingCase{"QuotientJustShort", -2, 2, -1.8, 10, -1.8},
        MappingCase{"QuotientJustShortNearMiddle", -2, 2, -0.14, 93, -0.14},
        MappingCase{"OneStepAboveBottom", -2, 2, -1.98, 1, -1.98},
        MappingCase{"OneStepBelowTop", -2, 2, 1.98, 199, 1.98},
        // off the grid: the step on the minimum's side, however near the
        // next one
        MappingCase{"BetweenStepsLow", -2, 2, -0.195, 90, -0.2},
        MappingCase{"HalfwayAboveDefaultStart", -2, 2, -0.19, 90, -0.2},
        MappingCase{"HalfwayBelowMiddle", -2, 2, -0.15, 92, -0.16},
        MappingCase{"JustBelowAStep", -2, 2, -0.161, 91, -0.18}, MappingCase{"HalfwayBelowTop", -2, 2, 1.99, 199, 1.98},
        // the width's range 0 .. 4
        MappingCase{"WidthBottom", 0, 4, 0, 0, 0}, MappingCase{"WidthDefault", 0, 4, 1, 50, 1},
        MappingCase{"WidthMiddle", 0, 4, 2, 100, 2}, MappingCase{"WidthTop", 0, 4, 4, 200, 4},
        MappingCase{"WidthJustShort", 0, 4, 0.58, 29, 0.58}, MappingCase{"WidthNearTop", 0, 4, 3.98, 199, 3.98},
        MappingCase{"WidthHalfwayAboveFirstStep", 0, 4, 0.03, 1, 0.02},
        // beyond the range the slider holds the position at its nearer end;
        // below it the quotient is cut toward zero too, not downward
        MappingCase{"JustBelowRange", -2, 2, -2.01, 0, -2},
        MappingCase{"BelowRangeByOneAndAHalfSteps", -2, 2, -2.03, 0, -2, -1},
        MappingCase{"BelowRange", -2, 2, -3, 0, -2, -50}, MappingCase{"AboveRange", -2, 2, 2.5, 200, 2, 225}),
    [](const auto& info) { return std::string(info.param.name); });

// The editor shows a pointer value with two decimals and writes back what it
// shows: every position of the range survives that round trip.
TEST(DoubleSlider, EveryPositionSurvivesItsTwoDecimalText)
{
    for (const auto& [minimum, maximum] : {std::pair{-2.0, 2.0}, std::pair{0.0, 4.0}}) {
        cDoubleSlider slider;
        slider.setDoubleMinimum(minimum);
        slider.setDoubleMaximum(maximum);
        for (int position = slider.minimum(); position <= slider.maximum(); ++position) {
            slider.setValue(position);
            const double shown = QString::number(slider.doubleValue(), 'f', 2).toDouble();
            slider.setDoubleValue(shown);
            ASSERT_EQ(slider.value(), position) << "range " << minimum << ".." << maximum << ", shown " << shown;
        }
    }
}

TEST(DoubleSlider, ChangingTheMinimumKeepsThePositionAndShiftsTheValue)
{
    cDoubleSlider slider;
    slider.setDoubleMinimum(-2);
    slider.setDoubleMaximum(2);
    slider.setValue(100);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0);
    slider.setDoubleMinimum(-1);
    EXPECT_EQ(slider.maximum(), 150);
    EXPECT_EQ(slider.value(), 100);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1);
}

// As the editor's layout makes it: the three published doubles set to 0 by
// name, then the integer value and range.
TEST(DoubleSlider, LayoutSettingsGoThroughTheSetters)
{
    cDoubleSlider slider;
    EXPECT_TRUE(slider.setProperty("doubleMaximum", 0.0));
    EXPECT_TRUE(slider.setProperty("doubleMinimum", -2.0));
    EXPECT_EQ(slider.maximum(), 100) << "a published minimum runs setup";
    slider.setProperty("doubleMinimum", 0.0);
    slider.setProperty("doubleValue", 0.0);
    slider.setValue(0);
    slider.setRange(0, 100);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 100);
    EXPECT_EQ(slider.doubleMinimum(), 0);
    EXPECT_EQ(slider.doubleMaximum(), 0);
    slider.setValue(30);
    EXPECT_DOUBLE_EQ(slider.property("doubleValue").toDouble(), 0.6);
}

TEST(DoubleSlider, CodeWritesRaiseTheChangeSignalWithTheNewValue)
{
    cDoubleSlider slider;
    slider.setDoubleMinimum(-2);
    slider.setDoubleMaximum(2);
    std::vector<double> heard;
    QObject::connect(&slider, &QSlider::valueChanged, [&] { heard.push_back(slider.doubleValue()); });
    slider.setDoubleValue(-0.2);
    slider.setDoubleValue(1);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0], -0.2, 1e-12);
    EXPECT_NEAR(heard[1], 1, 1e-12);
}

TEST(DoubleSlider, IsAPlainHorizontalSliderThatReportsWhileDragged)
{
    cDoubleSlider slider;
    EXPECT_EQ(slider.orientation(), Qt::Horizontal);
    EXPECT_TRUE(slider.hasTracking());
    EXPECT_EQ(slider.tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(slider.singleStep(), 1);
    EXPECT_EQ(slider.pageStep(), 20);
}

}  // namespace
