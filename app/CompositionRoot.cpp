#include "app/CompositionRoot.h"

#include "core/App.h"
#include "core/Log.h"
#include "hostlink/HostLinkStartup.h"
#include "platform/QuitSignals.h"
#include "platform/appleevents/AppleEventServer.h"
#include "store/AppleScriptSupport.h"
#include "store/StoreStartup.h"
#include "ui/dialogs/SheetPrompts.h"

#include <QCoreApplication>

namespace CompositionRoot {

void InstallSubsystems(App& app)
{
    App::InstallUnhandledErrorPolicy();
    StoreStartup::Install(app);
    HostLinkStartup::Install(app);
    AppleScriptSupport::Install(app);
    // Every yes/no question and display name is asked with the program's
    // own sheets.
    static SheetPrompts sheets;
    ui::Prompts::Install(&sheets);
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
