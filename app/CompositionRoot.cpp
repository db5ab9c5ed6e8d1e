#include "app/CompositionRoot.h"

#include "core/App.h"
#include "core/Log.h"
#include "graphs/GraphsStartup.h"
#include "graphs/gauges/GaugeRendering.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "hostlink/HostLinkStartup.h"
#include "platform/QuitSignals.h"
#include "platform/appleevents/AppleEventServer.h"
#include "store/AppleScriptSupport.h"
#include "store/StoreStartup.h"
#include "store/maintenance/MaintenanceStartup.h"
#include "ui/maintenance/LoadingProgressWindow.h"
#include "ui/maintenance/MaintenanceWindows.h"
#include "ui/gaugeeditor/GaugeEditorStartup.h"
#include "ui/grapheditor/GraphEditorStartup.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/menus/MenuWorkLinks.h"
#include "ui/menus/MenusStartup.h"
#include "ui/menus/VemoIcon.h"
#include "ui/preferences/PreferencesStartup.h"
#include "ui/unitlist/UnitListStartup.h"
#include "ui/unitwindow/UnitWindowStartup.h"

#include <QCoreApplication>

namespace CompositionRoot {

namespace {
// The one orderly quit, for the Quit command and the quit signals alike:
// the event loop ends and main() runs App::Event_Close.
void requestQuit()
{
    QCoreApplication::quit();
}
}  // namespace

void InstallSubsystems(App& app)
{
    App::InstallUnhandledErrorPolicy();
    StoreStartup::Install(app);
    MaintenanceStartup::Install(app);
    MaintenanceWindows::Install();
    HostLinkStartup::Install(app);
    GraphsStartup::Install(app);
    GaugeRendering::install();
    LineGraphRendering::install();
    AppleScriptSupport::Install(app);
    MenusStartup::Install(app, requestQuit);
    // The start-up loading window shows the same icon as the about box.
    LoadingProgressWindow::SetIcon(ui::VemoIcon());
    MenuWorkLinks::Install();
    GraphWindowStartup::Install();
    GaugeEditorStartup::Install();
    GraphEditorStartup::Install();
    UnitListStartup::Install();
    UnitWindowStartup::Install();
    PreferencesStartup::Install(app);
}

std::unique_ptr<AppleEventServer> OpenScriptAccess(App& app)
{
    return AppleScriptSupport::StartScriptAccess(app);
}

std::unique_ptr<QuitSignals> InstallQuitSignals()
{
    auto quitSignals = std::make_unique<QuitSignals>([](int number) {
        Globals::WriteLog(QStringLiteral("quit asked by signal ") + QString::number(number), Globals::kOrdinary);
        requestQuit();
    });
    if (!quitSignals->Installed())
        Globals::WriteLog(QStringLiteral("cannot take quit signals: they will end the program without saving"),
                          Globals::kOrdinary);
    return quitSignals;
}

}  // namespace CompositionRoot
