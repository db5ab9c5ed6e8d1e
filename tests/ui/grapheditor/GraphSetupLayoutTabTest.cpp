// The graph editor's Layout page: each control's change reaching its key
// with its value, and the follow-up its kind has (rebuild and save at once,
// rebuild only, or rebuild and save once the user pauses typing); the title
// timer and the Graphs-menu entry; the time frame rows and the date picker;
// the font rows; and the enabling rules, which hold after loading whatever
// the values were, and while the window fills itself.

#include "GraphSetupPageTest.h"

#include "platform/DateValue.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingUpGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

using namespace grapheditortest;

// What follows a change once it is in the graph's settings.
enum class FollowUp {
    SaveNow,      // preview rebuilt and preferences written at once
    RebuildOnly,  // preview rebuilt; the file waits for a later save
    AfterPause,   // nothing yet; both when the title timer fires
};

// The text a date is stored as.
QString storedDate(const DateValue& date)
{
    CXML scratch;
    scratch.SetDate(QStringLiteral("d"), date);
    return scratch.GetStringValue(QStringLiteral("d"));
}

const DateValue kMarch4 = DateValue(2026, 3, 4, 10, 30, 0);

struct ControlCase {
    const char* control;
    std::function<void(GraphSetupWindow&)> act;
    QString key;
    QString value;
    FollowUp follow;
};

std::vector<ControlCase> controlCases()
{
    using W = GraphSetupWindow;
    return {
        {"NameField", [](W& w) { w.NameField()->setText("Kitchen"); }, "title", "Kitchen", FollowUp::AfterPause},
        {"YAxisUnitsField", [](W& w) { w.YAxisUnitsField()->setText("kW"); }, "suffix", "kW", FollowUp::AfterPause},
        {"YAxisUnitsField1", [](W& w) { w.YAxisUnitsField1()->setText(" °C "); }, "suffix2", " °C ",
         FollowUp::AfterPause},
        {"YAxisStartField", [](W& w) { w.YAxisStartField()->setText("12.5 kW"); }, "YAxisStart0", storedNumber(12.5),
         FollowUp::AfterPause},
        {"YAxisEndField", [](W& w) { w.YAxisEndField()->setText("kW"); }, "YAxisEnd0", storedNumber(0),
         FollowUp::AfterPause},
        {"YAxisStartField1", [](W& w) { w.YAxisStartField1()->setText("50"); }, "YAxisStart1", storedNumber(50),
         FollowUp::AfterPause},
        {"YAxisEndField1", [](W& w) { w.YAxisEndField1()->setText("-10"); }, "YAxisEnd1", storedNumber(-10),
         FollowUp::AfterPause},
        {"BinaryLabelsWidthField", [](W& w) { w.BinaryLabelsWidthField()->setText("80.9"); }, "binaryLabelSize", "80",
         FollowUp::AfterPause},
        {"AutoscaleCheckbox", [](W& w) { w.AutoscaleCheckbox()->click(); }, "Autoscale0", "False", FollowUp::SaveNow},
        {"AutoscaleSecondaryCheckbox", [](W& w) { w.AutoscaleSecondaryCheckbox()->click(); }, "Autoscale1", "False",
         FollowUp::SaveNow},
        {"AutosizeBinaryLabelsCheckbox", [](W& w) { w.AutosizeBinaryLabelsCheckbox()->click(); }, "autoBinaryLabelSize",
         "False", FollowUp::SaveNow},
        {"DrawLegendCheckbox", [](W& w) { w.DrawLegendCheckbox()->click(); }, "drawLegend", "False", FollowUp::SaveNow},
        {"DrawHorizLinesCheckbox", [](W& w) { w.DrawHorizLinesCheckbox()->click(); }, "DrawHorizLines", "False",
         FollowUp::SaveNow},
        {"DrawVertLinesCheckbox", [](W& w) { w.DrawVertLinesCheckbox()->click(); }, "DrawVertLines", "False",
         FollowUp::SaveNow},
        {"FontPopup", [](W& w) { w.FontPopup()->setCurrentText("Courier"); }, "font", "Courier", FollowUp::SaveNow},
        {"HeightPopup", [](W& w) { w.HeightPopup()->setCurrentIndex(0); }, "height", "tall", FollowUp::RebuildOnly},
        {"WidthPopup", [](W& w) { w.WidthPopup()->setCurrentIndex(3); }, "width", "compressed", FollowUp::RebuildOnly},
        {"TimeFramePopup", [](W& w) { w.TimeFramePopup()->setCurrentIndex(2); }, "ReportType", "LastHour",
         FollowUp::RebuildOnly},
        {"TimeFrameDate", [](W& w) { w.TimeFrameDate()->setDateTime(kMarch4.toQDateTime()); }, "ReportDate",
         storedDate(kMarch4), FollowUp::RebuildOnly},
    };
}

