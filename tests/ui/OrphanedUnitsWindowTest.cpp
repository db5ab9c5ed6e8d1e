// The orphaned units window against a fake host: nothing is orphaned
// before this connection's unit list has arrived, what the list leaves out
// is offered, each unit is checked again right before it is deleted, and
// the window's own list editing.

#include "ui/unitlist/OrphanedUnitsWindow.h"

#include "platform/BinaryStream.h"
#include "platform/QuitSignals.h"
#include "platform/SafeReplace.h"
#include "store/UnitCatalogueFormat.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/ListBox.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

using namespace hostlinktest;
using testsupport::ScriptedPrompts;

class OrphanedUnits : public HostLinkTest {
protected:
    void SetUp() override
    {
        HostLinkTest::SetUp();
        for (auto [id, name] : {std::pair{1.0, "Lamp"}, {2.0, "Fan"}, {3.0, "Old sensor"}, {4.0, "Old switch"}})
            catalogue.MakeNewDatabaseWithName(QString::fromLatin1(name), id);
        catalogue.FlushPendingSaves();
        host.units = {{1, QStringLiteral("Lamp")}, {2, QStringLiteral("Fan")}};
    }
    void TearDown() override
    {
        if (OrphanedUnitsWindow* w = OrphanedUnitsWindow::current(orphaned))
            w->close();
        if (UnitListWindow* w = UnitListWindow::gDatabaseListWindow(bar))
            w->close();
        spinEventLoop(10);
        // The closed windows hold the test's catalogue: they go with the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HostLinkTest::TearDown();
    }
    bool waitForUnitList()
    {
        return waitUntil([this] { return link.UnitListArrivedOnThisConnection(); });
    }
    QStringList listed(OrphanedUnitsWindow& w) const
    {
        QStringList names;
        for (int r = 0; r < w.Listbox1()->rowCount(); ++r)
            names << w.Listbox1()->cell(r, 0);
        return names;
    }
    bool stored(double id) const
    {
        return catalogue.GetDatabaseByID(id) != nullptr &&
               QFile::exists(QDir(dir.path()).filePath(cDatabase::DataFileName(id)));
    }

    FakeHost host{FakeHost::Handshake::Ready};
    ScriptedPrompts prompts;
    // Holds the unit list window.
    MenuBar1 bar;
    // The test's orphaned units window, kept here as the menu command keeps
    // its own.
    QPointer<OrphanedUnitsWindow> orphaned;
};

TEST_F(OrphanedUnits, NothingIsOrphanedUntilThisConnectionsUnitListHasArrived)
{
    OrphanedUnitsWindow* w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
    EXPECT_FALSE(OrphanedUnitsWindow::anyOrphaned(catalogue, link));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Manage Orphaned Units"));
    EXPECT_TRUE(listed(*w).isEmpty());
    EXPECT_EQ(w->Label1()->text(), OrphanedUnitsWindow::kNoUnitList);
    EXPECT_EQ(w->CountLabel()->text(), QStringLiteral("0 orphaned units found"));
    EXPECT_FALSE(w->DeleteButton()->isEnabled());

    startLink(host);
    ASSERT_TRUE(waitForUnitList());
    EXPECT_TRUE(OrphanedUnitsWindow::anyOrphaned(catalogue, link));
    w->refreshButton()->click();
    EXPECT_EQ(listed(*w), (QStringList{"Old sensor", "Old switch"}));
    EXPECT_EQ(w->CountLabel()->text(), QStringLiteral("2 orphaned units found"));
    EXPECT_TRUE(w->DeleteButton()->isEnabled());

    // The connection drops and comes back, but the host has not sent its
    // list yet: every unit now looks unreported, and none is orphaned.
    host.answerUnitRequests = false;
    host.Drop();
    ASSERT_TRUE(waitUntil([&] { return host.Connections() == 2 && state() == QuenstarTargetModule::kReady; }));
    ASSERT_FALSE(catalogue.GetDatabaseByID(1)->isInQuenstar);
    EXPECT_FALSE(OrphanedUnitsWindow::anyOrphaned(catalogue, link));
    prompts.answerYesNo(true);
    w->DeleteButton()->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Are you sure you wish to delete the stored data for 2 units?"));
    EXPECT_EQ(prompts.asked[0].parentName, QStringLiteral("OrphanedUnitsWindow"));
    // Checked again right before deleting: kept, and said why.
    EXPECT_TRUE(stored(3));
    EXPECT_TRUE(stored(4));
    EXPECT_TRUE(log.containsPart(QStringLiteral("orphaned units: Old sensor: its stored data is kept, since Quenstar "
                                                "has not sent its unit list over the current connection")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("reported by Quenstar again")));
    spinEventLoop(10);
    EXPECT_EQ(OrphanedUnitsWindow::current(orphaned), nullptr);

    w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
    EXPECT_TRUE(listed(*w).isEmpty());
    host.SendUnitList(host.units);
    ASSERT_TRUE(waitForUnitList());
    w->refreshButton()->click();
    EXPECT_EQ(listed(*w), (QStringList{"Old sensor", "Old switch"}));
}

