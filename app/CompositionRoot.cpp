#include "app/CompositionRoot.h"

#include "core/App.h"
#include "core/Log.h"
#include "hostlink/HostLinkStartup.h"
#include "platform/QuitSignals.h"
#include "platform/appleevents/AppleEventServer.h"
#include "store/AppleScriptSupport.h"
#include "store/StoreStartup.h"
#include "store/maintenance/MaintenanceStartup.h"
#include "ui/maintenance/MaintenanceWindows.h"

#include <QCoreApplication>

namespace CompositionRoot {

void InstallSubsystems(App& app)
{
    App::InstallUnhandledErrorPolicy();
    StoreStartup::Install(app);
    MaintenanceStartup::Install(app);
    MaintenanceWindows::Install();
    HostLinkStartup::Install(app);
    AppleScriptSupport::Install(app);
}

std::unique_ptr<AppleEventServer> OpenScriptAccess(App& app)
{
    return AppleScriptSupport::StartScriptAccess(app);
}

std::unique_ptr<QuitSignals> InstallQuitSignals()
{
    auto quitSignals = std::make_unique<QuitSignals>([](int number) {
        Globals::WriteLog(QStringLiteral("quit asked by signal ") + QString::number(number), Globals::kOrdinary);
        QCoreApplication::quit();
    });
    if (!quitSignals->Installed())
        Globals::WriteLog(QStringLiteral("cannot take quit signals: they will end the program without saving"),
                          Globals::kOrdinary);
    return quitSignals;
}

}  // namespace CompositionRoot