using GraphSetupLayoutTabTest = GraphSetupPageTest;

TEST_F(GraphSetupLayoutTabTest, EachControlWritesItsKeyAndFollowsTheSaveRuleOfItsKind)
{
    GraphSetupWindow& w = open();
    for (const ControlCase& c : controlCases()) {
        SCOPED_TRACE(c.control);
        settle();
        c.act(w);
        EXPECT_EQ(settings().GetStringValue(c.key), c.value);
        switch (c.follow) {
        case FollowUp::SaveNow:
            EXPECT_TRUE(rebuilt());
            ASSERT_TRUE(saved());
            EXPECT_EQ(savedSettings()->GetStringValue(c.key), c.value);
            break;
        case FollowUp::RebuildOnly:
            EXPECT_TRUE(rebuilt());
            EXPECT_FALSE(saved());
            EXPECT_FALSE(w.TitleUpdateTimer()->armed());
            break;
        case FollowUp::AfterPause:
            EXPECT_FALSE(rebuilt());
            EXPECT_FALSE(saved());
            ASSERT_TRUE(w.TitleUpdateTimer()->armed());
            w.TitleUpdateTimer()->flush();
            EXPECT_TRUE(rebuilt());
            ASSERT_TRUE(saved());
            EXPECT_EQ(savedSettings()->GetStringValue(c.key), c.value);
            break;
        }
    }
}

TEST_F(GraphSetupLayoutTabTest, WhileTheWindowFillsItselfNothingIsWrittenButEnablingFollows)
{
    GraphSetupWindow& w = open();
    const QByteArray before = settings().SaveToString();
    {
        ui::SettingUpGuard settingUp(w.settingUpFlag());
        for (const ControlCase& c : controlCases())
            c.act(w);
        w.TimeFramePopup()->setCurrentIndex(1);
        EXPECT_TRUE(w.TimeFrameDate()->isEnabled());
        // The autoscale boxes went off: their ranges may be typed.
        EXPECT_TRUE(w.YAxisStartField()->isEnabled());
        EXPECT_TRUE(w.YAxisEndLabel1()->isEnabled());
        EXPECT_TRUE(w.BinaryLabelsWidthField()->isEnabled());
    }
    EXPECT_EQ(settings().SaveToString(), before);
    EXPECT_FALSE(w.TitleUpdateTimer()->armed());
    EXPECT_FALSE(rebuilt());
    EXPECT_FALSE(saved());
}

TEST_F(GraphSetupLayoutTabTest, TheMenuEntryPreviewAndFileFollowTheTitleOnceTheUserPauses)
{
    GraphSetupWindow& w = open();
    w.activateWindow();
    w.NameField()->setFocus();

    QTest::keyClicks(w.NameField(), QStringLiteral("Kitchen"));
    // Every keystroke is in the settings at once; the rest waits.
    EXPECT_EQ(settings().GetStringValue(kTitle), QStringLiteral("Kitchen"));
    EXPECT_EQ(menuEntryText(), QStringLiteral("Temps"));
    EXPECT_FALSE(rebuilt());
    EXPECT_FALSE(saved());
    ASSERT_TRUE(waitUntil([&] { return saved(); }, 3000));
    EXPECT_EQ(menuEntryText(), QStringLiteral("Temps (Kitchen)"));
    EXPECT_TRUE(rebuilt());
    EXPECT_EQ(savedSettings()->GetStringValue(kTitle), QStringLiteral("Kitchen"));

    // A title that is the name in other letters, or none, shows the name
    // alone; the emptied title stays stored as an empty text.
    const struct {
        const char* title;
        const char* entry;
    } cases[] = {{"temps", "Temps"}, {"(Attic) ", "Temps ((Attic) )"}, {"", "Temps"}};
    for (const auto& c : cases) {
        w.NameField()->setText(QString::fromUtf8(c.title));
        w.TitleUpdateTimer()->flush();
        EXPECT_EQ(menuEntryText(), QString::fromUtf8(c.entry)) << c.title;
    }
    EXPECT_TRUE(settings().ObjectExists(kTitle));

    // An axis units field refreshes the entry too: the timer reads the
    // stored title, whichever field armed it.
    settings().SetStringValue(kTitle, QStringLiteral("Hall"));
    w.YAxisUnitsField()->setText(QStringLiteral("W"));
    w.TitleUpdateTimer()->flush();
    EXPECT_EQ(menuEntryText(), QStringLiteral("Temps (Hall)"));
}

