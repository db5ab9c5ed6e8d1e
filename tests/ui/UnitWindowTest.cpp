// The unit detail window, the datapoint list and the range filter sheet
// over units written to a database folder of their own: figures shown, the
// settings and limits reaching the unit's settings file, the maintenance
// commands, the query range, listing, deleting and saving records.

#include "ui/unitwindow/UnitWindow.h"
#include "ui/unitwindow/FilterByRangeNumber.h"
#include "ui/unitwindow/QueryListWindow.h"

#include "core/App.h"
#include "core/CXML.h"
#include "platform/NumberFormat.h"
#include "platform/SafeReplace.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitEvents.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/FocusChain.h"
#include "tests/ui/PromptLines.h"
#include "tests/ui/QuestionAnswers.h"
#include "ui/common/ListBox.h"
#include "ui/common/WindowPlace.h"
#include "ui/dialogs/SheetPrompts.h"

#include "ui/menus/MenuBar1.h"

#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

using storetest::Record;

constexpr double kId = 4242;
// 2 January 2004, in the store's seconds.
constexpr double kBase = 3.2e9;

QString dateText(double seconds)
{
    return QueryListWindow::DateText(DateValue(seconds));
}

class UnitWindowTest : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        testsupport::useEmptyDatabaseIn(catalogue, dir.path());
        log = std::make_unique<testsupport::LogCapture>();
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
        // The closed windows hold the test's menu bar.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        threads.Reset();
        log.reset();
        StoreTest::TearDown();
    }

    UnitWindow& open(cDatabase& unit)
    {
        unit.ShowDetailWindow(&unitWindows);
        auto* window = dynamic_cast<UnitWindow*>(unit.MyDetailWindow);
        EXPECT_NE(window, nullptr);
        return *window;
    }
    // What the unit's window says when its Delete, answered yes, is
    // refused; the window stays open on the unit.
    QString refusedDeletion(cDatabase& unit)
    {
        UnitWindow* w = &open(unit);
        w->show();
        QPointer<UnitWindow> guard(w);
        prompts.answerYesNo(true);
        QTest::mouseClick(&control<QToolButton>(*w, "DeleteButton"), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(guard && guard->isVisible()) << "the window stays";
        if (prompts.asked.size() != 2u || prompts.asked[1].kind != testsupport::ScriptedPrompts::Kind::Message) {
            ADD_FAILURE() << "no message after the question";
            return {};
        }
        return prompts.asked[1].text;
    }
    template <class T>
    static T& control(const QWidget& w, const char* name)
    {
        return *ui::Control<T>(&w, QString::fromLatin1(name));
    }
    static QString text(const QWidget& w, const char* name) { return control<QLabel>(w, name).text(); }

    // The unit's settings as a later start reads them from its file.
    CXMLRef settingsOnDisk() const
    {
        auto xml = std::make_shared<CXML>();
        xml->loadFromFile(FolderItem(path(cDatabase::SettingsFileName(kId))));
        return xml;
    }

    void sample(QWidget& w, const QString& name)
    {
        const QString folder = testsupport::samplesFolder();
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    testsupport::FakeServices services;

    testsupport::ScriptedPrompts& prompts = services.prompts;
    std::unique_ptr<testsupport::LogCapture> log;
    MaintenanceThreads threads{catalogue};
    // The test's menu bar, which the windows show.
    MenuBar1 menus;
    UnitWindowFactory unitWindows{services.services, threads, &menus};
};

TEST_F(UnitWindowTest, ShowsTheUnitsFiguresAndOpensOncePerUnit)
{
    const auto records = storetest::ascending(1200, kBase, 60);
    auto unit = addUnit(kId, QStringLiteral("Porch Light"), records);
    UnitWindow& w = open(*unit);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Database Unit Detail"));
    EXPECT_EQ(text(w, "UnitNameText"), QStringLiteral("Porch Light"));
    EXPECT_EQ(text(w, "RecordCountText"), QStringLiteral("1,200"));
    EXPECT_EQ(text(w, "IndexNodesText"), QStringLiteral("3"));
    EXPECT_EQ(text(w, "FirstRecordText"), dateText(records.front().first));
    EXPECT_EQ(text(w, "LastRecordText"), dateText(records.back().first));
    EXPECT_TRUE(text(w, "DataSizeText").endsWith(QLatin1Char('k')));
    EXPECT_GE(Val(text(w, "DataSizeText")), 1200 * 16 / 1024.0);
    EXPECT_EQ(control<QDateTimeEdit>(w, "QueryStartDatePicker").dateTime(),
              DateValue(records.front().first).toQDateTime());
    EXPECT_EQ(control<QComboBox>(w, "ReapPopup").count(), 7);
    EXPECT_EQ(control<QComboBox>(w, "ReapPopup").currentText(), QStringLiteral("forever"));
    EXPECT_FALSE(control<QWidget>(w, "debugIndexButton").isVisible());
    sample(w, QStringLiteral("unit_window"));

    unit->ShowDetailWindow(&unitWindows);  // a second double-click: the same window
    EXPECT_EQ(unit->MyDetailWindow, &w);
    w.close();
    w.close();  // closing twice is harmless
    QApplication::processEvents();
    EXPECT_EQ(unit->MyDetailWindow, nullptr);
    EXPECT_TRUE(log->messages().filter(QStringLiteral("database unit")).isEmpty()) << "binding wrote nothing";
}

// One rule for text sizes, as in every window: one pixel a point. The unit
// name is bold 14 points, the summary's labels, the datapoint list, its
// status line and its Cancel 10 points; "Save data for:" is left-aligned
// like every label of the layouts.
TEST_F(UnitWindowTest, TextSizesAreOnePixelAPoint)
{
    auto unit = addUnit(kId, QStringLiteral("Porch Light"), storetest::ascending(3, kBase, 60));
    UnitWindow& w = open(*unit);
    auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    struct Row {
        const QWidget* window;
        const char* control;
        int pixels;
    };
    const Row rows[] = {
        {&w, "UnitNameText", 14},         {&w, "StaticText1", 10},    {&w, "RecordCountText", 10},
        {&w, "StaticText3", 10},          {&w, "LastRecordText", 10}, {&w, "StaticText6", 10},
        {&w, "IndexNodesText", 10},       {&w, "StaticText7", 13},    {list, "ListBox1", 10},
        {list, "LoadingStatusLabel", 10}, {list, "CancelButton", 10}, {list, "DatesText", 13},
    };
    for (const Row& row : rows)
        EXPECT_EQ(control<QWidget>(*row.window, row.control).font().pixelSize(), row.pixels) << row.control;
    EXPECT_TRUE(control<QLabel>(w, "UnitNameText").font().bold());
    EXPECT_EQ(control<QLabel>(w, "StaticText7").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // At 10 pixels the captions keep within their widths, so the values
    // take the layout's places.
    const QWidget* content = control<QWidget>(w, "GroupBox1").parentWidget();
    const auto placed = [&](const char* name) {
        const auto& label = control<QLabel>(w, name);
        return QRect(label.mapTo(content, QPoint()), label.size());
    };
    EXPECT_EQ(placed("LastRecordText"), QRect(316, 65, 123, 20));
    EXPECT_EQ(placed("IndexNodesText"), QRect(374, 86, 67, 20));
    for (const char* caption : {"StaticText3", "StaticText6"}) {
        const auto& label = control<QLabel>(w, caption);
        EXPECT_LE(label.sizeHint().width(), label.width()) << caption;
    }
}

// The window carries the program's menu bar above its controls, so that its
// Close, Minimize and Zoom commands reach it by their shortcuts too.
TEST_F(UnitWindowTest, TheMenuBarCarriesCloseAndMinimizeToTheWindowByTheirShortcuts)
{
    auto unit = addUnit(kId, QStringLiteral("Porch Light"), storetest::ascending(10, kBase, 60));
    UnitWindow& w = open(*unit);
    auto* bar = w.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->actions().size(), menus.menuCount());
    const QWidget& name = control<QWidget>(w, "UnitNameText");
    EXPECT_GE(name.mapTo(&w, QPoint(0, 0)).y(), bar->geometry().bottom()) << "no control under the bar";
    EXPECT_EQ(name.parentWidget()->size(), QSize(UnitWindow::kWidth, UnitWindow::kHeight));
    sample(w, QStringLiteral("unit_window_menu_bar"));

    menus.frontWindow = [] { return QApplication::activeWindow(); };
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(w.isMinimized());
    w.showNormal();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(unit->MyDetailWindow, nullptr);
}

// The Run, range arrow and Delete buttons are for the mouse: the Tab key
// passes them by, once round the whole window, and clicking them leaves the
// focus where it was. The window's groups come in their tab places: the
// query dates, the storage group, then Validate/Rebuild/Filter.
TEST_F(UnitWindowTest, TheTabKeyFollowsTheGroupsAndPassesTheButtonsThatTakeNoFocus)
{
    auto unit = addUnit(kId, QStringLiteral("Porch Light"), storetest::ascending(10, kBase, 60));
    UnitWindow& w = open(*unit);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QStringList mouseOnly{"RunQueryButton", "PopupArrow1", "DeleteButton"};
    for (const QString& name : mouseOnly)
        EXPECT_EQ(control<QToolButton>(w, name.toLatin1().constData()).focusPolicy(), Qt::NoFocus)
            << name.toStdString();

    QWidget& start = control<QWidget>(w, "QueryEndDatePicker");
    const QStringList reached = testsupport::tabPresses(&start, 30);
    for (const QString& name : mouseOnly)
        EXPECT_FALSE(reached.contains(name)) << name.toStdString();
    // A date field takes Tab through its own sections first; once round the
    // window, each stop once.
    QStringList stops;
    for (const QString& name : reached)
        if (stops.isEmpty() || stops.last() != name)
            stops << name;
    EXPECT_EQ(stops.mid(0, 14).join(u' ').toStdString(),
              "QueryEndDatePicker EnabledCheckbox IgnoreOffCheckbox ReapPopup SaveAllCheckbox minCheckbox MinField "
              "maxCheckbox MaxField segment0 segment1 segment2 QueryStartDatePicker QueryEndDatePicker");
    // Shift+Tab goes the same way back.
    control<QWidget>(w, "EnabledCheckbox").setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(testsupport::focusName(QApplication::focusWidget()), QStringLiteral("QueryEndDatePicker"));

    control<QWidget>(w, "MinField").setFocus();
    prompts.answerPopUp(std::nullopt);
    QTest::mouseClick(&control<QToolButton>(w, "PopupArrow1"), Qt::LeftButton);
    EXPECT_EQ(testsupport::focusName(QApplication::focusWidget()), QStringLiteral("MinField"));
}

// A person clicks or tabs into a date field and types the date and time as
// the field shows them; Ctrl+A and typing does the same. The date is taken
// to the minute (the field shows no seconds) and is the one the query runs
// with.
TEST_F(UnitWindowTest, ADateTypedAsTheFieldShowsItIsTaken)
{
    auto unit = addUnit(kId, QStringLiteral("Porch Light"), storetest::ascending(10, kBase, 60));
    UnitWindow& w = open(*unit);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto& start = control<QDateTimeEdit>(w, "QueryStartDatePicker");
    auto& end = control<QDateTimeEdit>(w, "QueryEndDatePicker");
    const auto minute = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
    const auto typeInto = [](QDateTimeEdit& field, const QDateTime& when) {
        QTest::keyClicks(&field, field.locale().toString(when, field.displayFormat()));
    };
    const QDateTime march(QDate(2005, 3, 15), QTime(10, 30));
    const QDateTime evening(QDate(2005, 6, 2), QTime(21, 7));
    const QDateTime newYear(QDate(2004, 1, 1), QTime(0, 5));

    // A click at the start of the field, then the whole text.
    QTest::mouseClick(start.findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(3, start.height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), &start);
    typeInto(start, march);
    EXPECT_EQ(minute(start.dateTime()).toStdString(), minute(march).toStdString());
    // Tab leaves the field after its last part and selects the next field's
    // first part.
    QTest::keyClick(&start, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &end);
    typeInto(end, evening);
    EXPECT_EQ(minute(end.dateTime()).toStdString(), minute(evening).toStdString());
    // Everything selected, then typed over.
    start.setFocus(Qt::MouseFocusReason);
    QTest::keyClick(&start, Qt::Key_A, Qt::ControlModifier);
    typeInto(start, newYear);
    EXPECT_EQ(minute(start.dateTime()).toStdString(), minute(newYear).toStdString());
    EXPECT_EQ(start.text(), start.locale().toString(newYear, start.displayFormat()));
    EXPECT_EQ(minute(end.dateTime()).toStdString(), minute(evening).toStdString()) << "the other field keeps its date";
}

TEST_F(UnitWindowTest, AUnitWithoutRecordsShowsNoDatesAndNoHistoryRange)
{
    auto unit = addUnit(kId, QStringLiteral("Empty"), {});
    UnitWindow& w = open(*unit);
    EXPECT_EQ(text(w, "FirstRecordText"), QStringLiteral("n/a"));
    EXPECT_EQ(text(w, "LastRecordText"), QStringLiteral("n/a"));
    EXPECT_EQ(text(w, "RecordCountText"), QStringLiteral("0"));
    EXPECT_EQ(text(w, "IndexNodesText"), QStringLiteral("0"));
    const QDateTime before = control<QDateTimeEdit>(w, "QueryStartDatePicker").dateTime();
    prompts.answerPopUp(QVariant(0));  // "set to entire history"
    w.PopupArrow1_MouseDown();
    EXPECT_EQ(control<QDateTimeEdit>(w, "QueryStartDatePicker").dateTime(), before);
}

// A unit that maintenance left without records shows no record dates,
// whatever dates the store keeps for it (a reap that takes every record
// keeps the newest one's date, a rebuild of the empty unit a date of 0
// seconds): both read "n/a", in the window open meanwhile and in one
// opened afterwards, whose query range is not moved to either date.
TEST_F(UnitWindowTest, AUnitThatMaintenanceEmptiedShowsNoRecordDates)
{
    const struct {
        const char* name;
        bool rebuildAfter;
    } rows[] = {
        {"a reap that takes every record", false},
        {"a reap that takes every record, then the window's Rebuild", true},
    };
    const double now = DateValue::Now().TotalSeconds();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path(cDatabase::SettingsFileName(kId)));  // the row before saved its own
        auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(10, now - 10 * 86400, 3600));
        unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 1);
        // A unit the host reported to lately: the reap counts its days back
        // from the newest record held.
        addUnit(kId + 1, QStringLiteral("Hall"), {{now - 60, 1}});
        UnitWindow* w = &open(*unit);
        w->show();
        ASSERT_TRUE(threads.StartReap());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !threads.AnyRunning(); }, 20000));
        testsupport::spinEventLoop(20);
        ASSERT_EQ(unit->RecordCount, 0u);
        if (row.rebuildAfter) {
            QTest::mouseClick(&control<QToolButton>(*w, "segment1"), Qt::LeftButton);
            ASSERT_TRUE(w->rebuilding());
            ASSERT_TRUE(testsupport::waitUntil([&] { return !w->rebuilding(); }, 20000));
            testsupport::spinEventLoop(20);
        }
        for (const char* when : {"in the window open meanwhile", "in a window opened afterwards"}) {
            SCOPED_TRACE(when);
            EXPECT_EQ(text(*w, "RecordCountText"), QStringLiteral("0"));
            EXPECT_EQ(text(*w, "FirstRecordText"), QStringLiteral("n/a"));
            EXPECT_EQ(text(*w, "LastRecordText"), QStringLiteral("n/a"));
            for (const char* picker : {"QueryStartDatePicker", "QueryEndDatePicker"})
                EXPECT_GT(control<QDateTimeEdit>(*w, picker).date().year(), 1904) << picker;
            if (row.rebuildAfter)
                sample(*w, QStringLiteral("unit_window_emptied"));
            w->close();
            QApplication::processEvents();
            w = &open(*unit);
            w->show();
        }
        w->close();
        QApplication::processEvents();
        for (const auto& [id, name] : {std::pair{kId, "Lamp"}, {kId + 1, "Hall"}}) {
            catalogue.gUnitIndexByID->remove(id);
            catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QString::fromLatin1(name)));
        }
    }
}

