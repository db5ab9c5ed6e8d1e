// The unit list over a catalogue of thousands of units: filling, marks,
// sorting, selection kept across rebuilds, the store's events reaching
// single rows, the toolbar's and Database menu's commands on the selected
// units' settings, Return and double-click, the host-status dot.

#include "ui/unitlist/UnitListWindow.h"

#include "core/App.h"
#include "core/CXML.h"
#include "platform/NumberFormat.h"
#include "platform/QuitSignals.h"
#include "platform/cThread.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/UnitEvents.h"
#include "store/diskCache.h"
#include "tests/support/FakeFileLayer.h"
#include "tests/support/QuitPath.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/CatalogueUnits.h"
#include "ui/common/ListBox.h"
#include "ui/common/MenuModel.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitLIstToolbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include <map>

namespace {

using catalogueunits::addUnit;

// Detail windows as the store asks for them: counted per unit.
class CountingWindows : public StoreLinks::UnitWindowFactory {
public:
    struct Window : StoreLinks::UnitDetailWindowLink {
        int* shows;
        explicit Window(int* s) : shows(s) {}
        void Show() override { ++*shows; }
    };
    std::map<double, int> made;
    std::map<double, int> shown;
    std::vector<std::unique_ptr<Window>> windows;
    StoreLinks::UnitDetailWindowLink* NewUnitWindow(cDatabase& unit) override
    {
        ++made[unit.UniqueID];
        windows.push_back(std::make_unique<Window>(&shown[unit.UniqueID]));
        return windows.back().get();
    }
};

class UnitListWindowTest : public ::testing::Test {
protected:
    IndexSupport catalogue;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    }
    void TearDown() override
    {
        if (UnitListWindow* w = UnitListWindow::gDatabaseListWindow(bar)) {
            w->close();
            QApplication::processEvents();
        }
        // A closed window is deleted later; it goes with the test that made it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Detail windows open through `unitWindows` (null: none).
    UnitListWindow& open(StoreLinks::UnitWindowFactory* unitWindows = nullptr)
    {
        UnitListWindow* w = UnitListWindow::ShowDatabaseListWindow(bar, catalogue, nullptr, unitWindows);
        list = w->UnitListbox();
        return *w;
    }
    int rowOf(double id) const { return list->rowWithTag(0, id); }
    void select(std::initializer_list<double> ids)
    {
        std::vector<int> rows;
        for (double id : ids)
            rows.push_back(rowOf(id));
        list->selectRows(rows);
    }
    // Runs `during` in the middle of a selection command, once it has
    // changed its `nth` unit, then lets the command's time slice pass, so
    // that it serves the window system (and runs what `during` posted)
    // before its next unit. The ids the command changed, in order.
    const std::vector<double>& duringTheCommand(size_t nth, std::function<void()> during)
    {
        changedIds.clear();
        QObject::connect(&catalogue.events(), &UnitEvents::settingsChanged, list,
                         [this, nth, during = std::move(during)](double id) {
                             changedIds.push_back(id);
                             if (changedIds.size() != nth)
                                 return;
                             during();
                             QThread::msleep(cApplication::kJobServeMs + 10);
                         });
        return changedIds;
    }
    std::vector<double> changedIds;

    CXMLRef savedSettings(double id) const
    {
        auto doc = std::make_shared<CXML>();
        const FolderItem file = catalogue.state().gDatabaseFolder.Child(cDatabase::SettingsFileName(id));
        if (!file.Exists())
            return nullptr;
        doc->loadFromFile(file);
        return doc;
    }

    QTemporaryDir dir;
    // Holds the one unit list window.
    MenuBar1 bar;
    ListBox* list = nullptr;
};

TEST_F(UnitListWindowTest, FiveThousandUnitsAreListedByNameWithCountsAndTheSelectionSurvivesRebuilds)
{
    catalogueunits::addUnits(catalogue, 5000);
    UnitListWindow& window = open();
    ASSERT_EQ(list->rowCount(), 5000);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Database Unit List"));
    EXPECT_EQ(list->heading(0), QStringLiteral("Name"));
    EXPECT_EQ(list->heading(1), QStringLiteral("Count"));
    // Opened sorted by name.
    EXPECT_EQ(list->sortedColumn(), 0);
    for (int r = 1; r < list->rowCount(); ++r)
        ASSERT_LT(list->cell(r - 1, 0), list->cell(r, 0));
    const int row = rowOf(1000 + 1);
    const IndexSupport::UnitRef unit = catalogue.GetDatabaseByID(1001);
    EXPECT_EQ(list->cell(row, 0), unit->name);
    EXPECT_EQ(list->cell(row, 1), Format(double(unit->RecordCount), QStringLiteral("#,###,###,###,###")));

    // Sorted by Count the numbers are in order, not their texts.
    list->pressHeader(1);
    for (int r = 1; r < list->rowCount(); ++r)
        ASSERT_LE(CDbl(list->cell(r - 1, 1)), CDbl(list->cell(r, 1)));

    // Every other unit selected; a rebuild with one unit gone and one new
    // unit keeps exactly the surviving selected units selected.
    std::vector<int> rows;
    for (int r = 0; r < list->rowCount(); r += 2)
        rows.push_back(r);
    list->selectRows(rows);
    std::set<double> selected;
    for (int r : list->selectedRows())
        selected.insert(list->cellTag(r, 0).toDouble());
    const double gone = *selected.begin();
    catalogue.gUnitIndexByID->remove(gone);
    selected.erase(gone);
    addUnit(catalogue, 99999, QStringLiteral("newcomer"), 3);
    catalogue.events().RaiseUnitListChanged();
    ASSERT_EQ(list->rowCount(), 5000);
    std::set<double> after;
    for (int r : list->selectedRows())
        after.insert(list->cellTag(r, 0).toDouble());
    EXPECT_EQ(after, selected);
    EXPECT_EQ(list->sortedColumn(), 1);
}

TEST_F(UnitListWindowTest, NamesCarryTheirMarksAndCountsSortAsNumbers)
{
    struct Case {
        const char* name;
        std::optional<bool> enabled;
        std::optional<bool> ignoreOff;
        quint32 records;
        const char* shown;
    };
    const Case cases[] = {
        {"Plain", {}, {}, 9, "Plain"},
        {"Off", false, {}, 1000, "Off (disabled)"},
        {"Quiet", {}, true, 12345, "Quiet (ignoring offs)"},
        {"Both", false, true, 0, "Both (disabled) (ignoring offs)"},
        {"Explicit", true, false, 5, "Explicit"},
    };
    double id = 1;
    for (const Case& c : cases) {
        const IndexSupport::UnitRef unit = addUnit(catalogue, id++, QString::fromLatin1(c.name), c.records);
        if (c.enabled)
            unit->MyXML->SetBooleanValue(QStringLiteral("Enabled"), *c.enabled);
        if (c.ignoreOff)
            unit->MyXML->SetBooleanValue(QStringLiteral("IgnoreOff"), *c.ignoreOff);
    }
    open();
    id = 1;
    for (const Case& c : cases)
        EXPECT_EQ(list->cell(rowOf(id++), 0), QString::fromLatin1(c.shown)) << c.name;
    list->pressHeader(1);
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r)
        names << list->cell(r, 0).section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(names, (QStringList{"Both", "Explicit", "Plain", "Off", "Quiet"}));
}

