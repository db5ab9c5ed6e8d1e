#include "hostlink/HostLinkStartup.h"

#include "core/App.h"
#include "core/Log.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/QSSupport.h"
#include "hostlink/QuenstarTargetModule.h"
#include "store/UnitEvents.h"

#include <QPointer>

namespace HostLinkStartup {

namespace {

class HostLinkPart : public AppHostLink {
public:
    explicit HostLinkPart(IndexSupport& catalogue) : mCatalogue(catalogue) {}
    void start() override { QuenstarTargetModule::QuenStartTarget(mCatalogue); }
    bool socketExists() override { return QuenstarTargetModule::QuenstarSocket != nullptr; }
    void poll() override
    {
        if (QuenstarTargetModule::QuenstarSocket)
            QuenstarTargetModule::QuenstarSocket->Poll();
    }
    void stop() override { QuenstarTargetModule::QuenStopTarget(); }

private:
    IndexSupport& mCatalogue;
};

// The context of the link's listening; replaced on each connection so that
// connecting twice never sends a report twice.
QPointer<QObject>& listening()
{
    static QPointer<QObject> context;
    return context;
}

}  // namespace

std::vector<cTargetCommand> MetaUnitPackets(const metadata::Report& report)
{
    std::vector<cTargetCommand> packets;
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
    if (report.definition)
        entries->InsertContainer(report.definition);
    list.SetDataFromPlist(entries);
    packets.push_back(list);

    cTargetCommand properties;
    properties.TargetClassType = HostCommandCodes::kClassUnit;
    properties.TargetClassID = report.unitID;
    properties.Command = HostCommandCodes::kNoOp;
    properties.keyedData = std::make_shared<CXML>();
    properties.keyedData->SetStringValue(QStringLiteral("UPN0"), QStringLiteral("meta type"));
    properties.keyedData->SetStringValue(QStringLiteral("UPV0"), report.metaType);
    properties.keyedData->SetStringValue(QStringLiteral("UPN1"), QStringLiteral("linked unit"));
    properties.keyedData->SetStringValue(QStringLiteral("UPV1"), report.linkedUnitName);
    packets.push_back(properties);
    return packets;
}

void ConnectToProgram()
{
    Globals::setRemoteLogHandler(&QSSupport::QSWriteRemoteLog);
    delete listening().data();
    listening() = new QObject;
    QObject::connect(&UnitEvents::instance(), &UnitEvents::metaUnitReport, listening().data(),
                     [](const metadata::Report& report) {
                         for (cTargetCommand& packet : MetaUnitPackets(report))
                             QSSupport::QSSendCommand(packet);
                     });
}

void DisconnectFromProgram()
{
    delete listening().data();
}

std::unique_ptr<AppHostLink> Install(IndexSupport& catalogue)
{
    ConnectToProgram();
    return std::make_unique<HostLinkPart>(catalogue);
}

}  // namespace HostLinkStartup