// Run queries the range between the two pickers, both ends included. A
// range that ends before it starts holds no record: it is refused with a
// message that names both ends, and no datapoint list opens, not even an
// empty one beside those open already.
TEST_F(UnitWindowTest, AQueryThatEndsBeforeItStartsIsRefusedAndOpensNoList)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(10, kBase, 60));
    UnitWindow& w = open(*unit);
    w.show();
    const auto shownLists = [] {
        std::vector<QueryListWindow*> lists;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<QueryListWindow*>(top); list && list->isVisible())
                lists.push_back(list);
        return lists;
    };
    const struct {
        const char* name;
        double start, end;
        int rows;  // listed; none when refused
    } rows[] = {
        {"five minutes", kBase + 60, kBase + 300, 5},
        {"one instant", kBase + 120, kBase + 120, 1},
        {"an end a second before the start", kBase + 300, kBase + 299, -1},
        {"an end a day before the start", kBase + 86400, kBase, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        control<QDateTimeEdit>(w, "QueryStartDatePicker").setDateTime(DateValue(row.start).toQDateTime());
        control<QDateTimeEdit>(w, "QueryEndDatePicker").setDateTime(DateValue(row.end).toQDateTime());
        prompts.asked.clear();
        const std::vector<QueryListWindow*> before = shownLists();
        QTest::mouseClick(&control<QToolButton>(w, "RunQueryButton"), Qt::LeftButton);
        QApplication::processEvents();
        const std::vector<QueryListWindow*> after = shownLists();
        if (row.rows < 0) {
            EXPECT_EQ(after.size(), before.size()) << "a list opened";
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.asked[0].kind, testsupport::ScriptedPrompts::Kind::Message);
            EXPECT_EQ(prompts.asked[0].text, QStringLiteral("The query's end (") + dateText(row.end) +
                                                 QStringLiteral(") is before its start (") + dateText(row.start) +
                                                 QStringLiteral("). Set an end after the start."));
            continue;
        }
        EXPECT_TRUE(prompts.asked.empty());
        ASSERT_EQ(after.size(), before.size() + 1);
        QueryListWindow* opened = nullptr;
        for (QueryListWindow* list : after)
            if (std::find(before.begin(), before.end(), list) == before.end())
                opened = list;
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->list().rowCount(), row.rows);
    }

    // As the person sees it: the program's own message over the window.
    w.close();
    QApplication::processEvents();
    SheetPrompts sheets;
    Services withSheets{services.clock, services.keys, services.files, sheets};
    UnitWindowFactory windows{withSheets, threads, &menus};
    unit->ShowDetailWindow(&windows);
    auto* shown = dynamic_cast<UnitWindow*>(unit->MyDetailWindow);
    ASSERT_NE(shown, nullptr);
    shown->show();
    control<QDateTimeEdit>(*shown, "QueryStartDatePicker").setDateTime(DateValue(kBase + 86400).toQDateTime());
    control<QDateTimeEdit>(*shown, "QueryEndDatePicker").setDateTime(DateValue(kBase).toQDateTime());
    const size_t listsBefore = shownLists().size();
    bool told = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                poll.stop();
                told = box->text().startsWith(QStringLiteral("The query's end ("));
                sample(*box, QStringLiteral("query_end_before_start"));
                box->accept();
                return;
            }
    });
    poll.start(5);
    QTest::mouseClick(&control<QToolButton>(*shown, "RunQueryButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(told);
    EXPECT_EQ(shownLists().size(), listsBefore);
}

TEST_F(UnitWindowTest, ARefreshUpdatesFiguresButNotTheLimitsBeingTyped)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(10, kBase, 60));
    UnitWindow& w = open(*unit);
    const QDateTime endPicker = control<QDateTimeEdit>(w, "QueryEndDatePicker").dateTime();
    QTest::keyClicks(&control<QLineEdit>(w, "MinField"), QStringLiteral("12"));
    unit->AppendDatapoint(kBase + 3600, 5, false);
    QApplication::processEvents();
    EXPECT_EQ(text(w, "RecordCountText"), QStringLiteral("11"));
    EXPECT_EQ(text(w, "LastRecordText"), dateText(kBase + 3600));
    EXPECT_EQ(control<QDateTimeEdit>(w, "QueryEndDatePicker").dateTime(), endPicker);
    EXPECT_EQ(control<QLineEdit>(w, "MinField").text(), QStringLiteral("12"));
}

