#pragma once
// Fixture of the host link tests: a database folder of its own with an empty
// catalogue, preferences in memory (saved into that folder), fast link
// timings, every log line recorded (and still passed to the link's remote
// log), and the link stopped and its flags reset afterwards.

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "hostlink/GraphRequests.h"
#include "hostlink/HostLinkStartup.h"
#include "hostlink/QSDispatcher.h"
#include "hostlink/QSRemoteQueries.h"
#include "hostlink/QSSupport.h"
#include "hostlink/QSUnitUpdates.h"
#include "hostlink/QuenstarTargetModule.h"
#include "hostlink/cTargetCommand.h"
#include "platform/FolderItem.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/UnitEvents.h"
#include "store/UnitCatalogueFormat.h"
#include "store/diskCache.h"
#include "store/metadata.h"
#include "tests/support/FakeHost.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hostlinktest {

struct LogLine {
    QString message;
    QString colour;
};

class HostLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Globals::gDatabaseFolder = FolderItem(dir.path());
        Globals::PrefFolder = FolderItem(dir.filePath(QStringLiteral("Preferences")));
        Globals::PrefRoot = std::make_shared<CXML>();
        Globals::LogTargetCommands = false;
        Globals::startupLogInfo.clear();
        diskCache::ClearDiskCache(static_cast<const cDatabase*>(nullptr));
        StoreLinks::setGraphRegistry(nullptr);
        IndexSupport::ResetCatalogue();
        IndexSupport::gReapIndex = std::make_unique<IndexSupport::ReapIndex>();
        IndexSupport::gIndexFile = FolderItem(dir.filePath(UnitCatalogueFormat::kCatalogueFileName));
        IndexSupport::gReapIndexFile = FolderItem(dir.filePath(UnitCatalogueFormat::kReapIndexFileName));
        IndexSupport::gIndexHasChanges = false;
        metadata::seams() = metadata::Seams();
        metadata::initMetaData();
        HostLinkGraphs::setGraphRequests(nullptr);
        QuenstarTargetModule::timings() = {200, 150};
        resetLink();
        HostLinkStartup::ConnectToProgram();
        // Record every line, then hand it to the link as the program does.
        Globals::setRemoteLogHandler([this](const QString& message, const QString& colour) {
            log.push_back({message, colour});
            QSSupport::QSWriteRemoteLog(message, colour);
        });
    }

    void TearDown() override
    {
        resetLink();
        Globals::setRemoteLogHandler(nullptr);
        Globals::startupLogInfo.clear();
        IndexSupport::ResetCatalogue();
        IndexSupport::gReapIndex.reset();
        metadata::metaUnitIndexByID.reset();
        metadata::seams() = metadata::Seams();
        HostLinkGraphs::setGraphRequests(nullptr);
        QuenstarTargetModule::timings() = {};
        Globals::PrefRoot.reset();
        // Let sockets and timers retired by the link go.
        FakeHost::Spin(20);
    }

    static void resetLink()
    {
        QuenstarTargetModule::QuenStopTarget();
        QuenstarTargetModule::QuenstarXML.reset();
        QSSupport::ConnectionReady = false;
        QSSupport::initialConnection = true;
        QSSupport::InitialLoading = false;
    }

    // Points the link at the fake host and starts it.
    void startLink(FakeHost& host)
    {
        Globals::PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        Globals::PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
        QuenstarTargetModule::QuenStartTarget();
    }

    static qint64 state()
    {
        return QuenstarTargetModule::QuenstarSocket ? QuenstarTargetModule::QuenstarSocket->ConnectionState : -1;
    }

    bool logged(const QString& part) const
    {
        for (const LogLine& l : log)
            if (l.message.contains(part))
                return true;
        return false;
    }
    int loggedCount(const QString& part) const
    {
        int n = 0;
        for (const LogLine& l : log)
            n += l.message.contains(part);
        return n;
    }

    QTemporaryDir dir;
    std::vector<LogLine> log;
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

}  // namespace hostlinktest
