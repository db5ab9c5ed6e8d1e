// The bar-graph panel: filling it from a gauge's settings, the slider and
// text-box pairs that follow each other and report one change each, the
// value-label flags, and its controls at the size the gauge editor gives it.

#include "ui/gaugeeditor/AdvancedBarGraphControls.h"

#include "core/CXML.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// What the embedding window heard, in order.
struct Heard {
    // Signal name and value, for the height, width and gap signals. Flag reports go to a list of
    // their own, so the order between a number and a flag report is not kept.
    std::vector<std::pair<QString, qint64>> numbers;
    std::vector<std::tuple<bool, bool, QString>> flags;
    bool nothing() const { return numbers.empty() && flags.empty(); }
};

struct Listening {
    AdvancedBarGraphControls panel;
    Heard heard;
    // The connections are made once the panel is built, so `heard` covers what happens from then
    // on. The lambdas hold `this`, so the object has to stay where it was created.
    Listening()
    {
        QObject::connect(&panel, &AdvancedBarGraphControls::HeightChange,
                         [this](qint64 v) { heard.numbers.emplace_back("HeightChange", v); });
        QObject::connect(&panel, &AdvancedBarGraphControls::BarWidthChanged,
                         [this](qint64 v) { heard.numbers.emplace_back("BarWidthChanged", v); });
        QObject::connect(&panel, &AdvancedBarGraphControls::BarGapChanged,
                         [this](qint64 v) { heard.numbers.emplace_back("BarGapChanged", v); });
        QObject::connect(
            &panel, &AdvancedBarGraphControls::FlagsChanged,
            [this](bool draw, bool rotate, const QString& suffix) { heard.flags.emplace_back(draw, rotate, suffix); });
    }
};

// The state the panel shows, in one comparable row.
struct Shown {
    // Box text and slider value are kept apart because they may rightly differ: a height of 1000
    // shows as "1000" in the box while its slider stands at 400.
    QString heightBox;
    int heightSlider;
    QString widthBox;
    int widthSlider;
    QString gapBox;
    int gapSlider;
    bool drawValues;
    bool rotateValues;
    QString suffix;
    bool operator==(const Shown&) const = default;
};

// Lets the test library print a readable row when a comparison fails. The untouched panel prints
// as 250/250 30/30 20/20 0 0 ''.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.heightBox.toStdString() << "/" << s.heightSlider << " " << s.widthBox.toStdString() << "/"
               << s.widthSlider << " " << s.gapBox.toStdString() << "/" << s.gapSlider << " " << s.drawValues << " "
               << s.rotateValues << " '" << s.suffix.toStdString() << "'";
}

Shown shown(const AdvancedBarGraphControls& p)
{
    // The values are matched to the fields of Shown by position. Several neighbours share a type,
    // so swapping two of them would still compile and compare the wrong controls.
    return {p.HeightBox()->text(),
            p.HeightSlider()->value(),
            p.BarWidthBox()->text(),
            p.BarWidthSlider()->value(),
            p.BarGapBox()->text(),
            p.BarGapSlider()->value(),
            p.DrawValuesCheckbox()->isChecked(),
            p.RotateValueCheckbox()->isChecked(),
            p.SuffixText()->text()};
}

// Also the expected result for an empty document: a setting that is absent falls back to its value
// here, which is why cases that set one key repeat the other numbers.
const Shown kInitial{"250", 250, "30", 30, "20", 20, false, false, ""};

