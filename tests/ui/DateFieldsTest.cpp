// Every date and time field of the program, typed into as a person does:
// a click into the field (or Ctrl+A after it, or a click on the day alone),
// the text typed key by key, then Return or Tab out of the field. Each case
// ends in what the field feeds: the range a unit window's query lists, the
// day a graph editor's fixed-day graph shows.

#include "tests/ui/grapheditor/GraphEditorTestSupport.h"

#include "platform/DateValue.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/FocusChain.h"
#include "ui/common/ListBox.h"
#include "ui/unitwindow/QueryListWindow.h"
#include "ui/unitwindow/UnitWindow.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace grapheditortest {
namespace {

constexpr double kDateFieldsUnit = 7101;

// Year comes last so that it can default to 2026; the cases that cross into January pass it, as in
// at(1, 3, 9, 7, 50, 2027) for 3 January 2027, 09:07:50.
QDateTime at(int month, int day, int hour, int minute, int second, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The unit's records: its first and last give the query fields their
// seconds, the others lie on and just past the minutes typed.
const std::vector<QDateTime>& unitRecords()
{
    // Keep these in ascending order: the test takes front() and back() as the query's first and
    // last moments. The pairs half a minute apart show whether seconds were dropped: an end of
    // 12-27 23:59:00 lists five records, while one that kept the 37 seconds of the last record
    // would also list 23:59:30.
    static const std::vector<QDateTime> records{
        at(12, 20, 8, 15, 12), at(12, 27, 8, 15, 0),   at(12, 27, 10, 30, 0),  at(12, 27, 10, 30, 30),
        at(12, 27, 23, 59, 0), at(12, 27, 23, 59, 30), at(12, 28, 23, 59, 37),
    };
    return records;
}
// The day a fixed-day graph shows before the typing, with a time of day
// that its field does not show.
const QDateTime kGraphDay = at(12, 28, 14, 25, 9);

enum class Field { QueryStart, QueryEnd, GraphDay };
// How the person gets into the field.
enum class Entry { Click, ClickAndSelectAll, ClickOnTheDay };
// What is typed: the moment as the field shows it; with the seconds (or,
// for a date alone, the time) it does not show; the day's digits alone.
enum class Typed { AsShown, WithHiddenParts, DayDigits };
enum class Leave { Return, TabOut };

// The table below fills this by position, so the order of the members matters.
struct DateFieldCase {
    const char* tag;
    Field field;
    Entry entry;
    Typed typed;
    QDateTime moment;
    Leave leave;
    // What the field holds afterwards.
    QDateTime held;
};

const std::vector<DateFieldCase>& dateFieldCases()
{
    // Where `held` differs from `moment`, the case is about parts the field drops or keeps. Typing
    // the day 27 over a start of 12-20 08:15:12 must give 12-27 08:15:00: the hour and minute
    // stay, the 12 seconds go, and the record at exactly 08:15:00 is therefore listed. For
    // DayDigits only the day of `moment` is typed; its time is never used.
    static const std::vector<DateFieldCase> cases{
        {"query start typed after a click", Field::QueryStart, Entry::Click, Typed::AsShown, at(12, 27, 10, 30, 0),
         Leave::Return, at(12, 27, 10, 30, 0)},
        {"query start typed over all with seconds", Field::QueryStart, Entry::ClickAndSelectAll, Typed::WithHiddenParts,
         at(11, 5, 7, 5, 45), Leave::TabOut, at(11, 5, 7, 5, 0)},
        {"query start's day typed over", Field::QueryStart, Entry::ClickOnTheDay, Typed::DayDigits, at(12, 27, 0, 0, 0),
         Leave::Return, at(12, 27, 8, 15, 0)},
        {"query end typed after a click", Field::QueryEnd, Entry::Click, Typed::AsShown, at(12, 27, 23, 59, 0),
         Leave::TabOut, at(12, 27, 23, 59, 0)},
        {"query end typed over all with seconds", Field::QueryEnd, Entry::ClickAndSelectAll, Typed::WithHiddenParts,
         at(1, 3, 9, 7, 50, 2027), Leave::Return, at(1, 3, 9, 7, 0, 2027)},
        {"query end's day typed over", Field::QueryEnd, Entry::ClickOnTheDay, Typed::DayDigits, at(12, 27, 0, 0, 0),
         Leave::TabOut, at(12, 27, 23, 59, 0)},
        {"graph day typed after a click", Field::GraphDay, Entry::Click, Typed::AsShown, at(12, 27, 0, 0, 0),
         Leave::Return, at(12, 27, 0, 0, 0)},
        {"graph day typed over all", Field::GraphDay, Entry::ClickAndSelectAll, Typed::AsShown, at(1, 3, 0, 0, 0, 2027),
         Leave::TabOut, at(1, 3, 0, 0, 0, 2027)},
        {"graph day typed over all with a time", Field::GraphDay, Entry::ClickAndSelectAll, Typed::WithHiddenParts,
         at(12, 27, 10, 30, 45), Leave::Return, at(12, 27, 0, 0, 0)},
        {"graph day's day typed over", Field::GraphDay, Entry::ClickOnTheDay, Typed::DayDigits, at(12, 27, 0, 0, 0),
         Leave::TabOut, at(12, 27, 0, 0, 0)},
    };
    return cases;
}

// The text a person types for `c` into `field`.
QString typedText(const DateFieldCase& c, const QDateTimeEdit& field)
{
    // Starting from the field's own display format, and formatting with its locale at the end,
    // keeps the typed text in the order and with the separators that the field itself shows.
    QString format = field.displayFormat();
    switch (c.typed) {
    case Typed::AsShown:
        break;
    case Typed::WithHiddenParts:
        // The search is case-sensitive, so it finds the minutes (mm) and not the month (MM). A
        // format with HH:mm becomes HH:mm:ss; one without minutes is a date alone and gets a whole
        // time appended.
        if (format.contains(QStringLiteral("mm")))
            format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
        else
            format += QStringLiteral(" HH:mm:ss");
        break;
    case Typed::DayDigits:
        // A single d gives the day without a leading zero, so 27 December is typed as "27".
        format = QStringLiteral("d");
        break;
    }
    return field.locale().toString(c.moment, format);
}

class DateFieldsTest : public GraphEditorTest {
protected:
    void SetUp() override
    {
        GraphEditorTest::SetUp();
        unit = makeUnit(QStringLiteral("Porch Light"), kDateFieldsUnit);
        double value = 0;
        // Values run 1 to 7 in the order of the records; the test checks only how many rows are
        // listed and their range, not these values.
        for (const QDateTime& when : unitRecords())
            unit->AppendDatapoint(DateValue::FromQDateTime(when).TotalSeconds(), ++value, false);
        graph = addGraph(QStringLiteral("Porch"), 1701);
    }

    void TearDown() override
    {
        // Windows go first, while the unit, the graph and the threads they may use still exist.
        // This also catches windows left open when an ASSERT ended the test early.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<UnitWindow*>(w) || dynamic_cast<QueryListWindow*>(w))
                w->close();
        QApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests, so they are delivered here
        // explicitly, before the objects below are released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        threads.Reset();
        graph.reset();
        unit.reset();
        GraphEditorTest::TearDown();
    }

    UnitWindow& unitWindow()
    {
        unit->ShowDetailWindow(&unitWindows);
        auto* window = dynamic_cast<UnitWindow*>(unit->MyDetailWindow);
        // A helper that returns a reference cannot use ASSERT, which needs a void function; the
        // exception ends the test as a failure instead.
        if (!window)
            throw std::logic_error("the unit opened no window");
        return *window;
    }

    GraphSetupWindow& editor()
    {
        graph->ShowEditWindow();
        auto* window = dynamic_cast<GraphSetupWindow*>(graph->MyEditWindow);
        if (!window)
            throw std::logic_error("the graph opened no editor");
        return *window;
    }

    static void activate(QWidget& window)
    {
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window. A failed ASSERT here returns from this helper
        // only; the caller carries on with the failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Clicks across the field until the day is the part under the pointer.
    static void clickOnTheDay(QDateTimeEdit& field)
    {
        auto* text = field.findChild<QLineEdit*>();
        // Where the day stands depends on the display format, so its position is searched for in
        // steps of two pixels from the left edge. The first click that makes the day the current
        // section ends the search and leaves the cursor there for typing.
        for (int x = 2; x < text->width(); x += 2) {
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
            if (field.currentSection() == QDateTimeEdit::DaySection)
                return;
        }
        ADD_FAILURE() << "no click reached the day";
    }

    // The records a query from `start` to `end` lists.
    static int recordsWithin(const QDateTime& start, const QDateTime& end)
    {
        // Both ends count: from 12-27 10:30:00 to the last record gives five, including the one at
        // exactly 10:30:00.
        return int(std::count_if(unitRecords().begin(), unitRecords().end(),
                                 [&](const QDateTime& when) { return when >= start && when <= end; }));
    }

    static QString dates(const QDateTime& start, const QDateTime& end)
    {
        // Built with the list window's own DateText, so a comparison with this checks which range
        // was queried and not how a date is written.
        return QStringLiteral("Start: ") + QueryListWindow::DateText(DateValue::FromQDateTime(start)) +
               QStringLiteral("   End: ") + QueryListWindow::DateText(DateValue::FromQDateTime(end));
    }

    IndexSupport::UnitRef unit;
    GraphRef graph;
    // Must stay declared before unitWindows, whose initialiser takes it; members are initialised
    // in order of declaration.
    MaintenanceThreads threads{catalogue};
    UnitWindowFactory unitWindows{services.services, threads, &bar};
};

// Each case goes through the same steps: set a known starting value, enter the field, type, leave,
// check the field, then check what it feeds. The cases share one unit and one graph. A failed
// EXPECT lets the next case run, while a failed ASSERT in this body ends them all.
TEST_F(DateFieldsTest, EachFieldTakesADateTypedAsItShowsItAndFeedsItOn)
{
    const QDateTime first = unitRecords().front();
    const QDateTime last = unitRecords().back();
    for (const DateFieldCase& c : dateFieldCases()) {
        SCOPED_TRACE(c.tag);
        QWidget* window = nullptr;
        QDateTimeEdit* field = nullptr;
        if (c.field == Field::GraphDay) {
            GraphSetupWindow& w = editor();
            w.TabPanel1()->setCurrentIndex(0);
            w.TimeFramePopup()->setCurrentIndex(1);
            w.TimeFrameDate()->setDateTime(kGraphDay);
            window = &w;
            field = w.TimeFrameDate();
        } else {
            UnitWindow& w = unitWindow();
            auto* start = ui::Control<QDateTimeEdit>(&w, QStringLiteral("QueryStartDatePicker"));
            auto* end = ui::Control<QDateTimeEdit>(&w, QStringLiteral("QueryEndDatePicker"));
            // Both fields are set again for each query case, so nothing typed earlier carries
            // over. The values include seconds the fields do not show (12 and 37), and the field
            // that is not typed into is expected to keep its own.
            start->setDateTime(first);
            end->setDateTime(last);
            window = &w;
            field = c.field == Field::QueryStart ? start : end;
        }
        activate(*window);
        ASSERT_TRUE(field->isEnabled());
        auto* text = field->findChild<QLineEdit*>();

        switch (c.entry) {
        case Entry::Click:
            // Three pixels from the left edge puts the cursor at the start of the text, and
            // nothing is selected by key first.
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(3, text->height() / 2));
            break;
        case Entry::ClickAndSelectAll:
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() / 2, text->height() / 2));
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            break;
        case Entry::ClickOnTheDay:
            clickOnTheDay(*field);
            break;
        }
        // The click lands on the inner line edit, but that passes its focus on to the date field,
        // so the field is the focus widget and receives the keys.
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, typedText(c, *field));
        if (c.leave == Leave::Return) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // Tab may first step through the sections inside the field, so it is pressed until the
            // focus is elsewhere. The limit of eight stops the loop if the focus never leaves, and
            // the check after it then fails.
            for (int press = 0; press < 8 && testsupport::focusControl(QApplication::focusWidget()) == field; ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_NE(testsupport::focusControl(QApplication::focusWidget()), field) << "Tab leaves the field";
        }