TEST_F(UnitListWindowTest, StoreEventsChangeOneRowWithoutRebuilding)
{
    catalogueunits::addUnits(catalogue, 200);
    addUnit(catalogue, 7, QStringLiteral("Lamp"), 5);
    open();
    int rebuilds = 0;
    // A rebuild would drop and re-add every row. The connections end with
    // this test: the closed window is deleted later, and its list's last
    // signals must not reach this test's counter then.
    const QMetaObject::Connection removals =
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list, [&] { ++rebuilds; });
    const QMetaObject::Connection resets =
        QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, [&] { ++rebuilds; });
    const int other = rowOf(1000);
    const QString before = list->cell(other, 1);

    catalogue.events().RaiseRecordsChanged(7, 1234567);
    EXPECT_EQ(list->cell(rowOf(7), 1), Format(1234567, QStringLiteral("#,###,###,###,###")));
    EXPECT_EQ(list->cell(other, 1), before);
    EXPECT_EQ(rebuilds, 0);

    catalogue.events().RaiseRekeyed(7, 8);
    EXPECT_EQ(rowOf(7), -1);
    ASSERT_GE(rowOf(8), 0);
    catalogue.events().RaiseRecordsChanged(8, 2);
    EXPECT_EQ(list->cell(rowOf(8), 1), QStringLiteral("2"));
    // Events for units without a row change nothing.
    catalogue.events().RaiseRecordsChanged(7, 99);
    catalogue.events().RaiseDeleted(12345678);
    EXPECT_EQ(list->rowCount(), 201);

    catalogue.events().RaiseDeleted(8);
    EXPECT_EQ(rowOf(8), -1);
    EXPECT_EQ(list->rowCount(), 200);
    EXPECT_EQ(rebuilds, 1);  // the one removed row
    QObject::disconnect(removals);
    QObject::disconnect(resets);

    // Closed, the window hears nothing and the next one is new.
    UnitListWindow::gDatabaseListWindow(bar)->close();
    EXPECT_EQ(UnitListWindow::gDatabaseListWindow(bar), nullptr);
    catalogue.events().RaiseRecordsChanged(1000, 1);
}

