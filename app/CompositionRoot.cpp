#include "app/CompositionRoot.h"

#include "core/App.h"
#include "core/Log.h"
#include "graphs/GraphsStartup.h"
#include "graphs/gauges/GaugeRendering.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "hostlink/HostLinkStartup.h"
#include "platform/FolderItem.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "store/AppleScriptSupport.h"
#include "store/StoreStartup.h"
#include "store/maintenance/MaintenanceStartup.h"
#include "ui/gaugeeditor/GaugeEditorStartup.h"
#include "ui/grapheditor/GraphEditorStartup.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/maintenance/LoadingProgressWindow.h"
#include "ui/maintenance/MaintenanceWindows.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/MenuWorkLinks.h"
#include "ui/menus/MenusStartup.h"
#include "ui/menus/StatusMenu.h"
#include "ui/menus/VemoIcon.h"
#include "ui/preferences/PreferencesStartup.h"
#include "ui/unitlist/UnitListStartup.h"
#include "ui/unitwindow/UnitWindowStartup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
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
    bool claimDatabase(const FolderItem& folder) override
    {
        SingleInstance::Claim claim = SingleInstance::ClaimFolder(folder.NativePath(), [] { comeForward(); });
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
        SingleInstance::Claim claim = SingleInstance::ClaimFolder(folder.NativePath(), [] { comeForward(); });
        if (!claim.message.isEmpty())
            Globals::WriteLog(claim.message, Globals::kOrdinary);
        mHold = std::move(claim.instance);
    }

private:
    static void comeForward()
    {
        Globals::ShowDatabaseListWindow();
        if (QWidget* list = Globals::gDatabaseListWindow) {
            list->setWindowState(list->windowState() & ~Qt::WindowMinimized);
            list->raise();
            list->activateWindow();
        }
    }

    std::unique_ptr<SingleInstance> mHold;
};

}  // namespace

void RequestQuit()
{
    requestQuit();
}

void OfferMenus(App& app)
{
    if (app.HandedOver() || cApplication::Quitting())
        return;
    static StatusMenu menus(MenuBar1::Instance());
    menus.Offer();
}

void InstallSubsystems(App& app, RunObjects& objects)
{
    App::InstallUnhandledErrorPolicy();
    StoreStartup::Install(app);
    MaintenanceStartup::Install(app, objects.maintenanceThreads);
    MaintenanceWindows::Install();
    HostLinkStartup::Install(app);
    GraphsStartup::Install(app);
    GaugeRendering::install();
    LineGraphRendering::install();
    AppleScriptSupport::Install(app);
    MenusStartup::Install(app, requestQuit);
    // The start-up loading window shows the same icon as the about box.
    LoadingProgressWindow::SetIcon(ui::VemoIcon());
    // Every window, and the desktop's list of programs (its entry is
    // "vemo.desktop"), show that icon too.
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(ui::VemoIcon())));
    QGuiApplication::setDesktopFileName(QStringLiteral("vemo"));
    MenuWorkLinks::Install(objects.maintenanceThreads);
    GraphWindowStartup::Install();
    GaugeEditorStartup::Install();
    GraphEditorStartup::Install();
    UnitListStartup::Install();
    UnitWindowStartup::Install(objects.maintenanceThreads);
    PreferencesStartup::Install(app);
    static DatabaseInstance instance;
    app.parts.instance = &instance;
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