TEST_F(UnitWindowTest, EachSettingsEditReachesTheSettingsFile)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
    UnitWindow& w = open(*unit);
    struct Row {
        const char* box;
        const char* key;
        bool value;
        const char* logLine;
    };
    const Row rows[] = {
        {"EnabledCheckbox", "Enabled", false, "disable database unit: Lamp"},
        {"EnabledCheckbox", "Enabled", true, "enable database unit: Lamp"},
        {"IgnoreOffCheckbox", "IgnoreOff", true, "Ignore off's for database unit: Lamp"},
        {"SaveAllCheckbox", "SaveAll", true, "Save ALL Data for: Lamp"},
        {"SaveAllCheckbox", "SaveAll", false, "Save only changed values for: Lamp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.logLine);
        control<QCheckBox>(w, row.box).setChecked(row.value);
        EXPECT_EQ(log->messages().last(), QString::fromLatin1(row.logLine));
        EXPECT_EQ(settingsOnDisk()->getBooleanValue(QString::fromLatin1(row.key), !row.value), row.value);
    }
    QComboBox& reap = control<QComboBox>(w, "ReapPopup");
    for (const auto& [text, days] : {std::pair{"6 months", 186}, {"5 years", 1825}, {"forever", -1}}) {
        reap.setCurrentText(QString::fromLatin1(text));
        EXPECT_EQ(settingsOnDisk()->GetIntegerValue(QStringLiteral("ReapDays"), 0), days) << text;
    }

    // A retention set elsewhere: a known one selects its row, an unknown one
    // selects none, and neither writes the file.
    unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 186);
    catalogue.events().RaiseSettingsChanged(kId);
    EXPECT_EQ(reap.currentText(), QStringLiteral("6 months"));
    unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 45);
    catalogue.events().RaiseSettingsChanged(kId);
    EXPECT_EQ(reap.currentIndex(), -1);
    EXPECT_EQ(settingsOnDisk()->GetIntegerValue(QStringLiteral("ReapDays"), 0), -1);
}

TEST_F(UnitWindowTest, LimitsAreSavedAtCloseAndTextsThatAreNoNumbersRefused)
{
    struct Row {
        const char* minText;
        double stored;  // what "MinValue" holds afterwards (it held 7)
        bool refused;
    };
    const Row rows[] = {
        {"12.5", 12.5, false},
        {" -3 ", -3, false},
        // The forms the document itself writes: 0 as ".", 12 as "12.".
        {".", 0, false},
        {"12.", 12, false},
        {"-.5", -0.5, false},
        {"12.5abc", 7, true},
        {"abc", 7, true},
        {"-", 7, true},
        {"nan", 7, true},
        {"", 7, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minText);
        QFile::remove(path(cDatabase::SettingsFileName(kId)));  // the row before saved its own
        auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
        unit->MyXML->SetDoubleValue(QStringLiteral("MinValue"), 7);
        UnitWindow& w = open(*unit);
        prompts.asked.clear();
        control<QCheckBox>(w, "minCheckbox").setChecked(true);
        control<QLineEdit>(w, "MinField").setText(QString::fromLatin1(row.minText));
        w.close();
        QApplication::processEvents();
        const CXMLRef xml = settingsOnDisk();
        EXPECT_EQ(xml->getBooleanValue(QStringLiteral("UseMinValue"), false), !row.refused)
            << "a refused limit stays off as it was";
        EXPECT_DOUBLE_EQ(xml->GetDoubleValue(QStringLiteral("MinValue"), 0), row.stored);
        EXPECT_EQ(!prompts.asked.empty(), row.refused);
        catalogue.gUnitIndexByID->remove(kId);
        catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Lamp")));
    }
}

// A limit the window refuses is left whole as it was: its check box too,
// since a limit switched on with no number would filter on 0. The message
// says what the unit keeps. Typed as a user types.
TEST_F(UnitWindowTest, ARefusedLimitKeepsTheWholeLimitAsItWas)
{
    struct Row {
        const char* name;
        std::optional<bool> useMin;  // stored before; nullopt: absent
        std::optional<double> minValue;
        bool clickBox;  // the user clicks the check box
        const char* typed;
        const char* message;  // nullptr: saved without a word
    };
    const Row rows[] = {
        {"no limit, box on, letters", std::nullopt, std::nullopt, true, "abc",
         "The minimum \"abc\" of \"Lamp\" is not a number and was not saved; the unit still has no minimum."},
        {"no limit, box on, empty", std::nullopt, std::nullopt, true, "",
         "The minimum of \"Lamp\" is empty and was not saved; the unit still has no minimum."},
        {"limit 7 on, letters", true, 7, false, "12.5abc",
         "The minimum \"12.5abc\" of \"Lamp\" is not a number and was not saved; the unit keeps its previous "
         "minimum of 7."},
        {"limit 7 off, box on, letters", false, 7, true, "x",
         "The minimum \"x\" of \"Lamp\" is not a number and was not saved; the unit still has no minimum."},
        {"limit 7 on, box off, letters", true, 7, true, "x",
         "The minimum \"x\" of \"Lamp\" is not a number and was not saved; the unit keeps its previous "
         "minimum of 7."},
        {"no limit, box on, a number", std::nullopt, std::nullopt, true, "-2.5", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path(cDatabase::SettingsFileName(kId)));  // the row before saved its own
        auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
        if (row.useMin)
            unit->MyXML->SetBooleanValue(QStringLiteral("UseMinValue"), *row.useMin);
        if (row.minValue)
            unit->MyXML->SetDoubleValue(QStringLiteral("MinValue"), *row.minValue);
        UnitWindow& w = open(*unit);
        w.show();
        QCheckBox& box = control<QCheckBox>(w, "minCheckbox");
        const bool boxBefore = box.isChecked();
        if (row.clickBox)
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
        ASSERT_EQ(box.isChecked(), boxBefore != row.clickBox);
        QLineEdit& field = control<QLineEdit>(w, "MinField");
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Backspace);
        QTest::keyClicks(&field, QString::fromLatin1(row.typed));
        ASSERT_EQ(field.text(), QString::fromLatin1(row.typed));
        prompts.asked.clear();
        w.close();
        QApplication::processEvents();
        const CXMLRef xml = settingsOnDisk();
        if (row.message) {
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.asked[0].text, QString::fromLatin1(row.message));
            EXPECT_EQ(xml->ObjectExists(QStringLiteral("UseMinValue")), row.useMin.has_value());
            EXPECT_EQ(xml->getBooleanValue(QStringLiteral("UseMinValue"), false), row.useMin.value_or(false));
            EXPECT_EQ(xml->ObjectExists(QStringLiteral("MinValue")), row.minValue.has_value());
            EXPECT_DOUBLE_EQ(xml->GetDoubleValue(QStringLiteral("MinValue"), 0), row.minValue.value_or(0));
        } else {
            EXPECT_TRUE(prompts.asked.empty());
            EXPECT_TRUE(xml->getBooleanValue(QStringLiteral("UseMinValue"), false));
            EXPECT_DOUBLE_EQ(xml->GetDoubleValue(QStringLiteral("MinValue"), 0), -2.5);
        }
        // The upper limit, untouched, is saved as ever.
        EXPECT_TRUE(xml->ObjectExists(QStringLiteral("UseMaxValue")));
        catalogue.gUnitIndexByID->remove(kId);
        catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Lamp")));
    }
}

