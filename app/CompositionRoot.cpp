#include "app/CompositionRoot.h"

#include "core/App.h"
#include "core/Log.h"
#include "graphs/GraphsStartup.h"
#include "graphs/gauges/GaugeRendering.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "hostlink/HostLinkStartup.h"
#include "platform/FolderItem.h"
#include "platform/QuitSignals.h"
#include "platform/Services.h"
#include "platform/SingleInstance.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "store/AppleScriptSupport.h"
#include "store/StoreStartup.h"
#include "store/maintenance/MaintenanceStartup.h"
#include "ui/common/WindowFront.h"
#include "ui/gaugeeditor/GaugeEditorStartup.h"
#include "ui/grapheditor/GraphEditorStartup.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/maintenance/MaintenanceWindows.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/MenuWorkLinks.h"
#include "ui/menus/MenusStartup.h"
#include "ui/menus/StatusMenu.h"
#include "ui/menus/VemoIcon.h"
#include "ui/preferences/PreferencesStartup.h"
#include "ui/unitlist/UnitListStartup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace CompositionRoot {

namespace {

// The one orderly quit, for the Quit command and the quit signals alike:
// the event loop ends and main() runs App::Event_Close.
void requestQuit()
{
    cApplication::Quit();
}

// One program per database folder: the first start holds it for the run; a
// later one asks it to show its unit list and ends.
class DatabaseInstance : public AppInstance {
public:
    // The unit list shown is that of `bar`, which outlives the instance.
    explicit DatabaseInstance(MenuBar1& bar) : mBar(bar) {}

    bool claimDatabase(const FolderItem& folder) override
    {
        SingleInstance::Claim claim = SingleInstance::ClaimFolder(folder.NativePath(), [this] { comeForward(); });
        if (!claim.instance) {
            // Nothing of this start reaches the host: say it where the
            // person who started it can read it.
            std::fprintf(stderr, "%s\n", claim.message.toLocal8Bit().constData());
            return false;
        }
        if (!claim.message.isEmpty())
            Globals::WriteLog(claim.message, Globals::kOrdinary);
        mHold = std::move(claim.instance);
        return true;
    }

    void databaseMoved(const FolderItem& folder) override
    {
        // A folder renamed keeps its lock, but a lock taken again through
        // a second descriptor would be refused by this program's own.
        mHold.reset();
        SingleInstance::Claim claim = SingleInstance::ClaimFolder(folder.NativePath(), [this] { comeForward(); });
        if (!claim.message.isEmpty())
            Globals::WriteLog(claim.message, Globals::kOrdinary);
        mHold = std::move(claim.instance);
    }

private:
    void comeForward()
    {
        mBar.ShowDatabaseListWindow();
        if (QWidget* list = mBar.gDatabaseListWindow) {
            list->setWindowState(list->windowState() & ~Qt::WindowMinimized);
            ui::BringToFront(list);
        }
    }

    MenuBar1& mBar;
    std::unique_ptr<SingleInstance> mHold;
};

}  // namespace

void RequestQuit()
{
    requestQuit();
}

void OfferMenus(Program& program)
{
    if (program.app->HandedOver() || cApplication::Quitting())
        return;
    program.statusMenu.Offer();
}

// The start-up loading window shows the same icon as the about box. The
// graphs send through the link; nothing is sent before start-up, when the
// link exists.
Program::Program(Services& services)
    : catalogue(cache, services.files), maintenanceWindows(ui::VemoIcon()),
      maintenanceThreads(catalogue, MaintenanceThreads::kDefaultWaitLookMs, &maintenanceWindows.progress,
                         &services.prompts, &services.clock),
      metaUnits(services.clock, catalogue),
      graphViews(bar, services.prompts, GraphEditorStartup::EditorMaker(services, state, bar),
                 GaugeEditorStartup::EditorMaker(services, state, catalogue, bar)),
      graphs(state, {&lineGraphRenderer, &gaugeRenderer, &graphViews, &services.files, &catalogue},
             [this](cTargetCommand& packet) { link.QSSendCommand(packet); }),
      graphsStartup(graphs, services.clock, &metaUnits), unitWindows(services, maintenanceThreads, &bar)
{}

Program::~Program()
{
    // The windows that delete themselves when closed hold the bar and the
    // modules below it. One closed at quit waits for a deferred deletion
    // that no loop runs any more (Qt has cleared its delete-on-close flag),
    // and one still open or hidden is its own owner: any left would reach a
    // freed bar, graph or unit from its destructor or a late event. The
    // other top-level widgets (the bar's own menus, the status menu's)
    // belong to members.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QPointer<QWidget>& window : QList<QPointer<QWidget>>(windows.begin(), windows.end()))
        if (window && window->testAttribute(Qt::WA_DeleteOnClose))
            delete window.data();
}

std::unique_ptr<Program> InstallSubsystems(Services& services)
{
    auto program = std::make_unique<Program>(services);
    MenuBar1& bar = program->bar;
    App::InstallUnhandledErrorPolicy();
    program->store = StoreStartup::Install(program->catalogue, program->metaUnits, &program->maintenanceWindows.loading,
                                           &program->maintenanceThreads.verifyRun());
    program->maintenance = MaintenanceStartup::Install(services, program->maintenanceThreads, program->state);
    program->hostLink = HostLinkStartup::Install(program->link);
    program->graphsStartup.Install(program->catalogue);
    program->scripts = AppleScriptSupport::Install(program->catalogue);
    program->windows =
        MenusStartup::Install(program->catalogue, requestQuit, program->state, &program->maintenanceThreads.verifyRun(),
                              program->link, bar, services.prompts);
    // Every window, and the desktop's list of programs (its entry is
    // "vemo.desktop"), show that icon too.
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(ui::VemoIcon())));
    QGuiApplication::setDesktopFileName(QStringLiteral("vemo"));
    MenuWorkLinks::Install(bar, program->graphs, program->maintenanceThreads, &program->maintenanceWindows.rebuild);
    GaugeEditorStartup::Install(bar, services, program->catalogue, program->graphs);
    GraphEditorStartup::Install(bar, services, program->graphs);
    UnitListStartup::Install(bar, program->catalogue, &program->unitWindows, program->link, services.prompts);
    program->instance = std::make_unique<DatabaseInstance>(bar);
    App::Parts parts;
    parts.store = program->store.get();
    parts.maintenance = program->maintenance.get();
    parts.hostLink = program->hostLink.get();
    parts.graphs = &program->graphsStartup.part();
    parts.scripts = program->scripts.get();
    parts.windows = program->windows.get();
    parts.instance = program->instance.get();
    program->app = std::make_unique<App>(parts, program->state);
    PreferencesStartup::Install(bar, *program->app, services, program->storeModules(), program->graphs);
    return program;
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