        EXPECT_EQ(field->text().toStdString(), field->locale().toString(c.held, field->displayFormat()).toStdString());
        // The text cannot reveal parts the field hides, so the value is compared as well; ISO
        // format includes the seconds.
        EXPECT_EQ(field->dateTime().toString(Qt::ISODate).toStdString(), c.held.toString(Qt::ISODate).toStdString());

        if (c.field == Field::GraphDay) {
            const std::optional<DateValue> day = graph->GetReportDate();
            ASSERT_TRUE(day.has_value());
            EXPECT_EQ(day->toQDateTime().toString(Qt::ISODate).toStdString(),
                      c.held.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(graph->GetReportType(), QStringLiteral("24"));
            // Only the case "graph day typed over all" matches this, so one picture is saved, and
            // only where a samples folder is set.
            if (c.entry == Entry::ClickAndSelectAll && c.typed == Typed::AsShown) {
                if (const QString folder = testsupport::samplesFolder(); !folder.isEmpty()) {
                    QDir().mkpath(folder);
                    window->grab().save(folder + QStringLiteral("/GraphEditor Layout typed day.png"));
                }
            }
            continue;
        }
        // Run: the query lists the range the fields now hold.
        auto& w = static_cast<UnitWindow&>(*window);
        // The field that was typed into contributes its held value, the other its untouched
        // starting value with the seconds.
        const QDateTime start = c.field == Field::QueryStart ? c.held : first;
        const QDateTime end = c.field == Field::QueryEnd ? c.held : last;
        // Taken before the click, so that the list this run opens can be told from other windows
        // still around. The search follows the click without waiting, so the list must be open by
        // the time the click returns.
        const QWidgetList before = QApplication::topLevelWidgets();
        QTest::mouseClick(ui::Control<QToolButton>(&w, QStringLiteral("RunQueryButton")), Qt::LeftButton);
        QueryListWindow* list = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!before.contains(top) && dynamic_cast<QueryListWindow*>(top))
                list = static_cast<QueryListWindow*>(top);
        ASSERT_NE(list, nullptr);
        // The rows are counted only after the list's block timer has stopped, since a count taken
        // while it is still loading could fall short.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !list->loadBlockTimer().isActive(); }, 5000));
        EXPECT_EQ(ui::Control<QLabel>(list, QStringLiteral("DatesText"))->text().toStdString(),
                  dates(start, end).toStdString());
        EXPECT_EQ(ui::Control<ListBox>(list, QStringLiteral("ListBox1"))->rowCount(), recordsWithin(start, end));
        list->close();
    }
}

}  // namespace
}  // namespace grapheditortest