// A limit shows as the document stores it, and closing the window takes
// that text back without a word, whatever its form.
TEST_F(UnitWindowTest, StoredLimitsInEveryFormCloseQuietlyAndUnchanged)
{
    struct Row {
        double limit;
        const char* shown;
    };
    const Row rows[] = {{0, "."}, {12, "12."}, {-12, "-12."}, {0.5, ".5"}, {-0.5, "-.5"}, {-12.375, "-12.375"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
        unit->MyXML->SetBooleanValue(QStringLiteral("UseMinValue"), true);
        unit->MyXML->SetDoubleValue(QStringLiteral("MinValue"), row.limit);
        unit->MyXML->SetDoubleValue(QStringLiteral("MaxValue"), row.limit);
        UnitWindow& w = open(*unit);
        EXPECT_EQ(control<QLineEdit>(w, "MinField").text(), QString::fromLatin1(row.shown));
        EXPECT_EQ(control<QLineEdit>(w, "MaxField").text(), QString::fromLatin1(row.shown));
        if (row.limit == 0)
            sample(w, QStringLiteral("unit_window_zero_limits"));
        prompts.asked.clear();
        w.close();
        QApplication::processEvents();
        EXPECT_TRUE(prompts.asked.empty()) << (prompts.asked.empty() ? "" : prompts.asked[0].text.toStdString());
        const CXMLRef xml = settingsOnDisk();
        EXPECT_TRUE(xml->getBooleanValue(QStringLiteral("UseMinValue"), false));
        EXPECT_EQ(xml->GetStringValue(QStringLiteral("MinValue")), QString::fromLatin1(row.shown));
        EXPECT_EQ(xml->GetStringValue(QStringLiteral("MaxValue")), QString::fromLatin1(row.shown));
        EXPECT_EQ(xml->GetDoubleValue(QStringLiteral("MinValue"), 99), row.limit);
        catalogue.gUnitIndexByID->remove(kId);
        catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Lamp")));
    }
}

TEST_F(UnitWindowTest, ValidateReportsAndRepairsABadIndex)
{
    auto records = storetest::ascending(1200, kBase, 60);
    auto unit = addUnit(kId, QStringLiteral("Lamp"), records);
    UnitWindow& w = open(*unit);
    w.SegmentedControl1_Action(0);
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("Database appears OK"));

    unit->IndexDate[1] += 1;  // a node that disagrees with its record
    w.SegmentedControl1_Action(0);
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("Database index was invalid, the index was rebuilt"));
    EXPECT_TRUE(log->contains(QStringLiteral("Lamp database index is bad, performing rebuild")));
    EXPECT_TRUE(log->contains(QStringLiteral("Lamp database index was rebuilt")));
    EXPECT_EQ(unit->IndexDate[1], records[500].first);
}

TEST_F(UnitWindowTest, RebuildDisablesTheDestructiveCommandsUntilItEnds)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), {{kBase + 60, 2}, {kBase, 1}});
    UnitWindow& w = open(*unit);
    w.SegmentedControl1_Action(1);
    EXPECT_TRUE(w.rebuilding());
    EXPECT_FALSE(control<QWidget>(w, "SegmentedControl1").isEnabled());
    EXPECT_FALSE(control<QWidget>(w, "DeleteButton").isEnabled());
    w.DeleteButton_Action();  // refused while the rebuild runs: not even asked
    EXPECT_TRUE(prompts.asked.empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !w.rebuilding(); }, 20000));
    EXPECT_TRUE(control<QWidget>(w, "SegmentedControl1").isEnabled());
    EXPECT_TRUE(control<QWidget>(w, "DeleteButton").isEnabled());
    EXPECT_FALSE(w.reenableRebuildButtonTimer().isActive());
    EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{kBase, 1}, {kBase + 60, 2}}));
}

TEST_F(UnitWindowTest, DeleteAsksFirstAndTakesTheRecordsButNotTheSettings)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
    unit->MyXML->SetBooleanValue(QStringLiteral("Enabled"), false);
    ASSERT_TRUE(unit->MyXML->SaveToFile(*unit->DictionaryFile));
    UnitWindow* w = &open(*unit);
    prompts.answerYesNo(false);
    w->DeleteButton_Action();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Are you sure you want to permanently delete all the stored data "
                                                    "for database entry \"Lamp\"?"));
    EXPECT_EQ(catalogue.GetDatabaseByID(kId), unit);

    QPointer<UnitWindow> guard(w);
    prompts.answerYesNo(true);
    w->DeleteButton_Action();
    QApplication::processEvents();
    EXPECT_EQ(catalogue.GetDatabaseByID(kId), nullptr);
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    EXPECT_FALSE(QFile::exists(dataPath(kId)));
    EXPECT_FALSE(QFile::exists(indexPath(kId)));
    // Kept for a unit the host reports again under this id.
    EXPECT_FALSE(settingsOnDisk()->getBooleanValue(QStringLiteral("Enabled"), true));
}

// A deletion the catalogue cannot be saved for takes nothing: the person is
// told, and the window stays on the unit, whose records are all there.
TEST_F(UnitWindowTest, ADeletionTheCatalogueCannotBeSavedForIsToldAndTheWindowStays)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
    catalogue.FlushPendingSaves();
    fileLayer.writeError = [](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        return name == UnitCatalogueFormat::kCatalogueFileName ||
                       SafeReplace::IsTempName(name, UnitCatalogueFormat::kCatalogueTempName)
                   ? ENOSPC
                   : 0;
    };
    const QString said = refusedDeletion(*unit);
    fileLayer.writeError = {};
    EXPECT_EQ(said, QStringLiteral("The database entry \"Lamp\" was not deleted: the unit index "
                                   "file could not be saved without it. It keeps its stored data."));
    EXPECT_EQ(catalogue.GetDatabaseByID(kId), unit);
    EXPECT_EQ(recordsOnDisk(kId).size(), 3u);
}

// A window left on a unit whose id a newer unit holds now (the host
// reported the unit again while its deletion was under way) deletes
// nothing of the newer unit's, asks nothing, and says why, not that a file
// failed.
TEST_F(UnitWindowTest, ADeletionRefusedForTheNewerUnitOfItsIdSaysSo)
{
    auto old = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
    catalogue.FlushPendingSaves();
    ASSERT_EQ(catalogue.DeleteUnits({old}, {}), 1);
    QApplication::processEvents();
    auto fresh = addUnit(kId, QStringLiteral("Lamp again"), storetest::ascending(5, kBase, 60));
    UnitWindow* w = &open(*old);
    w->show();
    QPointer<UnitWindow> guard(w);
    prompts.answerYesNo(true);
    QTest::mouseClick(&control<QToolButton>(*w, "DeleteButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(guard && guard->isVisible()) << "the window stays";
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, testsupport::ScriptedPrompts::Kind::Message);
    EXPECT_EQ(prompts.asked[0].text.toStdString(),
              QStringLiteral("The database entry \"Lamp\" that this window was opened for has been deleted. Nothing "
                             "was changed. Its id %1 belongs to the database entry \"Lamp again\" now, which was "
                             "left alone.")
                  .arg(kId)
                  .toStdString());
    EXPECT_EQ(catalogue.GetDatabaseByID(kId), fresh);
    EXPECT_EQ(recordsOnDisk(kId).size(), 5u);
    w->close();  // while the unit it shows is alive
}

// A reap takes the oldest records: the query's start follows the new first
// record, as when the window opened, and a later append leaves a start the
// person chose after it alone.
TEST_F(UnitWindowTest, AfterAReapTheQueryStartFollowsTheFirstRecord)
{
    const double now = DateValue::Now().TotalSeconds();
    std::vector<Record> records;
    for (double t = now - 10 * 86400; t < now - 3600; t += 3600)
        records.emplace_back(t, 1);
    auto unit = addUnit(kId, QStringLiteral("Lamp"), records);
    unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 1);
    UnitWindow& w = open(*unit);
    w.show();
    QDateTimeEdit& start = control<QDateTimeEdit>(w, "QueryStartDatePicker");
    EXPECT_EQ(start.dateTime(), DateValue(records.front().first).toQDateTime());

    ASSERT_TRUE(threads.StartReap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !threads.AnyRunning(); }, 20000));
    testsupport::spinEventLoop(20);
    ASSERT_TRUE(unit->FirstRecordDate);
    ASSERT_GT(unit->FirstRecordDate->TotalSeconds(), records.front().first + 8 * 86400);
    EXPECT_EQ(text(w, "FirstRecordText"), QueryListWindow::DateText(*unit->FirstRecordDate));
    EXPECT_EQ(start.dateTime(), unit->FirstRecordDate->toQDateTime());

    const QDateTime chosen = unit->FirstRecordDate->toQDateTime().addSecs(7200);
    start.setDateTime(chosen);
    unit->AppendDatapoint(now, 0, false);
    testsupport::spinEventLoop(20);
    EXPECT_EQ(start.dateTime(), chosen);
}