TEST_F(OrphanedUnits, DeleteAsksOnceThenDeletesEveryListedUnitEvenUnselected)
{
    startLink(host);
    ASSERT_TRUE(waitForUnitList());
    UnitListWindow* unitList = UnitListWindow::ShowDatabaseListWindow(bar, catalogue);
    ASSERT_EQ(unitList->UnitListbox()->rowCount(), 4);
    OrphanedUnitsWindow* w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
    EXPECT_EQ(w->Label1()->text(), OrphanedUnitsWindow::kExplanation);
    w->Listbox1()->selectRows({0});

    // No: nothing happens.
    prompts.answerYesNo(false);
    w->DeleteButton()->click();
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(stored(3));
    EXPECT_EQ(OrphanedUnitsWindow::current(orphaned), w);

    prompts.answerYesNo(true);
    w->DeleteButton()->click();
    EXPECT_EQ(prompts.unscripted, 0);
    EXPECT_FALSE(stored(3));
    EXPECT_FALSE(stored(4));
    EXPECT_TRUE(stored(1));
    // The unit list dropped both rows at once.
    EXPECT_EQ(unitList->UnitListbox()->rowCount(), 2);
    spinEventLoop(10);
    EXPECT_EQ(OrphanedUnitsWindow::current(orphaned), nullptr);
}

