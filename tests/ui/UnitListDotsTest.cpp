// The unit list's red dots against a fake host: what the window has painted
// on the screen, read back after the event loop ran, shows a dot on every
// row whose unit the host does not report and on no other, whichever
// packet of the host's list reported it, across a lost connection, a
// deleted unit and a unit the host reports again with an unchanged value.

#include "ui/unitlist/UnitListWindow.h"

#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/ui/CatalogueUnits.h"
#include "ui/common/ListBox.h"
#include "ui/menus/MenuBar1.h"

#include <QScreen>
#include <QTest>

namespace {

using namespace hostlinktest;

class UnitListDots : public HostLinkTest {
protected:
    void SetUp() override
    {
        HostLinkTest::SetUp();
        // The test sends the host's list itself, in packets.
        host.answerUnitRequests = false;
    }
    void TearDown() override
    {
        if (UnitListWindow* w = UnitListWindow::gDatabaseListWindow(bar))
            w->close();
        spinEventLoop(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HostLinkTest::TearDown();
    }

    UnitListWindow& showList()
    {
        UnitListWindow* w = UnitListWindow::ShowDatabaseListWindow(bar, catalogue);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        spinEventLoop(20);
        return *w;
    }

    // Sends `units` in packets of `perPacket` and waits until the link has
    // applied them all and the window has painted what followed.
    void sendInPackets(const QList<FakeHost::Unit>& units, qsizetype perPacket)
    {
        for (qsizetype first = 0; first < units.size(); first += perPacket)
            host.SendUnitList(units.mid(first, perPacket));
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(units.begin(), units.end(),
                               [&](const FakeHost::Unit& u) { return catalogue.GetDatabaseByID(u.id)->isInQuenstar; });
        }));
        spinEventLoop(50);
    }

    // The visible rows whose painted dot disagrees with their unit's flag,
    // read from what the window last painted (its backing store), not from
    // a fresh rendering, which would always agree.
    QStringList rowsWithAWrongDot(UnitListWindow& window) const
    {
        const QImage painted = window.screen()->grabWindow(window.winId()).toImage();
        ListBox& list = *window.UnitListbox();
        const int h = list.rowHeight();
        QStringList wrong;
        int seen = 0;
        for (int row = 0; row < list.rowCount(); ++row) {
            const QRect cell = list.visualRect(list.model()->index(row, 0));
            if (!list.viewport()->rect().contains(cell))
                continue;
            ++seen;
            const QPoint centre = list.viewport()->mapTo(&window, cell.topLeft() + QPoint(h / 2, h / 2));
            const QColor c = painted.pixelColor(centre);
            const bool dot = c.red() > 200 && c.green() < 150 && c.blue() < 150;
            const IndexSupport::UnitRef unit = catalogue.GetDatabaseByID(list.cellTag(row, 0).toDouble());
            if (!unit || dot == unit->isInQuenstar)
                wrong << QStringLiteral("%1 (%2)").arg(row).arg(list.cell(row, 0));
        }
        if (seen < 10)
            wrong << QStringLiteral("only %1 rows visible").arg(seen);
        return wrong;
    }

    FakeHost host{FakeHost::Handshake::Ready};
    // Holds the unit list window.
    MenuBar1 bar;
};

// Twenty units, listed by the host in two packets of ten: every row's dot
// goes once the host reports its unit, comes back on each row when the
// connection is lost and goes again with the next list. A unit the host
// deletes gets its dot, and loses it when the host reports it again with
// the value already stored.
TEST_F(UnitListDots, EachRowsDotFollowsItsUnitsFlagWhateverPacketReportedIt)
{
    QList<FakeHost::Unit> units;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("Unit %1").arg(i, 2, 10, QLatin1Char('0'));
        catalogue.MakeNewDatabaseWithName(name, 1 + i);
        units.append({.id = double(1 + i), .name = name, .value = 21, .lastActivity = "12/20/2025 10:00:00"});
    }
    catalogue.FlushPendingSaves();
    UnitListWindow& window = showList();
    EXPECT_EQ(rowsWithAWrongDot(window).join(u", ").toStdString(), "");

    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return state() == QuenstarTargetModule::kReady; }));
    sendInPackets(units, 10);
    EXPECT_EQ(rowsWithAWrongDot(window).join(u", ").toStdString(), "") << "at the first connection";

    host.Drop();
    ASSERT_TRUE(waitUntil([&] { return host.Connections() == 2 && state() == QuenstarTargetModule::kReady; }));
    spinEventLoop(50);
    ASSERT_FALSE(catalogue.GetDatabaseByID(1)->isInQuenstar);
    EXPECT_EQ(rowsWithAWrongDot(window).join(u", ").toStdString(), "") << "the host gone";
    sendInPackets(units, 10);
    EXPECT_EQ(rowsWithAWrongDot(window).join(u", ").toStdString(), "") << "the host back";

    cTargetCommand gone = hostPacket(QStringLiteral("Sysm"), QStringLiteral("UntD"));
    gone.SetDataFromDouble(6);
    host.Send(gone);
    ASSERT_TRUE(waitUntil([&] { return !catalogue.GetDatabaseByID(6)->isInQuenstar; }));
    spinEventLoop(50);
    EXPECT_EQ(rowsWithAWrongDot(window).join(u", ").toStdString(), "") << "a unit deleted";
    const quint32 records = catalogue.GetDatabaseByID(6)->RecordCount;
    sendInPackets({units[5]}, 1);
    EXPECT_EQ(catalogue.GetDatabaseByID(6)->RecordCount, records) << "the value was stored already";
    EXPECT_EQ(rowsWithAWrongDot(window).join(u", ").toStdString(), "") << "the unit reported again";
}

// A first start with 3,000 units, of which the host reports 2,700 in six
// packets: the rows in view, whose units came in every packet or in none,
// each show the dot of their own unit.
TEST_F(UnitListDots, AtAFirstStartEveryPacketsRowsLoseTheirDots)
{
    QList<FakeHost::Unit> reported;
    for (int i = 0; i < 3000; ++i) {
        const QString name = QStringLiteral("unit %1").arg(i, 4, 10, QLatin1Char('0'));
        catalogueunits::addUnit(catalogue, 1 + i, name, 0, false);
        if (i % 10 != 9)
            reported.append({.id = double(1 + i), .name = name});
    }
    // Each packet holds units from all over the list.
    std::stable_sort(reported.begin(), reported.end(), [](const FakeHost::Unit& a, const FakeHost::Unit& b) {
        return int(a.id) % 6 < int(b.id) % 6;
    });
    UnitListWindow& window = showList();
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return state() == QuenstarTargetModule::kReady; }));
    sendInPackets(reported, 450);
    EXPECT_EQ(rowsWithAWrongDot(window).join(u", ").toStdString(), "");
}

}  // namespace