TEST_F(UnitWindowTest, RangeFilterCases)
{
    const std::vector<Record> fixture{
        {kBase, -1}, {kBase + 1, 0}, {kBase + 2, 50}, {kBase + 3, 100}, {kBase + 4, 100.5}};
    struct Row {
        const char* max;
        const char* min;
        bool ok;  // OK, else Cancel
        std::vector<double> left;
    };
    const Row rows[] = {
        {"100", "0", true, {0, 50, 100}},
        {"", "", true, {-1, 0, 50, 100, 100.5}},         // empty fields remove nothing
        {"100", "0", false, {-1, 0, 50, 100, 100.5}},    // cancelled
        {"1,000", "-5", true, {-1, 0, 50, 100, 100.5}},  // grouping separators read
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.max) + "|" + row.min);
        auto unit = addUnit(kId, QStringLiteral("Lamp"), fixture);
        UnitWindow& w = open(*unit);
        w.SegmentedControl1_Action(2);
        FilterByRangeNumber* sheet = w.filterDialog();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->MyParent(), &w);
        // Framed by the window manager with a title bar of its own: the
        // asking window's title, not one of its own.
        EXPECT_EQ(sheet->windowTitle().toStdString(), w.windowTitle().toStdString());
        if (std::string(row.max) == "100" && row.ok)
            sample(*sheet, QStringLiteral("range_filter"));
        sheet->maxField().setText(QString::fromLatin1(row.max));
        sheet->minField().setText(QString::fromLatin1(row.min));
        if (row.ok)
            sheet->OKButton_Action();
        else
            sheet->cancelButton_Action();
        std::vector<double> left;
        for (const Record& r : recordsOnDisk(kId))
            left.push_back(r.second);
        EXPECT_EQ(left, row.left);
        w.close();
        QApplication::processEvents();
        catalogue.gUnitIndexByID->remove(kId);
        catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Lamp")));
    }
}

// A typo in a range field ("1OO" for 100) would read as 0 and remove nearly
// every record: OK asks first, as for an empty field. Typed and clicked.
TEST_F(UnitWindowTest, RangeFilterAsksAboutAFieldThatIsNoNumber)
{
    const std::vector<Record> fixture{{kBase, -1}, {kBase + 1, 0}, {kBase + 2, 50}, {kBase + 3, 100}};
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        auto unit = addUnit(kId, QStringLiteral("Lamp"), fixture);
        UnitWindow& w = open(*unit);
        w.show();
        w.SegmentedControl1_Action(2);
        FilterByRangeNumber* sheet = w.filterDialog();
        ASSERT_NE(sheet, nullptr);
        sheet->show();
        QTest::keyClicks(&sheet->maxField(), QStringLiteral("1OO"));
        QTest::keyClicks(&sheet->minField(), QStringLiteral("0"));
        prompts.asked.clear();
        prompts.answerYesNo(yes);
        auto* ok = ui::Control<QPushButton>(sheet, QStringLiteral("OKButton"));
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.asked[0].text.contains(QStringLiteral("\"1OO\", which is not a number")))
            << prompts.asked[0].text.toStdString();
        EXPECT_EQ(prompts.asked[0].parentName, QStringLiteral("FilterByRangeNumber"));
        std::vector<double> left;
        for (const Record& r : recordsOnDisk(kId))
            left.push_back(r.second);
        EXPECT_EQ(left, (yes ? std::vector<double>{0} : std::vector<double>{-1, 0, 50, 100}));
        w.close();
        QApplication::processEvents();
        catalogue.gUnitIndexByID->remove(kId);
        catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Lamp")));
    }
}

// With the maximum left empty and "abc" as the minimum, the filter asks a
// question of four lines or more, whose last says the range ("not between
// 0 and 0?"): the program's own sheet shows every line of it above its
// buttons before the user answers.
TEST_F(UnitWindowTest, TheRangeFiltersQuestionShowsEveryLineOnItsSheet)
{
    const std::vector<Record> fixture{{kBase, -1}, {kBase + 1, 0}, {kBase + 2, 50}};
    auto unit = addUnit(kId, QStringLiteral("Porch Light"), fixture);
    SheetPrompts sheets;
    Services withSheets{services.clock, services.keys, services.files, sheets};
    UnitWindowFactory windows{withSheets, threads, &menus};
    unit->ShowDetailWindow(&windows);
    auto* w = dynamic_cast<UnitWindow*>(unit->MyDetailWindow);
    ASSERT_NE(w, nullptr);
    w->show();
    w->SegmentedControl1_Action(2);
    FilterByRangeNumber* filter = w->filterDialog();
    ASSERT_NE(filter, nullptr);
    filter->show();
    QTest::keyClicks(&filter->minField(), QStringLiteral("abc"));

    QStringList unseen;
    int lines = 0;
    auto seen = questionanswers::onNextSheet<AreYouSureDialog>([&](AreYouSureDialog& sheet) {
        unseen = promptlines::unseenParts(sheet, &lines);
        sample(sheet, QStringLiteral("range_filter_question"));
        QTest::keyClick(&sheet, Qt::Key_Escape);
    });
    QTest::mouseClick(ui::Control<QPushButton>(filter, QStringLiteral("OKButton")), Qt::LeftButton);
    ASSERT_TRUE(seen->shown);
    EXPECT_TRUE(seen->prompt.endsWith(QStringLiteral("not between 0 and 0?"))) << seen->prompt.toStdString();
    EXPECT_GE(lines, 4);
    EXPECT_TRUE(unseen.isEmpty()) << unseen.join(u'\n').toStdString();
    std::vector<double> left;
    for (const Record& r : recordsOnDisk(kId))
        left.push_back(r.second);
    EXPECT_EQ(left, (std::vector<double>{-1, 0, 50})) << "answered no";
}

TEST_F(UnitWindowTest, ReadyMadeRangesFollowTheCalendar)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
    UnitWindow& w = open(*unit);
    struct Row {
        int tag;
        QDateTime now, start;
    };
    const Row rows[] = {
        {30, QDateTime(QDate(2021, 3, 15), QTime(9, 30)), QDateTime(QDate(2021, 2, 13), QTime(9, 30))},
        {24, QDateTime(QDate(2024, 3, 1), QTime(10, 0)), QDateTime(QDate(2024, 2, 29), QTime(10, 0))},
    };
    for (const Row& row : rows) {
        services.clock.localNow = row.now;
        prompts.answerPopUp(QVariant(row.tag));
        w.PopupArrow1_MouseDown();
        EXPECT_EQ(control<QDateTimeEdit>(w, "QueryStartDatePicker").dateTime(), row.start) << row.tag;
        EXPECT_EQ(control<QDateTimeEdit>(w, "QueryEndDatePicker").dateTime(), row.now) << row.tag;
    }
    prompts.answerPopUp(QVariant(0));
    w.PopupArrow1_MouseDown();
    EXPECT_EQ(control<QDateTimeEdit>(w, "QueryEndDatePicker").dateTime(), DateValue(kBase + 120).toQDateTime());
}

// Datapoint lists opened one after another, each down and right of the
// one before as a window manager's cascade puts them: every one opens
// wholly on the screen, the late ones moved back from its bottom and
// right edges, at their size.
TEST_F(UnitWindowTest, ACascadeOfDatapointListsOpensWhollyOnTheScreen)
{
    const ui::ScreenKeeper keeper;
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(20, kBase, 60));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint next = area.center() - QPoint(200, 200);
    std::vector<QueryListWindow*> lists;
    for (int i = 0; i < 8; ++i) {
        auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
        list->setGeometry(QRect(next, list->size()));
        next += QPoint(40, 40);
        list->show();
        list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 3600));
        lists.push_back(list);
    }
    for (QueryListWindow* list : lists)
        ASSERT_TRUE(testsupport::waitUntil([&] { return ui::PlacedOnScreen(list); }, 5000));
    QApplication::processEvents();
    for (QueryListWindow* list : lists) {
        const QRect frame = list->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(list->size(), lists.front()->size());
    }
    EXPECT_NE(lists.back()->geometry().topLeft(), area.center() - QPoint(200, 200) + QPoint(7 * 40, 7 * 40))
        << "the last one was moved";
}

