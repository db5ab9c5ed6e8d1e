#include "hostlink/QSSupport.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramVersion.h"
#include "core/TimeHelpers.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/QuenstarTargetModule.h"
#include "hostlink/cTargetCommand.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace QSSupport {

bool ConnectionReady = false;
bool initialConnection = true;
bool InitialLoading = false;
std::unique_ptr<cCriticalSection> QuenstarPipeCriticalSection;

namespace {

using namespace HostCommandCodes;
using QuenstarTargetModule::QuenstarSocket;

// Writes posted by workers and not yet made. While any is pending the main
// thread posts its own writes behind them, so packets leave in the order
// they were serialised.
std::atomic<int> gPendingWrites{0};

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void writeSerialised(const QByteArray& bytes, quint64 generation)
{
    if (onMainThread() && gPendingWrites.load() == 0) {
        QuenstarSocket->Write(bytes);
        return;
    }
    ++gPendingWrites;
    const bool posted = CallOnMainThread([bytes, generation] {
        --gPendingWrites;
        // Bytes serialised for a socket that has since been replaced would
        // reach a connection that has not even been greeted.
        if (QuenstarSocket && QuenstarSocket->Generation == generation)
            QuenstarSocket->Write(bytes);
    });
    if (!posted)
        --gPendingWrites;
}

std::unique_ptr<cTargetCommand> systemPacket(const QString& command)
{
    auto packet = std::make_unique<cTargetCommand>();
    packet->TargetClassType = kClassSystem;
    packet->Command = command;
    return packet;
}

}  // namespace

void QSSendCommand(cTargetCommand& packet)
{
    if (!QuenstarSocket || !QuenstarSocket->IsConnected())
        return;
    if (!QuenstarPipeCriticalSection)
        QuenstarPipeCriticalSection = std::make_unique<cCriticalSection>();
    cCriticalSection& lock = *QuenstarPipeCriticalSection;
    lock.Enter();
    try {
        // Entering may have let other code run, the link's restart included.
        if (QuenstarSocket && QuenstarSocket->IsConnected())
            writeSerialised(packet.MakeRawCommandString(), QuenstarSocket->Generation);
    } catch (...) {
        // A packet that cannot be written is dropped: the link's own
        // failure handling (error event, reconnect) deals with the cause.
    }
    lock.Leave();
}

void QSSendPing()
{
    auto packet = systemPacket(kPing);
    QSSendCommand(*packet);
}

bool UnitListArrivedOnThisConnection()
{
    const auto& socket = QuenstarTargetModule::QuenstarSocket;
    return socket && socket->IsConnected() && socket->ConnectionState == QuenstarTargetModule::kReady &&
           ConnectionReady && !InitialLoading;
}

void QSAskForUnits()
{
    auto packet = systemPacket(kUnitListRequest);
    InitialLoading = true;
    QSSendCommand(*packet);
}

void QSSendAuth(const cTargetCommand& request)
{
    QuenstarTargetModule::QuenShowStatus(QStringLiteral("sending authentication..."));
    if (QuenstarSocket)
        QuenstarSocket->ConnectionState = QuenstarTargetModule::kAuthenticating;
    auto reply = request.MakeResponseCommand();
    reply->TargetClassType = kClassSystem;
    reply->Command = kPasswordReply;
    const CXMLRef& settings = QuenstarTargetModule::QuenstarXML;
    reply->SetDataFromString(settings ? settings->GetStringValue(QStringLiteral("QuenstarPassword")) : QString());
    QSSendCommand(*reply);
}

qint64 ApplicationMinorVersion()
{
    return ProgramVersion::kMinor;
}

void QSSendSysInfo()
{
    auto document = std::make_shared<CXML>();
    const QString kID = QStringLiteral("UniqueID");
    double id = Globals::PrefRoot ? Globals::PrefRoot->GetDoubleValue(kID) : 0;
    if (id == 0) {
        id = Globals::uniqueMicroseconds();
        if (Globals::PrefRoot) {
            Globals::PrefRoot->SetDoubleValue(kID, id);
            try {
                Globals::SavePreferences();
            } catch (const std::exception& error) {
                // The id stays in the preferences in memory and is saved with
                // them later; the link comes up either way.
                Globals::describeException(error, QStringLiteral("QSSendSysInfo saving the new UniqueID"));
            }
        }
    }
    document->SetDoubleValue(kID, id);
    document->SetStringValue(QStringLiteral("Name"), QStringLiteral("Vemo"));
    document->SetIntegervalue(QStringLiteral("Sequence"), 0);
    document->SetStringValue(QStringLiteral("Version"), QString::number(ApplicationMinorVersion()));
    document->SetIntegervalue(QStringLiteral("OSVersion"), 0);
    document->IsPlist = true;

    auto packet = systemPacket(kSystemInfo);
    packet->SetDataFromPlist(document);
    QSSendCommand(*packet);
}

void QSWriteRemoteLog(const QString& message, const QString& colourCode)
{
    if (QuenstarSocket && QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady) {
        auto packet = systemPacket(kWriteLog);
        packet->SetDataFromString(colourCode + message);
        QSSendCommand(*packet);
        for (int i = 0; i < 3 && QuenstarSocket; ++i)
            QuenstarSocket->Poll();
    } else {
        Globals::holdStartupLogLine(message);
    }
}

}  // namespace QSSupport
