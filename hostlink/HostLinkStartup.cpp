/*
 * Joins one link to the rest of the program. Install connects the log and the meta unit reports,
 * then returns an adapter that forwards the application's start, poll and stop calls to that link.
 * Reports become packets in MetaUnitPackets and leave through QSSendCommand. The adapter holds
 * only a reference, so the link must outlive it.
 */
#include "hostlink/HostLinkStartup.h"

#include "core/App.h"
#include "core/Log.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/QuenstarLink.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"

#include <QPointer>

namespace HostLinkStartup {

namespace {

class HostLinkPart : public AppHostLink {
public:
    explicit HostLinkPart(QuenstarLink& link) : mLink(link) {}

    void start() override { mLink.QuenStartTarget(); }
    bool socketExists() override { return mLink.QuenstarSocket != nullptr; }
    void poll() override
    {
        if (mLink.QuenstarSocket)
            mLink.QuenstarSocket->Poll();
    }
    void stop() override { mLink.QuenStopTarget(); }

private:
    QuenstarLink& mLink;
};

}  // namespace

std::vector<cTargetCommand> MetaUnitPackets(const metadata::Report& report)
{
    std::vector<cTargetCommand> packets;
    // A value report yields exactly one packet: 21.5 for unit 7 becomes a "UCsv" packet with
    // target id 7 and 21.5 as its double. Any other kind falls through to the two definition
    // packets.
    if (report.kind == metadata::Report::Kind::Value) {
        cTargetCommand value;
        value.TargetClassType = HostCommandCodes::kClassUnit;
        value.TargetClassID = report.unitID;
        value.Command = HostCommandCodes::kUnitValue;
        value.SetDataFromDouble(report.value);
        packets.push_back(value);
        return packets;
    }
    // A definition: the unit list entry, then the properties the host shows.
    cTargetCommand list;
    list.TargetClassType = HostCommandCodes::kClassSystem;
    list.Command = HostCommandCodes::kUnitList;
    auto entries = std::make_shared<CXML>();
    // Without a definition the list packet still goes out, carrying an empty document.
    if (report.definition)
        entries->InsertContainer(report.definition);
    list.SetDataFromPlist(entries);
    packets.push_back(list);

    cTargetCommand properties;
    properties.TargetClassType = HostCommandCodes::kClassUnit;
    properties.TargetClassID = report.unitID;
    properties.Command = HostCommandCodes::kNoOp;
    properties.keyedData = std::make_shared<CXML>();
    // Name and value are paired by their final digit: "UPN0" labels "UPV0", and "UPN1" labels
    // "UPV1".
    properties.keyedData->SetStringValue(QStringLiteral("UPN0"), QStringLiteral("meta type"));
    properties.keyedData->SetStringValue(QStringLiteral("UPV0"), report.metaType);
    properties.keyedData->SetStringValue(QStringLiteral("UPN1"), QStringLiteral("linked unit"));
    properties.keyedData->SetStringValue(QStringLiteral("UPV1"), report.linkedUnitName);
    packets.push_back(properties);
    return packets;
}

std::unique_ptr<AppHostLink> Install(QuenstarLink& link)
{
    link.ConnectToProgram();
    return std::make_unique<HostLinkPart>(link);
}

}  // namespace HostLinkStartup

void QuenstarLink::ConnectToProgram()
{
    // The log outlives any link: once this one is gone its lines are held,
    // as while there is no link at all.
    Globals::setRemoteLogHandler(
        [this, alive = QPointer<QObject>(mAlive.get())](const QString& message, const QString& colourCode) {
            // The guard turns null once the link's mAlive object is deleted, so a line logged
            // later never goes through a dangling this.
            if (alive)
                QSWriteRemoteLog(message, colourCode);
            else
                Globals::holdStartupLogLine(message);
        });
    // This object is the connection's context. Replacing it deletes the previous one and its
    // connection with it, so a second call does not make each report go out twice.
    mListening = std::make_unique<QObject>();
    QObject::connect(&catalogue.events(), &UnitEvents::metaUnitReport, mListening.get(),
                     [this](const metadata::Report& report) {
                         for (cTargetCommand& packet : HostLinkStartup::MetaUnitPackets(report))
                             QSSendCommand(packet);
                     });
}

void QuenstarLink::DisconnectFromProgram()
{
    // Deleting the context object ends the report connection only; the log handler stays
    // installed.
    mListening.reset();
}