TEST_F(UnitWindowTest, TheListLoadsInBlocksAndStopsAtTheEndDate)
{
    // 400 records a minute apart; the range holds records 50 to 299.
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(400, kBase, 60));
    auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    list->show();
    list->RunQuery(kId, DateValue(kBase + 50 * 60), DateValue(kBase + 299 * 60));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Query: Lamp"));
    EXPECT_EQ(list->list().rowCount(), 100);
    EXPECT_EQ(text(*list, "LoadingStatusLabel"), QStringLiteral("Loaded 100 records..."));
    EXPECT_EQ(list->list().cell(0, 0), dateText(kBase + 50 * 60));
    sample(*list, QStringLiteral("datapoint_list_loading"));
    list->loadBlock();
    EXPECT_TRUE(list->loading());
    EXPECT_EQ(text(*list, "LoadingStatusLabel"), QStringLiteral("Loaded 200 records..."));
    list->loadBlock();  // record 300 is past the end date
    EXPECT_FALSE(list->loading());
    EXPECT_EQ(list->list().rowCount(), 250);
    EXPECT_EQ(text(*list, "LoadingStatusLabel"), QStringLiteral("250 records displayed"));
    EXPECT_FALSE(control<QWidget>(*list, "CancelButton").isVisible());
    sample(*list, QStringLiteral("datapoint_list"));

    auto* cancelled = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    cancelled->RunQuery(kId, DateValue(kBase), DateValue(kBase + 1e6));
    cancelled->loadBlock();
    cancelled->CancelButton_Action();
    EXPECT_EQ(text(*cancelled, "LoadingStatusLabel"), QStringLiteral("200 records loaded. Query is not complete."));

    auto* missing = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    missing->RunQuery(999, DateValue(kBase), DateValue(kBase + 60));
    EXPECT_EQ(missing->windowTitle(), QStringLiteral("Untitled"));
    EXPECT_EQ(text(*missing, "DatesText"), QStringLiteral("unit for this query is no longer available"));
}

TEST_F(UnitWindowTest, TheListSortsByTimeAndByNumber)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), {{kBase, 10}, {kBase + 1, -5}, {kBase + 2, 2}});
    auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 10));
    list->list().pressHeader(1);
    EXPECT_EQ((QStringList{list->list().cell(0, 1), list->list().cell(1, 1), list->list().cell(2, 1)}),
              (QStringList{"-5", "2", "10"}));
    list->list().pressHeader(0);
    EXPECT_EQ(list->list().cellTag(0, 0).toDouble(), kBase);
}

TEST_F(UnitWindowTest, DeletingSelectedRecordsAsksAndRemovesExactlyThose)
{
    const auto records = storetest::ascending(6, kBase, 60);
    auto unit = addUnit(kId, QStringLiteral("Lamp"), records);
    auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 3600));

    list->EditClear_Action();  // nothing selected: no question, no rewrite
    EXPECT_TRUE(prompts.asked.empty());

    list->list().pressHeader(1);  // any sort order
    list->list().selectRows({1, 3});
    const double a = list->list().cellTag(1, 0).toDouble();
    const double b = list->list().cellTag(3, 0).toDouble();
    prompts.answerYesNo(false);
    list->EditClear_Action();
    EXPECT_EQ(list->list().rowCount(), 6);
    EXPECT_EQ(recordsOnDisk(kId), records);

    prompts.answerYesNo(true);
    list->EditClear_Action();
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("are you sure you want to delete the selected datapoints of "
                                                        "\"Lamp\"? This action cannot be undone."));
    EXPECT_EQ(list->list().rowCount(), 4);
    auto expected = records;
    std::erase_if(expected, [&](const Record& r) { return r.first == a || r.first == b; });
    EXPECT_EQ(recordsOnDisk(kId), expected);
    EXPECT_EQ(unit->RecordCount, 4u);
}

// Deleting every record asks once more; the list keeps its rows as long as
// the store keeps their records, whatever the answers.
TEST_F(UnitWindowTest, DeletingEveryListedRecordAsksAgainAndTheListFollowsTheStore)
{
    const auto records = storetest::ascending(4, kBase, 60);
    auto unit = addUnit(kId, QStringLiteral("Lamp"), records);
    UnitWindow& w = open(*unit);
    auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 3600));
    list->list().pressHeader(1);
    list->list().selectRows({0, 1, 2, 3});

    // Busy elsewhere: refused, rows and records stay.
    unit->disableUpdates();
    prompts.answerYesNo(true);
    list->EditClear_Action();
    unit->enableUpdatesMainThread();
    EXPECT_EQ(prompts.asked.back().kind, testsupport::ScriptedPrompts::Kind::Message);
    EXPECT_EQ(list->list().rowCount(), 4);

    // Yes, then no to removing the whole history.
    prompts.asked.clear();
    prompts.answerYesNo(true);
    prompts.answerYesNo(false);
    list->EditClear_Action();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].text, QStringLiteral("this will delete every record of \"Lamp\". Are you sure?"));
    EXPECT_EQ(list->list().rowCount(), 4);
    EXPECT_EQ(list->list().selectedCount(), 4);
    EXPECT_EQ(recordsOnDisk(kId), records);
    EXPECT_EQ(text(w, "LastRecordText"), dateText(records.back().first));

    prompts.answerYesNo(true);
    prompts.answerYesNo(true);
    list->EditClear_Action();
    EXPECT_EQ(prompts.unscripted, 0);
    EXPECT_EQ(list->list().rowCount(), 0);
    EXPECT_TRUE(recordsOnDisk(kId).empty());
    EXPECT_EQ(text(w, "RecordCountText"), QStringLiteral("0"));
    EXPECT_EQ(text(w, "LastRecordText"), QStringLiteral("n/a"));
}

// Both questions of a delete chosen from the menu open as sheets over the
// list: the list's own, and the store's before it removes a unit's whole
// history, which the store asks without knowing any window.
TEST_F(UnitWindowTest, BothDeleteQuestionsOfTheListOpenOverIt)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(2, kBase, 60));
    SheetPrompts sheets;
    auto* list = new QueryListWindow(catalogue, services.files, sheets, &menus);
    list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 3600));
    list->show();
    QApplication::setActiveWindow(list);
    list->list().selectRows({0, 1});

    std::vector<QWidget*> over;
    std::shared_ptr<questionanswers::Seen> second;
    std::function<void(AreYouSureDialog&)> answer = [&](AreYouSureDialog& d) {
        over.push_back(d.parentWidget());
        if (over.size() == 1)
            second = questionanswers::onNextSheet<AreYouSureDialog>(answer);
        d.OKButton()->click();
    };
    auto first = questionanswers::onNextSheet<AreYouSureDialog>(answer);
    menus.item(QStringLiteral("EditClear")).action()->trigger();
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0], list);
    EXPECT_EQ(over[1], list) << "the store's question, in the middle of the screen";
    EXPECT_EQ(list->list().rowCount(), 0);
    EXPECT_TRUE(recordsOnDisk(kId).empty());
}

// The unit window's "Last Record:" follows what a delete leaves: the last
// record kept, or "n/a" when none is.
TEST_F(UnitWindowTest, LastRecordFollowsWhatADeleteKeeps)
{
    const std::vector<Record> records{{kBase, 1}, {kBase + 60, 2}, {kBase + 120, 3}};
    struct Row {
        const char* name;
        std::function<void(cDatabase&, Prompts&)> remove;
        const char* last;  // "n/a", or nothing for the date below
        double lastDate;
        bool asks = false;
    };
    const Row rows[] = {
        {"the last record by date",
         [](cDatabase& u, Prompts& p) {
             QSet<double> d{kBase + 120};
             u.DeletePointsByDate(&d, p);
         },
         nullptr, kBase + 60},
        {"every record by date",
         [](cDatabase& u, Prompts& p) {
             QSet<double> d{kBase, kBase + 60, kBase + 120};
             u.DeletePointsByDate(&d, p);
         },
         "n/a", 0, true},
        {"a range keeping the first two", [](cDatabase& u, Prompts& p) { u.DeleteDataOutOfRange(2, 0, p); }, nullptr,
         kBase + 60},
        {"a range keeping nothing", [](cDatabase& u, Prompts& p) { u.DeleteDataOutOfRange(100, 50, p); }, "n/a", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path(cDatabase::SettingsFileName(kId)));  // the row before saved its own
        auto unit = addUnit(kId, QStringLiteral("Lamp"), records);
        UnitWindow& w = open(*unit);
        prompts.asked.clear();
        if (row.asks)
            prompts.answerYesNo(true);  // removing every record by date asks
        row.remove(*unit, prompts);
        EXPECT_EQ(prompts.asked.size(), row.asks ? 1u : 0u);
        EXPECT_EQ(text(w, "LastRecordText"), row.last ? QString::fromLatin1(row.last) : dateText(row.lastDate));
        if (row.last) {
            EXPECT_FALSE(unit->LastRecordDate.has_value());
            EXPECT_EQ(text(w, "FirstRecordText"), QStringLiteral("n/a"));
            // The next value is stored whatever its date, as in a new unit.
            unit->AppendDatapoint(kBase + 30, 7, false);
            EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{kBase + 30, 7}}));
            EXPECT_EQ(text(w, "LastRecordText"), dateText(kBase + 30));
        }
        w.close();
        QApplication::processEvents();
        catalogue.gUnitIndexByID->remove(kId);
        catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Lamp")));
    }
}