// Deleting many units writes the catalogue and the reap index once, not
// once a unit; a quit signal that arrives meanwhile ends the deletions
// between two units (the event loop, which serves the quit, waits for
// them), and the units not reached are listed again in one more save.
TEST_F(OrphanedUnits, ManyDeletionsSaveOnceAndAQuitStopsThemBetweenUnits)
{
    constexpr int kExtra = 12;
    for (int i = 0; i < kExtra; ++i)
        catalogue.MakeNewDatabaseWithName(QStringLiteral("Gone %1").arg(i, 2, 10, QLatin1Char('0')), 100 + i);
    catalogue.FlushPendingSaves();
    int catalogueSaves = 0;
    int reapSaves = 0;
    fileLayer.sync = [&](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        catalogueSaves += SafeReplace::IsTempName(name, UnitCatalogueFormat::kCatalogueTempName) ? 1 : 0;
        reapSaves += SafeReplace::IsTempName(name, UnitCatalogueFormat::kReapIndexTempName) ? 1 : 0;
        return 0;
    };
    startLink(host);
    ASSERT_TRUE(waitForUnitList());
    const struct {
        const char* name;
        int quitAfter;  // deletions before the quit signal; 0 for none
    } cases[] = {{"a quit signal after the third", 3}, {"every listed unit", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int quits = 0;
        QuitSignals quitSignals([&quits](int) { ++quits; });
        ASSERT_TRUE(quitSignals.Installed());
        int deleted = 0;
        const QMetaObject::Connection watch = QObject::connect(&catalogue.events(), &UnitEvents::deleted, [&](double) {
            if (++deleted == c.quitAfter)
                std::raise(SIGTERM);
        });
        OrphanedUnitsWindow* w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
        const int listedBefore = w->Listbox1()->rowCount();
        catalogueSaves = 0;
        reapSaves = 0;
        prompts.answerYesNo(true);
        w->DeleteButton()->click();
        QObject::disconnect(watch);
        EXPECT_EQ(catalogueSaves, c.quitAfter == 0 ? 1 : 2);
        EXPECT_EQ(reapSaves, c.quitAfter == 0 ? 1 : 2);
        if (c.quitAfter == 0) {
            EXPECT_EQ(deleted, listedBefore);
        } else {
            EXPECT_EQ(deleted, c.quitAfter);
            EXPECT_TRUE(log.containsPart(QStringLiteral("orphaned units: deleting stopped for the quit after 3 of ")));
        }
        // The file says what memory says: the units not reached are kept.
        IndexSupport reread;
        useEmptyDatabaseIn(reread, dir.path());
        reread.LoadDatabase();
        EXPECT_EQ(reread.GetDatabaseCount(), catalogue.GetDatabaseCount());
        EXPECT_EQ(catalogue.GetDatabaseCount(), 2 + (c.quitAfter == 0 ? 0 : listedBefore - deleted));
        spinEventLoop(10);
        // The quit itself is served by the event loop, once.
        EXPECT_EQ(quits, c.quitAfter == 0 ? 0 : 1);
    }
    // A served quit leaves the quit signals ignored, as the program's end
    // wants; this process goes on (and its children would inherit that).
    for (const int number : QuitSignals::kSignals)
        std::signal(number, SIG_DFL);
}

// The catalogue file never lists a unit whose files are gone: the next
// load would make it again, empty, as a row of the unit list. Neither a
// kill in the middle of the deletions (an exception of no known kind
// passes every handler, and the killed program writes nothing more) nor a
// catalogue that cannot be saved may leave one.
TEST_F(OrphanedUnits, NoDeletionLeavesTheCatalogueFileListingAUnitWithoutFiles)
{
    bool catalogueFails = false;
    fileLayer.writeError = [&](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        return catalogueFails && SafeReplace::IsTempName(name, UnitCatalogueFormat::kCatalogueTempName) ? EIO : 0;
    };
    startLink(host);
    ASSERT_TRUE(waitForUnitList());
    // The units the catalogue file lists whose data files are gone: what a
    // kill at this instant would leave for the next start.
    const auto listedWithoutFiles = [&](const QList<double>& ids) {
        QFile file(QDir(dir.path()).filePath(UnitCatalogueFormat::kCatalogueFileName));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        BinaryStream in(file.readAll());
        QList<double> listed;
        for (qint32 n = in.ReadInt32() + 1; n > 0; --n) {
            in.ReadPString();
            listed << in.ReadDouble();
        }
        int withoutFiles = 0;
        for (const double id : ids) {
            const bool filesThere = QFile::exists(QDir(dir.path()).filePath(cDatabase::DataFileName(id)));
            withoutFiles += listed.contains(id) && !filesThere ? 1 : 0;
        }
        return withoutFiles;
    };
    const struct {
        const char* name;
        int killAt;  // the deletion at which the program is killed; 0 for none
        bool catalogueFails;
    } cases[] = {{"killed after the third unit's files went", 3, false},
                 {"the catalogue cannot be saved", 0, true}};
    double nextId = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalogueFails = false;
        QList<double> ids;
        for (int i = 0; i < 6; ++i) {
            ids << nextId;
            catalogue.MakeNewDatabaseWithName(QStringLiteral("Gone %1").arg(nextId), nextId);
            ++nextId;
        }
        catalogue.FlushPendingSaves();
        catalogueFails = c.catalogueFails;
        int deleted = 0;
        int withoutFilesAtKill = 0;
        const QMetaObject::Connection watch = QObject::connect(&catalogue.events(), &UnitEvents::deleted, [&](double) {
            if (++deleted == c.killAt)
                withoutFilesAtKill = listedWithoutFiles(ids);
        });
        OrphanedUnitsWindow* w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
        prompts.answerYesNo(true);
        prompts.asked.clear();
        QTest::mouseClick(w->DeleteButton(), Qt::LeftButton);
        QObject::disconnect(watch);
        // The person is told when nothing was deleted, and the window stays
        // for another try; after deletions it closes.
        const bool told = std::any_of(prompts.asked.begin(), prompts.asked.end(), [](const auto& q) {
            return q.kind == ScriptedPrompts::Kind::Message &&
                   q.text == QStringLiteral("6 units were not deleted: the unit index file could not be saved "
                                            "without them. They keep their stored data.");
        });
        EXPECT_EQ(told, c.catalogueFails);
        EXPECT_EQ(OrphanedUnitsWindow::current(orphaned) != nullptr && w->isVisible(), c.catalogueFails);
        if (OrphanedUnitsWindow::current(orphaned))
            w->close();

        EXPECT_EQ(withoutFilesAtKill, 0) << "at the kill";
        EXPECT_EQ(listedWithoutFiles(ids), 0) << "at the end";
        if (c.catalogueFails) {
            EXPECT_EQ(deleted, 0);
            EXPECT_TRUE(log.containsPart(QStringLiteral("6 units were not deleted: the unit index file could not be "
                                                        "saved without them; they keep their stored data")));
        }
    }
    catalogueFails = false;
}