TEST(AdvancedBarGraphControls, ANewPanelShowsItsDesignValuesAndRaisesNothing)
{
    Listening l;
    EXPECT_EQ(shown(l.panel), kInitial);
    EXPECT_TRUE(l.heard.nothing());
    EXPECT_FALSE(l.panel.SettingUp());
    // These limits decide where a slider stops in the cases below: height 50 to 400, width 2 to
    // 100, gap 0 to 100. Changing one here means changing the expected rows too.
    EXPECT_EQ(l.panel.HeightSlider()->minimum(), 50);
    EXPECT_EQ(l.panel.HeightSlider()->maximum(), 400);
    EXPECT_EQ(l.panel.BarWidthSlider()->minimum(), 2);
    EXPECT_EQ(l.panel.BarWidthSlider()->maximum(), 100);
    EXPECT_EQ(l.panel.BarGapSlider()->minimum(), 0);
    EXPECT_EQ(l.panel.BarGapSlider()->maximum(), 100);
    for (QSlider* s : {l.panel.HeightSlider(), l.panel.BarWidthSlider(), l.panel.BarGapSlider()}) {
        // With tracking on, a Qt slider reports its value during a drag and not just on release,
        // so the box can follow the handle.
        EXPECT_TRUE(s->hasTracking()) << s->objectName().toStdString();
        EXPECT_EQ(s->pageStep(), 20);
        EXPECT_EQ(s->singleStep(), 1);
    }
}

// One stored document and the panel it should produce. The name becomes part of the test's name,
// so it must be unique and made of letters and digits without spaces.
struct SetupCase {
    const char* name;
    std::function<void(CXML&)> fill;
    Shown expected;
};

class AdvancedBarGraphSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(AdvancedBarGraphSetup, FillsEveryControlWithoutReporting)
{
    const SetupCase& c = GetParam();
    Listening l;
    // Something of an earlier gauge that the new one must replace.
    l.panel.SuffixText()->setText("old");
    l.panel.RotateValueCheckbox()->setChecked(true);
    // The two changes above imitate leftovers and may be reported like a user's own. They are
    // dropped here so that whatever is heard afterwards comes from setup().
    l.heard = {};
    CXML document;
    c.fill(document);
    // Counted before setup() so that a default written back for a missing key would show up as a
    // larger count.
    const qint64 keysBefore = document.GetKeyCount();
    l.panel.setup(document);
    EXPECT_EQ(shown(l.panel), c.expected);
    EXPECT_TRUE(l.heard.nothing());
    EXPECT_FALSE(l.panel.SettingUp());
    EXPECT_EQ(document.GetKeyCount(), keysBefore) << "setup only reads the document";
}