TEST_F(UnitListWindowTest, ToolbarRowsSetTheSelectedUnitsSettingsAndSaveThem)
{
    struct Case {
        const char* row;
        const char* key;
        QString value;
        bool rebuilds;
    };
    const Case cases[] = {
        {"Disable Selection", "Enabled", "False", true},
        {"ENABLE SELECTION", "Enabled", "True", true},
        {"Ignore Offs", "IgnoreOff", "True", true},
        {"record offs", "IgnoreOff", "False", true},
        {"30 days", "ReapDays", "30", false},
        {"6 months", "ReapDays", "186", false},
        {"1 year", "ReapDays", "366", false},
        {"forever", "ReapDays", "-1", false},
    };
    addUnit(catalogue, 1, QStringLiteral("A"), 1);
    addUnit(catalogue, 2, QStringLiteral("B"), 1);
    addUnit(catalogue, 3, QStringLiteral("C"), 1);
    UnitListWindow& window = open();
    std::vector<double> heard;
    QObject::connect(&catalogue.events(), &UnitEvents::settingsChanged, list, [&](double id) { heard.push_back(id); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        heard.clear();
        select({1, 3});
        int removed = 0;
        auto removals = QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list, [&] { ++removed; });
        auto resets = QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, [&] { ++removed; });
        window.UnitLIstToolbar1_DropDownMenuAction(QString::fromLatin1(c.row));
        QObject::disconnect(removals);
        QObject::disconnect(resets);
        for (double id : {1.0, 3.0}) {
            EXPECT_EQ(catalogue.GetDatabaseByID(id)->MyXML->GetStringValue(QString::fromLatin1(c.key)), c.value);
            const CXMLRef saved = savedSettings(id);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->GetStringValue(QString::fromLatin1(c.key)), c.value);
        }
        EXPECT_FALSE(catalogue.GetDatabaseByID(2)->MyXML->ObjectExists(QString::fromLatin1(c.key)));
        EXPECT_EQ(heard, (std::vector<double>{1, 3}));
        EXPECT_EQ(removed > 0, c.rebuilds);
        // The rebuild keeps the selection.
        EXPECT_EQ(list->selectedCount(), 2);
    }
    // The marks show after the rebuild.
    select({1});
    window.DisableSelection();
    window.IgnoreOffsForSelection();
    EXPECT_EQ(list->cell(rowOf(1), 0), QStringLiteral("A (disabled) (ignoring offs)"));
    // No selection: nothing written, the list still rebuilt.
    list->selectRows({});
    QFile::remove(catalogue.state().gDatabaseFolder.Child(cDatabase::SettingsFileName(2)).NativePath());
    window.EnableSelection();
    window.SetSelectedReapDays(90);
    EXPECT_FALSE(savedSettings(2));
    window.UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("5 years"));
    EXPECT_FALSE(savedSettings(2));
}