TEST_F(OrphanedUnits, DeleteKeepsAUnitTheHostHasReportedSinceAndSaysSo)
{
    startLink(host);
    ASSERT_TRUE(waitForUnitList());
    OrphanedUnitsWindow* w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
    ASSERT_EQ(listed(*w), (QStringList{"Old sensor", "Old switch"}));
    host.units.append({3, QStringLiteral("Old sensor")});
    host.SendUnitList(host.units);
    ASSERT_TRUE(waitUntil([this] { return catalogue.GetDatabaseByID(3)->isInQuenstar; }));
    prompts.answerYesNo(true);
    w->DeleteButton()->click();
    EXPECT_TRUE(stored(3));
    EXPECT_FALSE(stored(4));
    EXPECT_TRUE(log.containsPart(
        QStringLiteral("orphaned units: Old sensor is reported by Quenstar again; its stored data is kept")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("has not sent its unit list")));
}

TEST_F(OrphanedUnits, RemovingRowsFromTheListKeepsTheirUnits)
{
    startLink(host);
    ASSERT_TRUE(waitForUnitList());
    OrphanedUnitsWindow* w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
    EXPECT_FALSE(w->removeFromListButton()->isEnabled());
    w->Listbox1()->selectRows({1});
    EXPECT_TRUE(w->removeFromListButton()->isEnabled());
    w->removeFromListButton()->click();
    EXPECT_EQ(listed(*w), QStringList{"Old sensor"});
    EXPECT_EQ(w->CountLabel()->text(), QStringLiteral("1 orphaned units found"));
    EXPECT_FALSE(w->removeFromListButton()->isEnabled());
    // Showing it again brings it forward without a rebuild.
    EXPECT_EQ(OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts), w);
    EXPECT_EQ(listed(*w), QStringList{"Old sensor"});

    w->Listbox1()->selectRows({0});
    w->removeFromListButton()->click();
    EXPECT_TRUE(w->DeleteButton()->isEnabled());
    prompts.answerYesNo(true);
    w->DeleteButton()->click();
    EXPECT_EQ(prompts.asked.back().text,
              QStringLiteral("Are you sure you wish to delete the stored data for 0 units?"));
    EXPECT_TRUE(stored(3));
    EXPECT_TRUE(stored(4));

    if (!samplesFolder().isEmpty()) {
        w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
        w->Listbox1()->selectRows({1});
        w->grab().save(QDir(samplesFolder()).filePath(QStringLiteral("orphaned_units.png")));
        w->close();
        link.QuenStopTarget();
        w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
        w->grab().save(QDir(samplesFolder()).filePath(QStringLiteral("orphaned_units_no_host.png")));
    }
}

TEST_F(OrphanedUnits, WindowIsBuiltFromItsTableWithPixelFontsAndTabOrder)
{
    OrphanedUnitsWindow* w = OrphanedUnitsWindow::Show(orphaned, catalogue, link, prompts);
    // The controls' area below the menu bar has the layout's size.
    const QWidget* content = w->Label1()->parentWidget();
    EXPECT_EQ(content->size(), QSize(456, 590));
    struct Place {
        QWidget* control;
        QRect geometry;
    };
    const Place places[] = {
        {w->Label1(), {20, 20, 416, 67}},         {w->CountLabel(), {20, 101, 416, 20}},
        {w->Listbox1(), {20, 133, 416, 359}},     {w->removeFromListButton(), {20, 504, 143, 20}},
        {w->refreshButton(), {20, 550, 143, 20}}, {w->CancelButton(), {200, 550, 80, 20}},
        {w->DeleteButton(), {292, 550, 144, 20}},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->objectName().toStdString();
        EXPECT_GT(p.control->font().pixelSize(), 0) << p.control->objectName().toStdString();
    }
    EXPECT_TRUE(w->CountLabel()->font().bold());
    // Tab order by the table's indexes: the list, Remove, Delete, Cancel,
    // Refresh.
    QStringList chain;
    QWidget* at = w->Listbox1();
    for (int i = 0; i < 5; ++i, at = at->nextInFocusChain()) {
        while (at->focusPolicy() == Qt::NoFocus || at->parentWidget() != content)
            at = at->nextInFocusChain();
        chain << at->objectName();
    }
    EXPECT_EQ(chain,
              (QStringList{"Listbox1", "removeFromListButton", "DeleteButton", "CancelButton", "refreshButton"}));
    // A name from the host is shown as it is, never read as markup.
    EXPECT_EQ(w->Label1()->textFormat(), Qt::PlainText);
}

}  // namespace
