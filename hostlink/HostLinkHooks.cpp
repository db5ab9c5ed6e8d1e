/*
 * Fills hook slots with the host link's functions, so the log, the meta units and the
 * application's start and quit steps can reach the link. Meta unit packets are copied field by
 * field into host packets and sent through QSSupport.
 */
#include "hostlink/HostLinkHooks.h"

#include "core/App.h"
#include "core/Log.h"
#include "hostlink/QSSupport.h"
#include "hostlink/QuenstarTargetModule.h"
#include "hostlink/cTargetCommand.h"
#include "store/metadata.h"

namespace HostLinkHooks {

namespace {

void sendMetaUnitPacket(const metadata::Packet& source)
{
    cTargetCommand packet;
    packet.TargetClassType = source.TargetClassType;
    packet.TargetClassID = source.TargetClassID;
    packet.Command = source.Command;
    packet.keyedData = source.keyedData;
    // A double wins over a plist; with neither, no payload is set here.
    if (source.doubleData)
        packet.SetDataFromDouble(*source.doubleData);
    else if (source.plistData)
        packet.SetDataFromPlist(source.plistData);
    QSSupport::QSSendCommand(packet);
}

}  // namespace

void InstallLinkSeams()
{
    Globals::setRemoteLogHandler(&QSSupport::QSWriteRemoteLog);
    metadata::seams().sendCommand = &sendMetaUnitPacket;
}

void InstallAppHooks(App& app)
{
    InstallLinkSeams();
    app.startup.startHostLink = &QuenstarTargetModule::QuenStartTarget;
    app.shutdown.hostSocketExists = [] { return QuenstarTargetModule::QuenstarSocket != nullptr; };
    app.shutdown.pollHostSocket = [] {
        // The socket is looked up at every call, so polling after it has become null does nothing.
        if (QuenstarTargetModule::QuenstarSocket)
            QuenstarTargetModule::QuenstarSocket->Poll();
    };
    app.shutdown.stopHostLink = &QuenstarTargetModule::QuenStopTarget;
}

}  // namespace HostLinkHooks