TEST_F(UnitWindowTest, SavingWritesTheRowsAsShownInTheCLocale)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), {{kBase, -3.25}, {kBase + 60, 1.123456789}, {kBase + 120, 0}});
    auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 3600));
    list->list().setCell(2, 0, QStringLiteral("Jan 2, 2004"));  // a date text with a comma
    const QString target = path(QStringLiteral("query.csv"));
    storetest::writeAll(target, "old contents\n");
    prompts.answerSaveFile(target);
    list->FileSave_Action();
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("query.csv"));
    const QByteArray expected =
        dateText(kBase).toUtf8() + ",-3.25\n" + dateText(kBase + 60).toUtf8() + ",1.1234568\n\"Jan 2, 2004\",0\n";
    EXPECT_EQ(storetest::readAll(target), expected);

    prompts.answerSaveFile(std::nullopt);  // cancelled: nothing written
    list->list().deleteAllRows();
    list->FileSave_Action();
    EXPECT_EQ(storetest::readAll(target), expected);
}


// ---- a window left open on a unit that went away ----

// The bytes and the file of each of a unit's files: a rewrite with the same
// bytes still shows, as a new file took the name.
struct FileState {
    QByteArray bytes;
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path)
{
    struct stat info {};
    FileState state{storetest::readAll(path), 0};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        state.inode = info.st_ino;
    return state;
}

// Every kind of window that shows a unit, opened on "Lamp", which the
// orphaned units window then deletes; the host reports a new unit under
// the same id, with records at some of the old one's dates. Each command
// of the stale window, driven as the person drives it, leaves the new
// unit's files as they were, and the person is told that the window's unit
// is gone and which unit the id names now.
TEST_F(UnitWindowTest, AWindowWhoseUnitWentAwayLeavesTheUnitThatTookItsIdAlone)
{
    // More than a block: the list is still loading when its unit goes.
    const std::vector<Record> oldRecords = storetest::ascending(150, kBase, 60);
    enum class Opened { Before, After };
    struct Row {
        const char* name;
        // The new unit's records.
        std::vector<Record> records;
        // The datapoint list (open before the deletion) or the unit window.
        bool list;
        Opened opened;
        // Drives the window's command; the list's rows at the old dates
        // are selected beforehand.
        std::function<void(QWidget&)> act;
        // The person is told (else the window closed itself, telling by
        // going).
        bool told;
    };
    auto menuDelete = [this](QWidget& w) {
        QApplication::setActiveWindow(&w);
        prompts.answerYesNo(true);
        prompts.answerYesNo(true);
        menus.item(QStringLiteral("EditClear")).action()->trigger();
    };
    auto click = [this](const char* name) {
        return [this, name](QWidget& w) {
            prompts.answerYesNo(true);
            QTest::mouseClick(&control<QAbstractButton>(w, name), Qt::LeftButton);
        };
    };
    const Row rows[] = {
        {"list, Delete of a row whose date the new unit has",
         {{kBase, 7}, {kBase + 300, 8}},
         true,
         Opened::Before,
         menuDelete,
         true},
        {"list, Delete of the new unit's only record", {{kBase + 60, 7}}, true, Opened::Before, menuDelete, true},
        {"list, Delete with no date of the new unit's", {{kBase + 90, 7}}, true, Opened::Before, menuDelete, true},
        {"list, loading on after the deletion",
         {{kBase, 7}, {kBase + 60, 8}},
         true,
         Opened::Before,
         [](QWidget& w) { static_cast<QueryListWindow&>(w).loadBlock(); },
         false},
        {"unit window, open at the deletion",
         {{kBase, 7}},
         false,
         Opened::Before,
         [](QWidget& w) { w.close(); },
         false},
        {"unit window, Enabled", {{kBase, 7}}, false, Opened::After, click("EnabledCheckbox"), true},
        {"unit window, Ignore Offs", {{kBase, 7}}, false, Opened::After, click("IgnoreOffCheckbox"), true},
        {"unit window, retention",
         {{kBase, 7}},
         false,
         Opened::After,
         [](QWidget& w) { control<QComboBox>(w, "ReapPopup").setCurrentText("90 days"); },
         true},
        {"unit window, Validate", {{kBase, 7}, {kBase + 60, 8}}, false, Opened::After, click("segment0"), true},
        {"unit window, Rebuild", {{kBase, 7}, {kBase + 60, 8}}, false, Opened::After, click("segment1"), true},
        {"unit window, Filter OK",
         {{kBase, 7}, {kBase + 60, 800}},
         false,
         Opened::After,
         [](QWidget& w) {
             auto& unitWindow = static_cast<UnitWindow&>(w);
             unitWindow.SegmentedControl1_Action(2);
             if (FilterByRangeNumber* sheet = unitWindow.filterDialog()) {
                 sheet->maxField().setText(QStringLiteral("10"));
                 sheet->minField().setText(QStringLiteral("0"));
                 QTest::mouseClick(ui::Control<QPushButton>(sheet, QStringLiteral("OKButton")), Qt::LeftButton);
             }
         },
         true},
        {"unit window, Delete", {{kBase, 7}}, false, Opened::After, click("DeleteButton"), true},
        {"unit window, Run", {{kBase, 7}}, false, Opened::After, click("RunQueryButton"), true},
        {"unit window, a limit typed and the window closed",
         {{kBase, 7}},
         false,
         Opened::After,
         [](QWidget& w) {
             control<QCheckBox>(w, "minCheckbox").setChecked(true);
             QTest::keyClicks(&control<QLineEdit>(w, "MinField"), QStringLiteral("5"));
             w.close();
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prompts.forget();
        auto old = addUnit(kId, QStringLiteral("Lamp"), oldRecords);
        catalogue.FlushPendingSaves();
        QPointer<QWidget> window;
        auto openWindow = [&] {
            if (row.list) {
                auto* list = new QueryListWindow(catalogue, services.files, prompts, &menus);
                list->show();
                list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 1e6));
                window = list;
            } else {
                UnitWindow& w = open(*old);
                w.show();
                window = &w;
            }
        };
        if (row.opened == Opened::Before)
            openWindow();
        ASSERT_EQ(catalogue.DeleteUnits({old}, {}), 1);
        QApplication::processEvents();
        auto fresh = addUnit(kId, QStringLiteral("Lamp again"), row.records);
        ASSERT_TRUE(fresh->MyXML->SaveToFile(*fresh->DictionaryFile));
        catalogue.events().RaiseUnitListChanged();
        QApplication::processEvents();
        if (row.opened == Opened::After)
            openWindow();
        if (auto* list = qobject_cast<QueryListWindow*>(window.data())) {
            EXPECT_EQ(list->windowTitle(), QStringLiteral("Query: Lamp (deleted)"));
            list->list().selectRows({0, 1, 2});
        }
        const std::vector<QString> files{dataPath(kId), indexPath(kId), path(cDatabase::SettingsFileName(kId))};
        std::vector<FileState> before;
        for (const QString& file : files)
            before.push_back(fileState(file));
        const int rowsBefore = row.list && window ? static_cast<QueryListWindow*>(window.data())->list().rowCount() : 0;

        if (window)
            row.act(*window);
        QApplication::processEvents();
        threads.Reset();

        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(fileState(files[i]) == before[i]) << files[i].toStdString() << " changed";
        EXPECT_EQ(recordsOnDisk(kId), row.records);
        EXPECT_EQ(catalogue.GetDatabaseByID(kId), fresh);
        EXPECT_EQ(fresh->RecordCount, row.records.size());
        for (const auto& question : prompts.asked) {
            EXPECT_FALSE(question.text.contains(QStringLiteral("Lamp again")) &&
                         question.kind == testsupport::ScriptedPrompts::Kind::YesNo)
                << "asked about the new unit: " << question.text.toStdString();
        }
        if (row.list && window) {
            EXPECT_EQ(static_cast<QueryListWindow*>(window.data())->list().rowCount(), rowsBefore)
                << "the list keeps the old unit's rows and gains none of the new unit's";
        }
        if (row.told && prompts.asked.empty()) {
            ADD_FAILURE() << "nothing was said";
        } else if (row.told) {
            EXPECT_EQ(prompts.asked.back().kind, testsupport::ScriptedPrompts::Kind::Message);
            EXPECT_EQ(prompts.asked.back().text.toStdString(),
                      QStringLiteral("The database entry \"Lamp\" that this window was opened for has been deleted. "
                                     "Nothing was changed. Its id %1 belongs to the database entry \"Lamp again\" "
                                     "now, which was left alone.")
                          .arg(kId)
                          .toStdString());
        } else if (!row.list) {
            EXPECT_TRUE(!window || !window->isVisible()) << "the window closed with its unit";
        }

        if (window)
            window->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        catalogue.gUnitIndexByID->remove(kId);
        catalogue.gUnitIndexByName->remove(IndexSupport::NameKey(QStringLiteral("Lamp again")));
        for (const QString& file : files)
            QFile::remove(file);
    }
}

