#include "core/App.h"
#include "hostlink/HostLinkHooks.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "platform/cThread.h"
#include "store/AppleScriptSupport.h"
#include "store/IndexSupport.h"
#include "store/StoreStartup.h"

int main(int argc, char** argv)
{
    cApplication app(argc, argv);
    App vemo;
    App::InstallUnhandledErrorPolicy();

    // Each subsystem fills the start-up and shut-down hooks of the steps it
    // owns; a step whose hook is empty is skipped.
    StoreStartup::InstallAppHooks(vemo);
    IndexSupport::InstallStoreHooks();
    IndexSupport::InstallAppHooks(vemo);
    HostLinkHooks::InstallAppHooks(vemo);
    AppleScriptSupport::InstallAppHooks(vemo);

    // Declared after the application so that it goes first and removes its
    // socket file. Requests are served only once the event loop runs.
    auto scripts = AppleScriptSupport::StartScriptAccess(vemo);

    app.SetOpenHandler([&] { vemo.Event_Open(); });
    const int rc = app.exec();
    try {
        vemo.Event_Close();
    } catch (...) {
        cThread::ReportCurrentException();
    }
    return rc;
}