TEST_F(GraphSetupLayoutTabTest, TimeFrameRowsSetTypeDayAndPicker)
{
    GraphSetupWindow& w = open();
    const QDateTime shown = DateValue(2026, 5, 6, 8, 0, 0).toQDateTime();
    w.TimeFrameDate()->setDateTime(shown);
    settings().removeObject(kReportDate);

    const struct {
        int row;
        const char* type;
        bool hasDay;
        bool pickerEnabled;
    } steps[] = {
        {2, "LastHour", false, false},
        // Back to a fixed day: the day the picker still shows.
        {1, "24", true, true},
        {0, "24", false, false},
        {1, "24", true, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.row);
        settle();
        w.TimeFramePopup()->setCurrentIndex(s.row);
        EXPECT_EQ(settings().GetStringValue(kReportType), QString::fromLatin1(s.type));
        EXPECT_EQ(settings().ObjectExists(kReportDate), s.hasDay);
        if (s.hasDay) {
            EXPECT_EQ(settings().getDate(kReportDate)->toQDateTime(), shown);
        }
        EXPECT_EQ(w.TimeFrameDate()->isEnabled(), s.pickerEnabled);
        // The picker keeps its day when a rolling row removes it.
        EXPECT_EQ(w.TimeFrameDate()->dateTime(), shown);
        EXPECT_TRUE(rebuilt());
        EXPECT_FALSE(saved());
    }

    // A day set in the picker never writes the report type.
    w.TimeFramePopup()->setCurrentIndex(2);
    w.TimeFrameDate()->setDateTime(kMarch4.toQDateTime());
    EXPECT_EQ(settings().GetStringValue(kReportType), kLastHour);
    EXPECT_EQ(settings().GetStringValue(kReportDate), storedDate(kMarch4));
}

TEST_F(GraphSetupLayoutTabTest, DefaultFontRemovesTheGraphsOwnFont)
{
    GraphSetupWindow& w = open();
    const QStringList rows = [&] {
        QStringList texts;
        for (int i = 0; i < w.FontPopup()->count(); ++i)
            texts << w.FontPopup()->itemText(i);
        return texts;
    }();
    // "Default", a separator, the installed fonts in the order listed.
    EXPECT_EQ(rows, (QStringList{"Default", "", "Helvetica", "Courier", "Times"}));

    w.FontPopup()->setCurrentText(QStringLiteral("Times"));
    EXPECT_EQ(settings().GetStringValue(kFont), QStringLiteral("Times"));
    settle();
    w.FontPopup()->setCurrentIndex(0);
    EXPECT_FALSE(settings().ObjectExists(kFont));
    EXPECT_TRUE(rebuilt());
    ASSERT_TRUE(saved());
    EXPECT_FALSE(savedSettings()->ObjectExists(kFont));
}

