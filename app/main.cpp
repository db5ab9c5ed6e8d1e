#include "app/CompositionRoot.h"
#include "core/App.h"
#include "platform/Allocator.h"
#include "platform/QuitSignals.h"
#include "platform/Services.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "platform/cThread.h"
#include "ui/dialogs/SheetPrompts.h"

int main(int argc, char** argv)
{
    Allocator::KeepFreedMemoryForReuse();
    cApplication app(argc, argv);
    // Before the program, so that they outlive every part that reads them;
    // after the application object, since they are windows.
    SheetPrompts prompts;
    SystemServices services(prompts);
    const auto program = CompositionRoot::InstallSubsystems(services.services());
    App& vemo = *program->app;
    // Before start-up, so that a quit asked for while it runs waits for the
    // loop and then takes the orderly path.
    const auto quitSignals = CompositionRoot::InstallQuitSignals();

    // Declared after the application so that it goes first and removes its
    // socket file. Requests are served only once the event loop runs.
    auto scripts = CompositionRoot::OpenScriptAccess(vemo);

    app.SetOpenHandler([&] {
        try {
            vemo.Event_Open();
        } catch (...) {
            // The program runs on with the steps done so far.
            cThread::ReportCurrentException();
        }
        if (vemo.HandedOver())
            CompositionRoot::RequestQuit();
        else
            CompositionRoot::OfferMenus(*program);
    });
    const int rc = app.exec();
    try {
        vemo.Event_Close();
    } catch (...) {
        cThread::ReportCurrentException();
    }
    return rc;
}
