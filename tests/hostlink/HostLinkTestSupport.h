#pragma once
// Fixture of the host link tests: a database folder of its own with an empty
// catalogue, preferences in memory (saved into that folder), fast link
// timings, a link of its own, every log line recorded (and still passed to
// the link's remote log).

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "hostlink/GraphRequests.h"
#include "hostlink/HostLinkStartup.h"
#include "hostlink/QSDispatcher.h"
#include "hostlink/QSRemoteQueries.h"
#include "hostlink/QSSupport.h"
#include "hostlink/QSUnitUpdates.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/QuenstarTargetModule.h"
#include "hostlink/cTargetCommand.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitEvents.h"
#include "store/diskCache.h"
#include "store/metadata.h"
#include "tests/support/FakeFileLayer.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace hostlinktest {

using namespace testsupport;

class HostLinkTest : public ::testing::Test {
protected:
    // What the catalogue's saves write through; a test makes it count or
    // fail them.
    FakeFileLayer fileLayer;
    // Outlive the link the test starts (TearDown stops it). The block cache
    // carries the state to the catalogue.
    ProgramState programState;
    diskCache blockCache{programState};
    IndexSupport catalogue{blockCache, fileLayer};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        programState.PrefFolder = FolderItem(dir.filePath(QStringLiteral("Preferences")));
        programState.PrefRoot = std::make_shared<CXML>();
        useEmptyDatabaseIn(catalogue, dir.path());
        link.timings = {200, 150};
        link.ConnectToProgram();
        // The link installs its own remote log; record every line first.
        log.listen();
    }

    void TearDown() override
    {
        link.QuenStopTarget();
        // Let sockets and timers retired by the link go.
        spinEventLoop(20);
    }

    // Points the link at the fake host and starts it.
    void startLink(FakeHost& host)
    {
        programState.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        programState.PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
        link.QuenStartTarget();
    }

    qint64 state() const { return link.QuenstarSocket ? link.QuenstarSocket->ConnectionState : -1; }

    QTemporaryDir dir;
    // The test's own host link; packets for the graph service are dropped.
    QuenstarLink link{catalogue};
    // Every line is still passed to the link's remote log, as the program does.
    LogCapture log{[this](const QString& message, const QString& colour) { link.QSWriteRemoteLog(message, colour); }};
};

// A packet as the host would send it, ready for the dispatcher.
inline cTargetCommand hostPacket(const QString& targetClass, const QString& command, double targetID = 0)
{
    cTargetCommand packet;
    packet.TargetClassType = targetClass;
    packet.Command = command;
    packet.TargetClassID = targetID;
    packet.SenderClassType = QStringLiteral("Clnt");
    packet.SenderClassID = 42;
    packet.PacketID = 7;
    return packet;
}

// The packet after a trip through its byte form, as the dispatcher gets it.
inline cTargetCommand roundTrip(cTargetCommand& packet)
{
    cTargetCommand parsed;
    parsed.ParseFromRawCommand(packet.MakeRawCommandString());
    return parsed;
}

// The binary form of a document holding `n` empty children named `name`,
// built as bytes: a bomb of millions of them takes no time to make.
inline QByteArray EmptyChildren(qint64 n, const QByteArray& name = "Unit")
{
    const auto le32 = [](qint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const QByteArray header = QByteArray("Vemb") + char(0x41) + char(0x4C) + "  ";
    const QByteArray child = "O" + le32(qint32(name.size())) + name + header + "E";
    QByteArray bytes = header;
    bytes.reserve(header.size() + n * child.size() + 1);
    for (qint64 i = 0; i < n; ++i)
        bytes += child;
    return bytes + "E";
}

// A "Sysm"/"SULs" packet whose "plst" payload is `document`, compressed as
// the host sends a large list.
inline QByteArray UnitListPacket(const QByteArray& document)
{
    cTargetCommand packet = hostPacket(QStringLiteral("Sysm"), QStringLiteral("SULs"));
    packet.SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(document));
    packet.DataType = QStringLiteral("plst");
    return packet.MakeRawCommandString();
}

}  // namespace hostlinktest