// The selected units are changed in turn while the event loop waits: a
// quit signal that arrives meanwhile ends the run between two units, before
// any file is written, and every unit keeps its settings, in memory and in
// its file (the units reached get theirs back, and their listeners hear
// of it): the quit does not wait for the disk.
TEST_F(UnitListWindowTest, AQuitSignalStopsASelectionChangeBetweenUnits)
{
    for (int id = 1; id <= 10; ++id)
        addUnit(catalogue, id, QStringLiteral("U%1").arg(id, 2, 10, QLatin1Char('0')), 1);
    open();
    list->selectRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    testsupport::LogCapture log;
    int quits = 0;
    auto quitSignals = std::make_unique<QuitSignals>([&quits](int) { ++quits; });
    ASSERT_TRUE(quitSignals->Installed());
    // The list is not rebuilt over every unit before the quit goes in.
    int emptied = 0;
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, [&] { ++emptied; });
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list, [&] { ++emptied; });
    std::vector<double> changed;
    QObject::connect(&catalogue.events(), &UnitEvents::settingsChanged, list, [&](double id) {
        changed.push_back(id);
        if (changed.size() == 4)
            std::raise(SIGTERM);
    });
    UnitListWindow::gDatabaseListWindow(bar)->DisableSelection();
    EXPECT_EQ(changed, (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_TRUE(log.containsPart(QStringLiteral(
        "unit list: changing the selected units stopped for the quit after 0 of 10; the others keep their settings")));
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(list->cell(0, 0), QStringLiteral("U01"));
    for (int id = 1; id <= 10; ++id) {
        EXPECT_FALSE(catalogue.GetDatabaseByID(id)->MyXML->ObjectExists(QStringLiteral("Enabled"))) << id;
        EXPECT_FALSE(savedSettings(id)) << id;
    }
    // The quit itself is left to the event loop.
    testsupport::spinEventLoop(10);
    EXPECT_EQ(quits, 1);
    quitSignals.reset();
    // A served quit leaves the quit signals ignored, as the program's end
    // wants; this process goes on (and its children would inherit that).
    for (const int number : QuitSignals::kSignals)
        std::signal(number, SIG_DFL);
}

// The selected units' settings reach the disk together: one flush of the
// file system and one of the folder for the whole selection, where a save
// per unit took two flushes each and seconds for a few thousand units. A
// settings file that cannot be written ends the saves at its unit: the
// units before it are saved, those after it are not touched, the disk's
// error is told (not raised), and the folder holds no temporary file.
TEST(UnitListWindowBatch, TheSelectedUnitsSettingsAreFlushedOnceAndAWriteErrorEndsTheRunAtItsUnit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    diskCache cache;
    testsupport::FakeFileLayer files;
    IndexSupport catalogue(cache, files);
    testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    MenuBar1 bar;
    constexpr int kUnits = 40;
    for (int id = 1; id <= kUnits; ++id)
        addUnit(catalogue, id, QStringLiteral("U%1").arg(id, 2, 10, QLatin1Char('0')), 1);
    UnitListWindow* window = UnitListWindow::ShowDatabaseListWindow(bar, catalogue);
    ListBox* list = window->UnitListbox();
    std::vector<int> all;
    for (int row = 0; row < list->rowCount(); ++row)
        all.push_back(row);
    const auto saved = [&](int id) -> std::optional<qint64> {
        const FolderItem file = catalogue.state().gDatabaseFolder.Child(cDatabase::SettingsFileName(id));
        if (!file.Exists())
            return std::nullopt;
        CXML doc;
        doc.loadFromFile(file);
        return doc.GetIntegerValue(QStringLiteral("ReapDays"), 0);
    };
    int fileSyncs = 0;
    int fileSystemSyncs = 0;
    files.sync = [&](const QString& path) {
        fileSyncs += path != dir.path() ? 1 : 0;
        return 0;
    };
    files.syncFileSystem = [&](const QString&) {
        ++fileSystemSyncs;
        return 0;
    };

    list->selectRows(all);
    window->SetSelectedReapDays(-1);
    EXPECT_EQ(fileSystemSyncs, 1);
    EXPECT_EQ(fileSyncs, 0) << "a file flushed on its own";
    for (int id = 1; id <= kUnits; ++id)
        EXPECT_EQ(saved(id), -1) << id;

    // The settings file of U21 cannot be written (a full disk).
    files.writeError = [](const QString& path) {
        return path.endsWith(QLatin1Char('_') + cDatabase::SettingsFileName(21)) ? ENOSPC : 0;
    };
    list->selectRows(all);
    LogCapture log;
    EXPECT_NO_THROW(window->SetSelectedReapDays(30));
    const QStringList told = log.messages().filter(QStringLiteral("unit list: "));
    ASSERT_EQ(told.size(), 1) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("unit list: 20 of the 40 selected units keep their settings")))
        << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("::"))) << told[0].toStdString();
    for (int id = 1; id <= kUnits; ++id) {
        EXPECT_EQ(saved(id), id < 21 ? 30 : -1) << id;
        if (id > 21) {
            EXPECT_EQ(catalogue.GetDatabaseByID(id)->MyXML->GetIntegerValue(QStringLiteral("ReapDays")), -1) << id;
        }
    }
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        EXPECT_FALSE(CXML::IsTempFileName(name)) << name.toStdString();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A disk whose flush fails, under any of the selection commands: every
// selected unit keeps its settings, in its file and in memory (a setting it
// lacked stays missing), and the command ends plainly: nothing escapes it
// to be trapped, one line of the log says how many units kept their
// settings and why, and the person is told once.
TEST(UnitListWindowBatch, ASelectionCommandOnADiskThatCannotFlushKeepsEveryUnitsSettingsAndSaysSoOnce)
{
    struct Case {
        const char* row;
        const char* key;
        // The units' setting before the command; none: they lack it.
        std::optional<QString> before;
    };
    const Case cases[] = {
        {"Enable Selection", "Enabled", QStringLiteral("False")},
        {"Disable Selection", "Enabled", QStringLiteral("True")},
        {"Ignore Offs", "IgnoreOff", std::nullopt},
        {"Record Offs", "IgnoreOff", QStringLiteral("True")},
        {"30 days", "ReapDays", QStringLiteral("-1")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    diskCache cache;
    testsupport::FakeFileLayer files;
    IndexSupport catalogue(cache, files);
    testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    MenuBar1 bar;
    testsupport::ScriptedPrompts prompts;
    constexpr int kUnits = 3;
    for (int id = 1; id <= kUnits; ++id)
        addUnit(catalogue, id, QStringLiteral("U%1").arg(id), 1);
    // As the program runs: what escapes an event is logged as trapped.
    App::InstallUnhandledErrorPolicy();
    const auto untrap = qScopeGuard([] { cThread::SetTrappedExceptionHandler(nullptr); });
    UnitListWindow* window = UnitListWindow::ShowDatabaseListWindow(bar, catalogue, nullptr, nullptr, &prompts);
    ListBox* list = window->UnitListbox();
    const auto fileBytes = [&](int id) {
        QFile file(catalogue.state().gDatabaseFolder.Child(cDatabase::SettingsFileName(id)).NativePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto inMemory = [&](int id, const QString& key) {
        const CXML& settings = *catalogue.GetDatabaseByID(id)->MyXML;
        return settings.ObjectExists(key) ? std::optional(settings.GetStringValue(key)) : std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const QString key = QString::fromLatin1(c.key);
        files.syncFileSystem = nullptr;
        std::map<int, QByteArray> before;
        for (int id = 1; id <= kUnits; ++id) {
            const IndexSupport::UnitRef unit = catalogue.GetDatabaseByID(id);
            if (c.before)
                unit->MyXML->SetStringValue(key, *c.before);
            else
                unit->MyXML->removeObject(key);
            ASSERT_TRUE(unit->MyXML->SaveToFile(files, *unit->DictionaryFile));
            before[id] = fileBytes(id);
            ASSERT_FALSE(before[id].isEmpty());
        }
        files.syncFileSystem = [](const QString&) { return EIO; };
        prompts.forget();
        LogCapture log;
        list->selectRows({0, 1, 2});
        // Chosen as the person chooses it: from the event loop.
        bool ran = false;
        QTimer::singleShot(0, window, [&] {
            ran = true;
            window->UnitLIstToolbar1_DropDownMenuAction(QString::fromLatin1(c.row));
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return ran; }));
        QApplication::processEvents();
        files.syncFileSystem = nullptr;
        const QStringList lines = log.messages();
        EXPECT_FALSE(log.containsPart(QStringLiteral("trapped"))) << lines.join(u'\n').toStdString();
        // One line, in plain words: the cause without the function that
        // raised it.
        EXPECT_TRUE(lines.size() == 1 &&
                    lines[0].startsWith(QStringLiteral("unit list: 3 of the 3 selected units keep their settings: "
                                                       "the change could not be saved (")) &&
                    lines[0].contains(QString::fromLocal8Bit(std::strerror(EIO))) &&
                    !lines[0].contains(QStringLiteral("::")))
            << lines.join(u'\n').toStdString();
        QStringList asked;
        for (const testsupport::ScriptedPrompts::Question& q : prompts.asked)
            asked << (q.kind == testsupport::ScriptedPrompts::Kind::Message ? q.text : QStringLiteral("(a question)"));
        EXPECT_TRUE(asked.size() == 1 && asked[0].startsWith(QStringLiteral("The change was not saved: ")) &&
                    asked[0].endsWith(QStringLiteral(". 3 of the 3 selected units keep their settings.")))
            << asked.join(u'\n').toStdString();
        for (int id = 1; id <= kUnits; ++id) {
            EXPECT_EQ(fileBytes(id), before[id]) << id;
            EXPECT_EQ(inMemory(id, key), c.before) << id;
        }
    }
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        EXPECT_FALSE(CXML::IsTempFileName(name)) << name.toStdString();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Ctrl+Q pressed in the unit list while it changes the selected units (the
// key handed in as the window system hands it, while the command holds the
// loop): the command stops between two units, the units reached get their
// settings back, nothing is saved, and the program's quit goes in.
TEST_F(UnitListWindowTest, CtrlQStopsASelectionChangeBetweenUnits)
{
    for (int id = 1; id <= 10; ++id)
        addUnit(catalogue, id, QStringLiteral("U%1").arg(id, 2, 10, QLatin1Char('0')), 1);
    // The Quit command as the program's menus carry it out.
    bar.setAppHandler(QStringLiteral("FileQuit"), [] {
        cApplication::Quit();
        return true;
    });
    UnitListWindow& window = open();
    list->selectRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    testsupport::LogCapture log;
    const std::vector<double>& changed = duringTheCommand(4, [&] {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(list, new QKeyEvent(type, Qt::Key_Q, Qt::ControlModifier));
    });
    bool destroyedInCommand = false;
    bool inCommand = false;
    QObject::connect(&window, &QObject::destroyed, [&] { destroyedInCommand = inCommand; });
    EXPECT_TRUE(testsupport::runProgramLoop(
        [&] {
            inCommand = true;
            window.SetSelectedReapDays(-1);
            inCommand = false;
        },
        60000));
    EXPECT_FALSE(destroyedInCommand);
    EXPECT_TRUE(cApplication::Quitting());
    EXPECT_EQ(changed, (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_TRUE(log.containsPart(QStringLiteral(
        "unit list: changing the selected units stopped for the quit after 0 of 10; the others keep their settings")));
    for (int id = 1; id <= 10; ++id) {
        EXPECT_FALSE(savedSettings(id)) << id;
        EXPECT_FALSE(catalogue.GetDatabaseByID(id)->MyXML->ObjectExists(QStringLiteral("ReapDays"))) << id;
    }
    testsupport::endQuit();
}

// The selection command serves the window system between two units, and
// the work posted meanwhile runs then (a zero timer, as the host link's
// turns over a unit list and the scripts' work are scheduled): a unit it
// deletes is left alone and one it makes is not the command's; every other
// selected unit is changed once.
TEST_F(UnitListWindowTest, WorkPostedDuringASelectionChangeNeitherRepeatsNorAddsUnits)
{
    for (int id = 1; id <= 10; ++id)
        addUnit(catalogue, id, QStringLiteral("U%1").arg(id, 2, 10, QLatin1Char('0')), 1);
    UnitListWindow& window = open();
    list->selectRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    bool inCommand = false;
    int ranInCommand = 0;
    const std::vector<double>& changed = duringTheCommand(2, [&] {
        QTimer::singleShot(0, list, [&] {
            ranInCommand += inCommand ? 1 : 0;
            catalogue.DeleteUnits({catalogue.GetDatabaseByID(7)}, {});
            catalogue.MakeNewDatabaseWithName(QStringLiteral("U00"), 11);
        });
    });
    EXPECT_TRUE(testsupport::runProgramLoop(
        [&] {
            inCommand = true;
            window.SetSelectedReapDays(-1);
            inCommand = false;
            QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
        },
        20000));
    EXPECT_EQ(ranInCommand, 1);
    EXPECT_EQ(changed, (std::vector<double>{1, 2, 3, 4, 5, 6, 8, 9, 10}));
}

// A unit that the command changed, deleted by work served before the
// command's end saves its documents (and, in the second case, remade under
// its id by a new unit): the batch leaves its file alone, with no error
// logged, and the new unit's own settings stay; the others are saved.
TEST_F(UnitListWindowTest, AUnitDeletedBeforeTheSelectionChangeIsSavedIsLeftAlone)
{
    for (const bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "a new unit under its id" : "deleted");
        for (int id = 1; id <= 4; ++id)
            addUnit(catalogue, id, QStringLiteral("U%1").arg(id, 2, 10, QLatin1Char('0')), 1);
        UnitListWindow& window = open();
        list->selectRows({0, 1, 2, 3});
        testsupport::LogCapture log;
        const std::vector<double>& changed = duringTheCommand(2, [&] {
            QTimer::singleShot(0, list, [&] {
                catalogue.DeleteUnits({catalogue.GetDatabaseByID(1)}, {});
                if (remade)
                    catalogue.MakeNewDatabaseWithName(QStringLiteral("New"), 1);
            });
        });
        EXPECT_TRUE(testsupport::runProgramLoop(
            [&] {
                window.SetSelectedReapDays(30);
                QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
            },
            20000));
        EXPECT_EQ(changed, (std::vector<double>{1, 2, 3, 4}));
        EXPECT_FALSE(log.containsPart(QStringLiteral("error saving")))
            << log.messages().join(QLatin1Char('\n')).toStdString();
        // The deleted unit's document is in no file: the new unit saves
        // its own when it has settings to keep.
        const CXMLRef first = savedSettings(1);
        EXPECT_TRUE(!first || first->GetIntegerValue(QStringLiteral("ReapDays"), -1) != 30);
        for (int id = 2; id <= 4; ++id) {
            ASSERT_TRUE(savedSettings(id)) << id;
            EXPECT_EQ(savedSettings(id)->GetIntegerValue(QStringLiteral("ReapDays"), -1), 30) << id;
        }
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            EXPECT_FALSE(CXML::IsTempFileName(name)) << name.toStdString();
        window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        catalogue.DeleteUnits({catalogue.GetDatabaseByID(1), catalogue.GetDatabaseByID(2), catalogue.GetDatabaseByID(3),
                               catalogue.GetDatabaseByID(4)},
                              {});
    }
}

TEST_F(UnitListWindowTest, ToolbarShowsThreeLabelledButtonsWithTheirMenus)
{
    UnitListWindow& window = open();
    const UnitLIstToolbar* bar = window.UnitLIstToolbar1();
    EXPECT_EQ(bar->EnableItem->text(), QStringLiteral("Enable/Disable Selection"));
    EXPECT_EQ(bar->SetReapTimeItem->text(), QStringLiteral("Set Reap Timer"));
    EXPECT_EQ(bar->IgnoreOffItem->text(), QStringLiteral("Set/Clear Ignore Offs"));
    QStringList reapRows;
    for (const QAction* action : bar->SetReapTimeItem->menu()->actions())
        reapRows << action->text();
    QStringList expectedRows;
    for (const QStringView row : UnitLIstToolbar::kReapRows)
        expectedRows << row.toString();
    EXPECT_EQ(reapRows, expectedRows);
    EXPECT_FALSE(reapRows.contains(QStringLiteral("5 years")));
}

TEST_F(UnitListWindowTest, DatabaseMenuCommandsAndRevealFollowTheSelection)
{
    addUnit(catalogue, 1, QStringLiteral("A"), 1);
    addUnit(catalogue, 2, QStringLiteral("B"), 1);
    UnitListWindow& window = open();
    QStringList revealed;
    bar.desktop.reveal = [&](const QString& path) {
        revealed << path;
        return true;
    };

    select({1, 2});
    EXPECT_TRUE(window._DisableSelectedMenuitem_Action());
    EXPECT_EQ(savedSettings(2)->GetStringValue(QStringLiteral("Enabled")), QStringLiteral("False"));
    EXPECT_TRUE(window._StopIgnoringMenutem_Action());
    EXPECT_EQ(savedSettings(1)->GetStringValue(QStringLiteral("IgnoreOff")), QStringLiteral("False"));
    EXPECT_TRUE(window._ShowUnitDataFileMenuitem_Action());
    EXPECT_TRUE(revealed.isEmpty());

    select({2});
    EXPECT_TRUE(window._ShowUnitDataFileMenuitem_Action());
    EXPECT_EQ(revealed, QStringList{catalogue.state().gDatabaseFolder.Child(cDatabase::DataFileName(2)).NativePath()});
}

TEST_F(UnitListWindowTest, DatabaseMenuItemsAreEnabledByTheSelectionAndDispatchedToTheWindow)
{
    addUnit(catalogue, 1, QStringLiteral("A"), 1);
    addUnit(catalogue, 2, QStringLiteral("B"), 1);
    ui::MenuModel menus;
    ui::MenuItem* database = menus.addMenu({.name = "DatabaseMenu", .title = "Database"});
    // As the menu bar defines them: the disable, enable and reveal items
    // are not enabled by the bar itself.
    database->append({.name = "DisableSelectedMenuitem", .title = "Disable Selected Units", .autoEnable = false});
    database->append({.name = "EnableSelectedMenu", .title = "Enable Selected Units", .autoEnable = false});
    database->append({.name = "IgnoreOffsMenuitem", .title = "Ignore Offs for Selected Units"});
    database->append({.name = "StopIgnoringMenutem", .title = "Stop Ignoring Offs for Selected Units"});
    database->append(
        {.name = "ShowUnitDataFileMenuitem", .title = "Show Unit Datafile In File Manager", .autoEnable = false});
    UnitListWindow* window = UnitListWindow::ShowDatabaseListWindow(bar, catalogue, &menus);
    list = window->UnitListbox();
    // The window deletes itself when closed: the front window must not outlive it.
    menus.frontWindow = [front = QPointer<QWidget>(window)] { return front.data(); };
    EXPECT_NE(window->menuWidget(), nullptr);

    auto enabled = [&] {
        menus.enablingPass();
        QString states;
        for (const char* name : {"DisableSelectedMenuitem", "EnableSelectedMenu", "IgnoreOffsMenuitem",
                                 "StopIgnoringMenutem", "ShowUnitDataFileMenuitem"})
            states += menus.item(QString::fromLatin1(name)).enabled() ? QLatin1Char('1') : QLatin1Char('0');
        return states;
    };
    EXPECT_EQ(enabled(), QStringLiteral("00110"));
    select({1});
    EXPECT_EQ(enabled(), QStringLiteral("11111"));
    select({1, 2});
    EXPECT_EQ(enabled(), QStringLiteral("11110"));

    EXPECT_TRUE(menus.dispatch(QStringLiteral("disableselectedmenuitem")));
    EXPECT_EQ(list->cell(rowOf(2), 0), QStringLiteral("B (disabled)"));
    // With nothing selected the ignore items still run: nothing written.
    list->selectRows({});
    QFile::remove(catalogue.state().gDatabaseFolder.Child(cDatabase::SettingsFileName(1)).NativePath());
    EXPECT_TRUE(menus.dispatch(QStringLiteral("IgnoreOffsMenuitem")));
    EXPECT_FALSE(savedSettings(1));
    window->close();
    QApplication::processEvents();
    // Closed, the window no longer answers.
    EXPECT_FALSE(menus.hasHandler(QStringLiteral("IgnoreOffsMenuitem")));
}

TEST_F(UnitListWindowTest, ReturnAndDoubleClickOpenEachSelectedUnitsDetailWindow)
{
    CountingWindows windows;
    for (int i = 1; i <= 4; ++i)
        addUnit(catalogue, i, QStringLiteral("U%1").arg(i), 1);
    UnitListWindow& window = open(&windows);
    select({1, 2, 4});
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(windows.made, (std::map<double, int>{{1, 1}, {2, 1}, {4, 1}}));
    // A second Return brings them forward.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(windows.made.size(), 3u);
    EXPECT_EQ(windows.shown[1], 1);
    // A selected row whose unit left the catalogue opens nothing.
    catalogue.gUnitIndexByID->remove(2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(rowOf(1), 0)).center());
    EXPECT_EQ(windows.made.size(), 3u);
    (void)window;
}

TEST_F(UnitListWindowTest, UnreportedUnitsShowARedDotAndOddRowsAreShaded)
{
    addUnit(catalogue, 1, QStringLiteral("A reported"), 1, true);
    addUnit(catalogue, 2, QStringLiteral("B unreported"), 1, false);
    addUnit(catalogue, 3, QStringLiteral("C reported"), 1, true);
    UnitListWindow& window = open();
    window.resize(503, 300);
    QApplication::processEvents();
    const int h = list->rowHeight();
    auto shot = [&] { return list->viewport()->grab().toImage(); };
    auto isDot = [](QColor c) { return c.red() > 200 && c.green() < 150 && c.blue() < 150; };
    const QPoint dotCentre(2 + (h - 4) / 2, h + 2 + (h - 4) / 2);  // row 1
    QImage image = shot();
    EXPECT_TRUE(isDot(image.pixelColor(dotCentre)));
    EXPECT_FALSE(isDot(image.pixelColor(dotCentre.x(), dotCentre.y() - h)));
    // Odd rows shaded, also below the last row; the Count cell has no dot.
    EXPECT_EQ(image.pixelColor(list->viewport()->width() - 10, h + h / 2 - 5), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(image.pixelColor(200, 3 * h + 2), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(image.pixelColor(200, 4 * h + 2), QColor(Qt::white));

    // The host reports it: the dot follows the flag at the next redraw.
    catalogue.GetDatabaseByID(2)->isInQuenstar = true;
    catalogue.events().RaiseUnitListRedraw();
    QApplication::processEvents();
    EXPECT_FALSE(isDot(shot().pixelColor(dotCentre)));

    if (!testsupport::samplesFolder().isEmpty()) {
        catalogueunits::addUnits(catalogue, 300);
        for (int i = 0; i < 300; i += 7)
            catalogue.GetDatabaseByID(1000 + i)->isInQuenstar = false;
        catalogue.GetDatabaseByID(1003)->MyXML->SetBooleanValue(QStringLiteral("Enabled"), false);
        window.BuildList();
        list->selectRows({4, 5});
        window.resize(503, 466);
        QApplication::processEvents();
        window.grab().save(QDir(testsupport::samplesFolder()).filePath(QStringLiteral("unit_list.png")));
    }
}

}  // namespace