INSTANTIATE_TEST_SUITE_P(Documents, AdvancedBarGraphSetup,
                         ::testing::Values(SetupCase{"Empty", [](CXML&) {}, kInitial},
                                           SetupCase{"Stored",
                                                     [](CXML& d) {
                                                         d.SetIntegervalue("graphHeight", 300);
                                                         d.SetIntegervalue("BarWidth", 12);
                                                         // The document holds the gap as a fraction and the
                                                         // panel shows it as a percentage, so 0.35 becomes 35
                                                         // in both box and slider. Height and width are taken
                                                         // over unscaled.
                                                         d.SetDoubleValue("barGap", 0.35);
                                                         d.SetBooleanValue("drawValue", true);
                                                         // The test ticks this box before setup(), so a
                                                         // stored false has to clear it, not merely leave it
                                                         // alone.
                                                         d.SetBooleanValue("RotateValue", false);
                                                         d.SetStringValue("valueSuffix", "%");
                                                     },
                                                     {"300", 300, "12", 12, "35", 35, true, false, "%"}},
                                           // 0.29 x 100 falls just below 29 in double arithmetic: the nearest
                                           // whole percent, not one below
                                           SetupCase{"GapJustShortOfAPercent",
                                                     [](CXML& d) { d.SetDoubleValue("barGap", 0.29); },
                                                     {"250", 250, "30", 30, "29", 29, false, false, ""}},
                                           SetupCase{"GapFiftySeven",
                                                     [](CXML& d) { d.SetDoubleValue("barGap", 0.57); },
                                                     {"250", 250, "30", 30, "57", 57, false, false, ""}},
                                           SetupCase{"GapNone",
                                                     [](CXML& d) { d.SetDoubleValue("barGap", 0); },
                                                     {"250", 250, "30", 30, "0", 0, false, false, ""}},
                                           // beyond the sliders: the box shows the stored number, the slider
                                           // stops at its end
                                           SetupCase{"BeyondTheSliders",
                                                     [](CXML& d) {
                                                         // Both ends are covered here: 1000 is above the
                                                         // height limit of 400, 1 is below the width limit of
                                                         // 2, and 1.5 gives 150 percent, above the gap limit
                                                         // of 100.
                                                         d.SetIntegervalue("graphHeight", 1000);
                                                         d.SetIntegervalue("BarWidth", 1);
                                                         d.SetDoubleValue("barGap", 1.5);
                                                     },
                                                     {"1000", 400, "1", 2, "150", 100, false, false, ""}},
                                           SetupCase{"NegativeHeight",
                                                     [](CXML& d) { d.SetIntegervalue("graphHeight", -5); },
                                                     {"-5", 50, "30", 30, "20", 20, false, false, ""}},
                                           SetupCase{"FractionalHeightText",
                                                     [](CXML& d) { d.SetStringValue("graphHeight", "260.9"); },
                                                     {"260", 260, "30", 30, "20", 20, false, false, ""}},
                                           SetupCase{"RotateOnly",
                                                     [](CXML& d) {
                                                         // As text, "true" counts as set, but "yes" does not.
                                                         // The expected row therefore has rotation on and
                                                         // drawing off.
                                                         d.SetStringValue("RotateValue", "true");
                                                         d.SetStringValue("drawValue", "yes");
                                                     },
                                                     {"250", 250, "30", 30, "20", 20, false, true, ""}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One user change of one control: what the panel reports and what its
// partner then shows.
struct ChangeCase {
    const char* name;
    std::function<void(AdvancedBarGraphControls&)> change;
    // The signal the change should raise. A slider and its box share one, so the listener cannot
    // tell which of the two was used.
    const char* signal;
    // The number in the control that was changed, cut towards zero and not held to the slider's
    // range. Typing "500" as height reports 500 though the slider stops at 400, "-0.5" as gap
    // reports 0, and "tall" reports 0.
    qint64 reported;
    // A typed text stays as typed while the slider takes the nearest value it can hold: "260.9"
    // stands beside 260, and "-5" as gap stands beside 0.
    Shown after;
};

class AdvancedBarGraphChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AdvancedBarGraphChange, ReportsOnceAndBringsThePartnerAlong)
{
    const ChangeCase& c = GetParam();
    Listening l;
    // The change goes through setValue() or setText(), which raise the control's own Qt change
    // signal just as user input does.
    c.change(l.panel);
    // Moving the partner raises a change signal of its own, which must not be passed on. For a
    // typed height of 500 that would add a second report of 400, and the listener would end up
    // with the wrong number.
    ASSERT_EQ(l.heard.numbers.size(), 1u);
    EXPECT_EQ(l.heard.numbers[0].first, c.signal);
    EXPECT_EQ(l.heard.numbers[0].second, c.reported);
    EXPECT_TRUE(l.heard.flags.empty());
    // Compares the whole panel, so a change in one pair that disturbs another pair or the
    // value-label controls fails as well.
    EXPECT_EQ(shown(l.panel), c.after);
    // The setting-up state must be over by the time the change returns, or later changes could be
    // taken for part of it.
    EXPECT_FALSE(l.panel.SettingUp());
}

INSTANTIATE_TEST_SUITE_P(Pairs, AdvancedBarGraphChange,
                         ::testing::Values(ChangeCase{"HeightSlider",
                                                      [](auto& p) { p.HeightSlider()->setValue(300); },
                                                      "HeightChange",
                                                      300,
                                                      {"300", 300, "30", 30, "20", 20, false, false, ""}},
                                           ChangeCase{"HeightBox",
                                                      [](auto& p) { p.HeightBox()->setText("260"); },
                                                      "HeightChange",
                                                      260,
                                                      {"260", 260, "30", 30, "20", 20, false, false, ""}},
                                           ChangeCase{"HeightBoxFraction",
                                                      [](auto& p) { p.HeightBox()->setText("260.9"); },
                                                      "HeightChange",
                                                      260,
                                                      {"260.9", 260, "30", 30, "20", 20, false, false, ""}},
                                           ChangeCase{"HeightBoxBeyondTheSlider",
                                                      [](auto& p) { p.HeightBox()->setText("500"); },
                                                      "HeightChange",
                                                      500,
                                                      {"500", 400, "30", 30, "20", 20, false, false, ""}},
                                           ChangeCase{"HeightBoxBelowTheSlider",
                                                      [](auto& p) { p.HeightBox()->setText("10"); },
                                                      "HeightChange",
                                                      10,
                                                      {"10", 50, "30", 30, "20", 20, false, false, ""}},
                                           ChangeCase{"HeightBoxNoNumber",
                                                      [](auto& p) { p.HeightBox()->setText("tall"); },
                                                      "HeightChange",
                                                      0,
                                                      {"tall", 50, "30", 30, "20", 20, false, false, ""}},
                                           ChangeCase{"BarWidthSlider",
                                                      [](auto& p) { p.BarWidthSlider()->setValue(100); },
                                                      "BarWidthChanged",
                                                      100,
                                                      {"250", 250, "100", 100, "20", 20, false, false, ""}},
                                           ChangeCase{"BarWidthBox",
                                                      [](auto& p) { p.BarWidthBox()->setText("12"); },
                                                      "BarWidthChanged",
                                                      12,
                                                      {"250", 250, "12", 12, "20", 20, false, false, ""}},
                                           ChangeCase{"BarWidthBoxFraction",
                                                      [](auto& p) { p.BarWidthBox()->setText("30.99"); },
                                                      "BarWidthChanged",
                                                      30,
                                                      {"250", 250, "30.99", 30, "20", 20, false, false, ""}},
                                           ChangeCase{"BarGapSliderToNone",
                                                      [](auto& p) { p.BarGapSlider()->setValue(0); },
                                                      "BarGapChanged",
                                                      0,
                                                      {"250", 250, "30", 30, "0", 0, false, false, ""}},
                                           ChangeCase{"BarGapSliderToFull",
                                                      [](auto& p) { p.BarGapSlider()->setValue(100); },
                                                      "BarGapChanged",
                                                      100,
                                                      {"250", 250, "30", 30, "100", 100, false, false, ""}},
                                           ChangeCase{"BarGapBoxUnscaled",
                                                      [](auto& p) { p.BarGapBox()->setText("45"); },
                                                      "BarGapChanged",
                                                      45,
                                                      {"250", 250, "30", 30, "45", 45, false, false, ""}},
                                           ChangeCase{"BarGapBoxNegativeFraction",
                                                      [](auto& p) { p.BarGapBox()->setText("-0.5"); },
                                                      "BarGapChanged",
                                                      0,
                                                      {"250", 250, "30", 30, "-0.5", 0, false, false, ""}},
                                           ChangeCase{"BarGapBoxNegative",
                                                      [](auto& p) { p.BarGapBox()->setText("-5"); },
                                                      "BarGapChanged",
                                                      -5,
                                                      {"250", 250, "30", 30, "-5", 0, false, false, ""}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdvancedBarGraphControls, TypingKeyByKeyReportsEveryNumberOnTheWay)
{
    Listening l;
    l.panel.show();
    // Without this the digits would be added to the "250" already in the box. Clearing is a change
    // too, so what it reports is dropped on the next line.
    l.panel.HeightBox()->clear();
    l.heard = {};
    // Each key changes the text, so 2, 26 and 260 arrive in turn. The first two lie below the
    // slider's minimum of 50; if the slider wrote its 50 back into the box, the next digit would
    // land behind it.
    QTest::keyClicks(l.panel.HeightBox(), "260");
    const std::vector<std::pair<QString, qint64>> expected{
        {"HeightChange", 2}, {"HeightChange", 26}, {"HeightChange", 260}};
    EXPECT_EQ(l.heard.numbers, expected);
    EXPECT_EQ(l.panel.HeightBox()->text(), "260");
    EXPECT_EQ(l.panel.HeightSlider()->value(), 260);
}

TEST(AdvancedBarGraphControls, DraggingASliderReportsEveryStep)
{
    Listening l;
    l.panel.show();
    l.panel.BarGapSlider()->setFocus();
    // The gap starts at 20 and an arrow key moves it by the single step of 1, so three presses
    // give 21, 22 and 23.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(l.panel.BarGapSlider(), Qt::Key_Right);
    const std::vector<std::pair<QString, qint64>> expected{
        {"BarGapChanged", 21}, {"BarGapChanged", 22}, {"BarGapChanged", 23}};
    EXPECT_EQ(l.heard.numbers, expected);
    EXPECT_EQ(l.panel.BarGapBox()->text(), "23");
}

TEST(AdvancedBarGraphControls, ValueLabelsReportAllThreeTogether)
{
    Listening l;
    l.panel.show();
    QTest::mouseClick(l.panel.DrawValuesCheckbox(), Qt::LeftButton);
    ASSERT_EQ(l.heard.flags.size(), 1u);
    // A flags report carries the state of all three controls, not just the one that changed: draw,
    // rotate, suffix.
    EXPECT_EQ(l.heard.flags[0], std::make_tuple(true, false, QString()));
    QTest::mouseClick(l.panel.RotateValueCheckbox(), Qt::LeftButton);
    ASSERT_EQ(l.heard.flags.size(), 2u);
    // Draw is still true here although only the rotate box was clicked, so a listener can store
    // the three values without remembering earlier ones.
    EXPECT_EQ(l.heard.flags[1], std::make_tuple(true, true, QString()));

    // Two characters make two reports, which brings the total from 2 to 4. The degree sign counts
    // once, although it takes two bytes in UTF-8.
    QTest::keyClicks(l.panel.SuffixText(), "°F");
    ASSERT_EQ(l.heard.flags.size(), 4u);
    EXPECT_EQ(l.heard.flags[2], std::make_tuple(true, true, QString("°")));
    EXPECT_EQ(l.heard.flags[3], std::make_tuple(true, true, QString("°F")));
    // The first backspace leaves "°" and the second an empty suffix. The empty one is reported
    // like any other text, as entry 5.
    QTest::keyClick(l.panel.SuffixText(), Qt::Key_Backspace);
    QTest::keyClick(l.panel.SuffixText(), Qt::Key_Backspace);
    ASSERT_EQ(l.heard.flags.size(), 6u);
    EXPECT_EQ(l.heard.flags[5], std::make_tuple(true, true, QString()));
    EXPECT_TRUE(l.heard.numbers.empty());
}

TEST(AdvancedBarGraphControls, WithoutListenersThePairsStillFollowEachOther)
{
    AdvancedBarGraphControls panel;
    // Nothing is connected to the panel, so the box can follow only through the panel's own
    // handling and not through an answer from the window around it.
    panel.HeightSlider()->setValue(333);
    EXPECT_EQ(panel.HeightBox()->text(), "333");
    panel.BarGapBox()->setText("7");
    EXPECT_EQ(panel.BarGapSlider()->value(), 7);
    panel.DrawValuesCheckbox()->setChecked(true);
    // Called directly, with no change behind it. A Qt signal with no receiver simply does nothing,
    // so this must return normally.
    panel.sendFlags();
    EXPECT_FALSE(panel.SettingUp());
}

TEST(AdvancedBarGraphControls, FollowsItsAnchorsAtTheEditorsSize)
{
    AdvancedBarGraphControls panel;
    panel.resize(537, 176);
    // A hidden widget learns of its new size when it is shown, as the
    // editor's panel is when the bar type is chosen.
    panel.show();
    // The group box fills the panel completely, so the positions below also show how its contents
    // use the given width.
    EXPECT_EQ(panel.GroupBox1()->geometry(), QRect(0, 0, 537, 176));
    // The element type is spelled out because the list mixes sliders and labels, from which no
    // common pointer type would be deduced.
    for (QWidget* w :
         std::initializer_list<QWidget*>{panel.HeightSlider(), panel.BarWidthSlider(), panel.BarGapSlider(),
                                         panel.Label2(), panel.Label4(), panel.Label6()}) {
        // Sliders and the labels of their rows share one span: 211 + 306 = 517, which leaves 20 to
        // the panel's right edge at 537.
        EXPECT_EQ(w->x(), 211) << w->objectName().toStdString();
        EXPECT_EQ(w->width(), 306) << w->objectName().toStdString();
    }
    // The suffix box ends on the same line as the sliders, 468 + 49 = 517. Its label ends at 419 +
    // 37 = 456, 12 before the box begins.
    EXPECT_EQ(panel.SuffixText()->geometry(), QRect(468, 138, 49, 22));
    EXPECT_EQ(panel.Label7()->geometry(), QRect(419, 138, 37, 20));
    // The height box keeps its place on the left: 119 + 80 = 199, which is 12 before the slider at
    // 211. The check box below starts at the same 119.
    EXPECT_EQ(panel.HeightBox()->geometry(), QRect(119, 14, 80, 22));
    EXPECT_EQ(panel.DrawValuesCheckbox()->geometry(), QRect(119, 137, 155, 20));
}

TEST(AdvancedBarGraphControls, KeyboardFocusRunsSliderFirstOnlyInTheHeightRow)
{
    AdvancedBarGraphControls panel;
    panel.show();
    QApplication::setActiveWindow(&panel);
    panel.HeightSlider()->setFocus();
    // The starting control is entered first, so the eight steps that follow give nine names in
    // all.
    QStringList order{panel.focusWidget()->objectName()};
    for (int i = 0; i < 8; ++i) {
        // Follows the focus chain by hand, without sending Tab keys. Labels and other widgets that
        // do not take focus by Tab are in the chain too and are skipped, as are disabled ones. The
        // chain is a ring, so the inner loop ends as long as one widget qualifies.
        QWidget* next = panel.focusWidget()->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled())
            next = next->nextInFocusChain();
        // The next round starts from the panel's focus widget, so the focus has to move here for
        // the walk to get any further.
        next->setFocus();
        order << next->objectName();
    }
    // In the height row the slider comes before its box; in the width and gap rows the box comes
    // first.
    EXPECT_EQ(order, QStringList({"HeightSlider", "HeightBox", "BarWidthBox", "BarWidthSlider", "BarGapBox",
                                  "BarGapSlider", "DrawValuesCheckbox", "RotateValueCheckbox", "SuffixText"}));
}

TEST(AdvancedBarGraphControls, NotesLetClicksThroughToTheirSliders)
{
    AdvancedBarGraphControls panel;
    // The labels have the same left edge and width as the sliders. With this attribute Qt delivers
    // mouse events as if the label were not there, so a label lying over a slider does not block
    // it.
    for (QLabel* note : {panel.Label2(), panel.Label4(), panel.Label6()})
        EXPECT_TRUE(note->testAttribute(Qt::WA_TransparentForMouseEvents)) << note->objectName().toStdString();
}

TEST(AdvancedBarGraphControls, Screenshot)
{
    // An empty folder name means no picture is wanted, and the test is skipped before a panel is
    // built.
    const QString folder = testsupport::samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES names no folder";
    AdvancedBarGraphControls panel;
    panel.resize(537, 176);
    // Three settings are enough to make the picture differ from a fresh panel: the gap reads 35,
    // the draw box is ticked and the suffix is "%".
    CXML document;
    document.SetDoubleValue("barGap", 0.35);
    document.SetBooleanValue("drawValue", true);
    document.SetStringValue("valueSuffix", "%");
    panel.setup(document);
    panel.show();
    // Lets pending events, such as layout and painting after show(), run before the panel is
    // captured.
    QApplication::processEvents();
    panel.grab().save(QDir(folder).filePath("gauge_editor_bar_panel.png"));
}

}  // namespace