// What a loaded graph shows, and which controls its values enable. The
// design rows are row 0 of the time frame with the picker enabled, "Short",
// "Long" and the boxes on: a loaded value equal to the design value raises
// no change signal, yet its rules must hold.
TEST_F(GraphSetupLayoutTabTest, LoadingShowsTheValuesAndAppliesTheirEnablingRules)
{
    struct Case {
        const char* what;
        std::function<void(CXML&)> store;
        int timeFrameRow;
        bool pickerEnabled;
        int heightRow;
        int widthRow;
        const char* font;
        bool primaryRangeEnabled;
        bool secondaryRangeEnabled;
        bool widthFieldEnabled;
        const char* title = "";
    };
    const Case cases[] = {
        {"nothing stored", [](CXML&) {}, 0, false, 1, 1, "Default", false, false, false},
        {"a fixed day, tall, compressed",
         [](CXML& x) {
             x.SetDate(kReportDate, kMarch4);
             x.SetStringValue(kHeight, "TALL");
             x.SetStringValue(kWidth, "Compressed");
         },
         1, true, 0, 3, "Default", false, false, false},
        {"last hour with a day, unknown width",
         [](CXML& x) {
             x.SetStringValue(kReportType, "lasthour");
             x.SetDate(kReportDate, kMarch4);
             x.SetStringValue(kWidth, "huge");
         },
         2, false, 1, 1, "Default", false, false, false},
        {"a report type of no row", [](CXML& x) { x.SetStringValue(kReportType, "historical"); }, 0, false, 1, 1,
         "Default", false, false, false},
        {"fixed ranges and label width",
         [](CXML& x) {
             x.SetBooleanValue("Autoscale0", false);
             x.SetBooleanValue("autoBinaryLabelSize", false);
         },
         0, false, 1, 1, "Default", true, false, true},
        {"secondary range", [](CXML& x) { x.SetBooleanValue("Autoscale1", false); }, 0, false, 1, 1, "Default", false,
         true, false},
        {"a font in other letters and a title",
         [](CXML& x) {
             x.SetStringValue(kFont, "courier");
             x.SetStringValue(kTitle, " Kitchen (east)");
         },
         0, false, 1, 1, "Courier", false, false, false, " Kitchen (east)"},
        {"a font not installed", [](CXML& x) { x.SetStringValue(kFont, "Zapfino"); }, 0, false, 1, 1, "Default", false,
         false, false},
        {"an empty font", [](CXML& x) { x.SetStringValue(kFont, ""); }, 0, false, 1, 1, "Default", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph = addGraph(QString::fromLatin1(c.what), 2000 + (&c - cases));
        c.store(settings());
        const QByteArray stored = settings().SaveToString();
        GraphSetupWindow& w = open();
        EXPECT_EQ(w.NameField()->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(w.TimeFramePopup()->currentIndex(), c.timeFrameRow);
        EXPECT_EQ(w.TimeFrameDate()->isEnabled(), c.pickerEnabled);
        // A stored day shows only for the fixed-day row; otherwise today.
        EXPECT_EQ(w.TimeFrameDate()->date(), c.timeFrameRow == 1 ? kMarch4.toQDateTime().date() : QDate::currentDate());
        EXPECT_EQ(w.HeightPopup()->currentIndex(), c.heightRow);
        EXPECT_EQ(w.WidthPopup()->currentIndex(), c.widthRow);
        EXPECT_EQ(w.FontPopup()->currentText(), QString::fromLatin1(c.font));
        for (QWidget* control : {static_cast<QWidget*>(w.YAxisStartLabel()), static_cast<QWidget*>(w.YAxisEndLabel()),
                                 static_cast<QWidget*>(w.YAxisStartField()), static_cast<QWidget*>(w.YAxisEndField())})
            EXPECT_EQ(control->isEnabled(), c.primaryRangeEnabled) << control->objectName().toStdString();
        for (QWidget* control :
             {static_cast<QWidget*>(w.YAxisStartLabel1()), static_cast<QWidget*>(w.YAxisEndLabel1()),
              static_cast<QWidget*>(w.YAxisStartField1()), static_cast<QWidget*>(w.YAxisEndField1())})
            EXPECT_EQ(control->isEnabled(), c.secondaryRangeEnabled) << control->objectName().toStdString();
        EXPECT_EQ(w.BinaryLabelsWidthField()->isEnabled(), c.widthFieldEnabled);
        // The label beside the width keeps its layout state.
        EXPECT_FALSE(w.YAxisStartLabel2()->isEnabled());
        // Loading writes nothing back, an unmatched font included.
        EXPECT_EQ(settings().SaveToString(), stored);
        EXPECT_FALSE(w.TitleUpdateTimer()->armed());
    }
}

// A new graph: the rules of the rows it shows hold too (the picker beside
// "Rolling 24 Hours" is off), and nothing of these rows is stored.
TEST_F(GraphSetupLayoutTabTest, ANewGraphShowsTheDesignRowsWithTheirRules)
{
    editor = new GraphSetupWindow(services.services, graphModel.state, bar);
    prompts.answerName(QStringLiteral("Porch"));
    // Closed with the other editors when the test ends.
    ASSERT_TRUE(editor->SetupForNew(graphModel));
    GraphSetupWindow& w = *editor;
    ASSERT_TRUE(w.MyGraph());
    const CXML& created = *w.MyGraph()->MyXML;
    EXPECT_EQ(w.NameField()->text(), QStringLiteral("Porch"));
    EXPECT_EQ(w.TimeFramePopup()->currentIndex(), 0);
    EXPECT_FALSE(w.TimeFrameDate()->isEnabled());
    EXPECT_EQ(w.HeightPopup()->currentText(), QStringLiteral("Short"));
    EXPECT_EQ(w.WidthPopup()->currentText(), QStringLiteral("Long"));
    EXPECT_EQ(w.FontPopup()->currentText(), QStringLiteral("Default"));
    EXPECT_TRUE(w.DrawHorizLinesCheckbox()->isChecked());
    EXPECT_TRUE(w.DrawVertLinesCheckbox()->isChecked());
    EXPECT_EQ(w.ZoneListbox()->rowCount(), 0);
    for (const QString& key : {kTitle, kReportType, kReportDate, kHeight, kWidth, kFont, kSuffix, kSuffix2,
                               QStringLiteral("DrawHorizLines"), QStringLiteral("DrawVertLines")})
        EXPECT_FALSE(created.ObjectExists(key)) << key.toStdString();
    EXPECT_FALSE(w.TitleUpdateTimer()->armed());
}

}  // namespace
