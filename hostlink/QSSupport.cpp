/*
 * Builds the link's own system packets and sends packets of any kind to the host. Each goes
 * through QSSendCommand, which serialises it under a lock and hands the bytes to writeSerialised,
 * where they are written at once or queued for the main thread. The socket's generation travels
 * with queued bytes so that they reach only the connection they were made for. ConnectionState,
 * ConnectionReady and InitialLoading track how far the link has come up, and the remote log holds
 * its lines until the state is ready.
 */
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

namespace QSSupport {

namespace {

using namespace HostCommandCodes;

bool onMainThread()
{
    // Without an application object there is no main thread to compare with, so the caller counts
    // as being on it.
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

std::unique_ptr<cTargetCommand> systemPacket(const QString& command)
{
    auto packet = std::make_unique<cTargetCommand>();
    packet->TargetClassType = kClassSystem;
    packet->Command = command;
    return packet;
}

}  // namespace

qint64 ApplicationMinorVersion()
{
    return ProgramVersion::kMinor;
}

}  // namespace QSSupport

void QuenstarLink::writeSerialised(const QByteArray& bytes, quint64 generation)
{
    // A write on the main thread goes direct only when none is queued; otherwise it joins the
    // queue, so later bytes cannot overtake earlier ones.
    if (QSSupport::onMainThread() && mPendingWrites.load() == 0) {
        QuenstarSocket->Write(bytes);
        return;
    }
    // Counted before posting, because the main thread may run the write before CallOnMainThread
    // returns here.
    ++mPendingWrites;
    // Bound to the link: a write posted while the link goes is dropped with
    // it.
    const bool posted = CallOnMainThread(mAlive.get(), [this, bytes, generation] {
        --mPendingWrites;
        // Bytes serialised for a socket that has since been replaced would
        // reach a connection that has not even been greeted.
        if (QuenstarSocket && QuenstarSocket->Generation == generation)
            QuenstarSocket->Write(bytes);
    });
    if (!posted)
        --mPendingWrites;
}

// Without a connected socket the packet is dropped silently, and the caller gets no sign of it.
// Serialising and handing over happen under one lock, so packets from several threads are queued
// in the order they were serialised.
void QuenstarLink::QSSendCommand(cTargetCommand& packet)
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
    // Reached after a failure too, since the handler above swallows every exception; letting one
    // out would leave the section entered.
    lock.Leave();
}

void QuenstarLink::QSSendPing()
{
    auto packet = QSSupport::systemPacket(HostCommandCodes::kPing);
    QSSendCommand(*packet);
}

// ConnectionReady alone is not enough: QSAskForUnits raises InitialLoading again, and
// UnitListWork::RunTurn clears it only once a list has been applied to its end.
bool QuenstarLink::UnitListArrivedOnThisConnection() const
{
    const auto& socket = QuenstarSocket;
    return socket && socket->IsConnected() && socket->ConnectionState == QuenstarTargetModule::kReady &&
           ConnectionReady && !InitialLoading;
}

void QuenstarLink::QSAskForUnits()
{
    auto packet = QSSupport::systemPacket(HostCommandCodes::kUnitListRequest);
    InitialLoading = true;
    QSSendCommand(*packet);
}

void QuenstarLink::QSSendAuth(const cTargetCommand& request)
{
    QuenstarTargetModule::QuenShowStatus(QStringLiteral("sending authentication..."));
    // Set before the reply goes out; from here until the state becomes kReady, QSWriteRemoteLog
    // holds its lines instead of sending them.
    if (QuenstarSocket)
        QuenstarSocket->ConnectionState = QuenstarTargetModule::kAuthenticating;
    auto reply = request.MakeResponseCommand();
    reply->TargetClassType = HostCommandCodes::kClassSystem;
    reply->Command = HostCommandCodes::kPasswordReply;
    const CXMLRef& settings = QuenstarXML;
    reply->SetDataFromString(settings ? settings->GetStringValue(QStringLiteral("QuenstarPassword")) : QString());
    QSSendCommand(*reply);
}

void QuenstarLink::QSSendSysInfo()
{
    auto document = std::make_shared<CXML>();
    const QString kID = QStringLiteral("UniqueID");
    const CXMLRef& preferences = state.PrefRoot;
    double id = preferences ? preferences->GetDoubleValue(kID) : 0;
    // Zero stands for no stored id. With preferences loaded the new id is kept and reused; without
    // them each call makes another. Unit updates compare a unit's TargetID with this same
    // preference to recognise units meant for this program.
    if (id == 0) {
        id = Globals::uniqueMicroseconds();
        if (preferences) {
            // The id stays in the preferences in memory and is saved with
            // them later; the link comes up either way.
            preferences->SetDoubleValue(kID, id);
            Globals::SaveChangedPreferences(state, QStringLiteral("the new UniqueID"),
                                            QStringLiteral("the link goes on with it"));
        }
    }
    document->SetDoubleValue(kID, id);
    document->SetStringValue(QStringLiteral("Name"), QStringLiteral("Vemo"));
    document->SetIntegervalue(QStringLiteral("Sequence"), 0);
    document->SetStringValue(QStringLiteral("Version"), QString::number(QSSupport::ApplicationMinorVersion()));
    document->SetIntegervalue(QStringLiteral("OSVersion"), 0);
    document->IsPlist = true;

    auto packet = QSSupport::systemPacket(HostCommandCodes::kSystemInfo);
    packet->SetDataFromPlist(document);
    QSSendCommand(*packet);
}

void QuenstarLink::QSWriteRemoteLog(const QString& message, const QString& colourCode)
{
    if (QuenstarSocket && QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady) {
        auto packet = QSSupport::systemPacket(HostCommandCodes::kWriteLog);
        packet->SetDataFromString(colourCode + message);
        QSSendCommand(*packet);
        // Polls up to three times after the send; the socket is tested before each round because
        // it may be gone after the previous one.
        for (int i = 0; i < 3 && QuenstarSocket; ++i)
            QuenstarSocket->Poll();
    } else {
        // The held line is the bare message; the colour code is not kept.
        Globals::holdStartupLogLine(message);
    }
}