// The unit goes while the store asks whether to remove its whole history,
// and the host makes a new one under its id: the yes removes nothing of the
// new unit's, and the person is told.
TEST_F(UnitWindowTest, AUnitGoneDuringTheStoresQuestionKeepsTheNewUnitsRecords)
{
    auto old = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(2, kBase, 60));
    catalogue.FlushPendingSaves();
    auto* list = new QueryListWindow(catalogue, services.files, prompts, &menus);
    list->show();
    list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 3600));
    list->list().selectRows({0, 1});
    const std::vector<Record> fresh{{kBase, 7}, {kBase + 60, 8}};
    std::shared_ptr<cDatabase> again;
    prompts.onAsk = [&](const testsupport::ScriptedPrompts::Question& question) {
        if (!question.text.startsWith(QStringLiteral("this will delete every record")))
            return;
        EXPECT_EQ(catalogue.DeleteUnits({old}, {}), 1);
        again = addUnit(kId, QStringLiteral("Lamp again"), fresh);
    };
    prompts.answerYesNo(true);
    prompts.answerYesNo(true);
    QApplication::setActiveWindow(list);
    menus.item(QStringLiteral("EditClear")).action()->trigger();
    prompts.onAsk = {};
    ASSERT_NE(again, nullptr) << "the store asked its question";
    EXPECT_EQ(recordsOnDisk(kId), fresh);
    EXPECT_EQ(again->RecordCount, 2u);
    EXPECT_EQ(prompts.asked.back().kind, testsupport::ScriptedPrompts::Kind::Message);
    EXPECT_TRUE(prompts.asked.back().text.startsWith(QStringLiteral("The database entry \"Lamp\" that this window")));
    EXPECT_EQ(list->list().rowCount(), 2);
}

// The list's question names the unit it deletes from.
TEST_F(UnitWindowTest, TheListsDeleteQuestionNamesItsUnit)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(2, kBase, 60));
    auto* list = new QueryListWindow(catalogue, services.files, services.prompts, &menus);
    list->RunQuery(kId, DateValue(kBase), DateValue(kBase + 3600));
    list->list().selectRows({0});
    prompts.answerYesNo(false);
    list->EditClear_Action();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("are you sure you want to delete the selected datapoints of "
                                                    "\"Lamp\"? This action cannot be undone."));
    EXPECT_EQ(recordsOnDisk(kId).size(), 2u);
}

// A settings save the disk refuses (a read-only database folder here) is
// told in one plain line, not trapped as an internal error; the unit keeps
// the change in memory, and the change reaches the file once the folder
// takes files again, with no further change. One row for each control that
// saves the unit's settings, driven as a person drives it.
struct SettingsControl {
    const char* name;
    std::function<void(UnitWindow&)> drive;
    // Whether a document holds the change.
    std::function<bool(const CXML&)> holds;
};

void PrintTo(const SettingsControl& row, std::ostream* os)
{
    *os << row.name;
}

void clickBox(UnitWindow& w, const char* name)
{
    QCheckBox& box = *ui::Control<QCheckBox>(&w, QString::fromLatin1(name));
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
}

const SettingsControl kSettingsControls[] = {
    {"enabled", [](UnitWindow& w) { clickBox(w, "EnabledCheckbox"); },
     [](const CXML& xml) { return !xml.getBooleanValue(QStringLiteral("Enabled"), true); }},
    {"ignore_offs", [](UnitWindow& w) { clickBox(w, "IgnoreOffCheckbox"); },
     [](const CXML& xml) { return xml.getBooleanValue(QStringLiteral("IgnoreOff"), false); }},
    {"save_all", [](UnitWindow& w) { clickBox(w, "SaveAllCheckbox"); },
     [](const CXML& xml) { return xml.getBooleanValue(QStringLiteral("SaveAll"), false); }},
    {"retention",
     [](UnitWindow& w) {
         QComboBox& reap = *ui::Control<QComboBox>(&w, QStringLiteral("ReapPopup"));
         reap.setFocus();
         QTest::keyClick(&reap, Qt::Key_Up);  // from "forever" to "5 years"
     },
     [](const CXML& xml) { return xml.GetIntegerValue(QStringLiteral("ReapDays"), -1) == 1825; }},
    {"limits",
     [](UnitWindow& w) {
         clickBox(w, "minCheckbox");
         QLineEdit& field = *ui::Control<QLineEdit>(&w, QStringLiteral("MinField"));
         field.setFocus();
         QTest::keyClicks(&field, QStringLiteral("12.5"));
         w.close();  // the limits are saved as the window closes
     },
     [](const CXML& xml) {
         return xml.getBooleanValue(QStringLiteral("UseMinValue"), false) &&
                xml.GetDoubleValue(QStringLiteral("MinValue"), 0) == 12.5;
     }},
};

class UnitWindowSaveFailureTest : public UnitWindowTest {
protected:
    void SetUp() override
    {
        UnitWindowTest::SetUp();
        // As the program runs: what escapes an event is logged as trapped.
        App::InstallUnhandledErrorPolicy();
        catalogue.gSaveRetryPeriodMs = 50;
    }
    void TearDown() override
    {
        UnitWindowTest::TearDown();
        cThread::SetTrappedExceptionHandler(nullptr);
    }
    QString logText() const { return log->messages().join(u'\n'); }
};

class UnitWindowSettingsSaveTest : public UnitWindowSaveFailureTest,
                                   public ::testing::WithParamInterface<SettingsControl> {};

TEST_P(UnitWindowSettingsSaveTest, ARefusedSaveIsToldPlainlyAndTriedAgainUntilItLands)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
    UnitWindow& w = open(*unit);
    w.show();
    {
        testsupport::ReadOnlyFolder readOnly(dir.path());
        ASSERT_TRUE(readOnly.RefusesNewFiles());
        GetParam().drive(w);
        QApplication::processEvents();
        testsupport::spinEventLoop(150);  // retries that fail again are counted, not told
        EXPECT_FALSE(log->containsPart(QStringLiteral("trapped"))) << logText().toStdString();
        EXPECT_EQ(log->countPart(QStringLiteral("not saved")), 1) << logText().toStdString();
        const QStringList told = log->messages().filter(QStringLiteral("not saved"));
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("unit \"Lamp\": "))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("tried again every minute and at quit"))) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("CXML::"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << told[0].toStdString();
        EXPECT_TRUE(GetParam().holds(*unit->MyXML)) << "kept in memory";
        EXPECT_FALSE(GetParam().holds(*settingsOnDisk()));
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return GetParam().holds(*settingsOnDisk()); }, 5000))
        << logText().toStdString();
    EXPECT_EQ(log->countPart(QStringLiteral("are saved again")), 1) << logText().toStdString();
    EXPECT_EQ(log->countPart(QStringLiteral("not saved")), 1) << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Controls, UnitWindowSettingsSaveTest, ::testing::ValuesIn(kSettingsControls),
                         [](const ::testing::TestParamInfo<SettingsControl>& info) {
                             return std::string(info.param.name);
                         });

// A quit while the folder still refuses the file neither waits for it nor
// passes over it in silence.
TEST_F(UnitWindowSaveFailureTest, AQuitWhileTheSaveFailsSaysWhatIsLostAndEnds)
{
    auto unit = addUnit(kId, QStringLiteral("Lamp"), storetest::ascending(3, kBase, 60));
    UnitWindow& w = open(*unit);
    w.show();
    testsupport::ReadOnlyFolder readOnly(dir.path());
    ASSERT_TRUE(readOnly.RefusesNewFiles());
    clickBox(w, "EnabledCheckbox");
    QApplication::processEvents();
    try {
        catalogue.CommitAllData();  // the store's part of the quit
    } catch (const std::exception&) {
        // The start-up cache cannot be written in the folder either: the
        // quit's caller tells that.
    }
    const QStringList told = log->messages().filter(QStringLiteral("quitting with the settings of"));
    ASSERT_EQ(told.size(), 1) << logText().toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Lamp"))) << told[0].toStdString();
    EXPECT_FALSE(log->containsPart(QStringLiteral("trapped"))) << logText().toStdString();
    EXPECT_FALSE(QFile::exists(path(cDatabase::SettingsFileName(kId))));
}

}  // namespace
