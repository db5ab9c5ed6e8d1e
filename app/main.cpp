#include "app/CommandLine.h"
#include "app/CompositionRoot.h"
#include "core/App.h"
#include "core/Log.h"
#include "platform/Allocator.h"
#include "platform/DescriptorLimit.h"
#include "platform/DisplayConnection.h"
#include "platform/QuitSignals.h"
#include "platform/SafeReplace.h"
#include "platform/Services.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "platform/cThread.h"
#include "ui/common/WindowPlace.h"
#include "ui/dialogs/SheetPrompts.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Prints what the command line ends with; the status to end with.
int endWith(const CommandLine::Ending& ending)
{
    std::FILE* out = ending.toStandardError ? stderr : stdout;
    std::fputs(ending.text.c_str(), out);
    return std::fflush(out) == 0 ? ending.status : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Answered before anything starts: no display, no database.
    if (const auto ending = CommandLine::Answer(argc, argv))
        return endWith(*ending);
    // Before anything is opened: the store keeps every unit's files open
    // when the limit leaves room for them (store/OpenUnitFiles.h).
    DescriptorLimit::RaiseToHardLimit();
    Allocator::KeepFreedMemoryForReuse();
    const DisplayConnection::Choice display = DisplayConnection::PrepareFallback(argc, argv);
    // Qt's application object and its platform take their own options out
    // of the arguments; anything left is not an option of either.
    cApplication app(argc, argv);
    const QString fallback = DisplayConnection::Settle(display);
    if (const auto ending = CommandLine::Leftover(argc, argv))
        return endWith(*ending);
    // Every window opens wholly on its screen, for as long as any can open.
    const ui::ScreenKeeper keepOnScreen;
    // Before the program, so that they outlive every part that reads them;
    // after the application object, since they are windows.
    SheetPrompts prompts;
    SystemServices services(prompts);
    auto program = CompositionRoot::InstallSubsystems(services.services());
    App& vemo = *program->app;
    // Held until the host link carries it, like every line of start-up.
    if (!fallback.isEmpty())
        Globals::WriteLog(fallback, Globals::kOrdinary);
    // Before start-up, so that a quit asked for while it runs waits for the
    // loop and then takes the orderly path.
    auto quitSignals = CompositionRoot::InstallQuitSignals();

    // Declared after the application so that it goes first and removes its
    // socket file. Requests are served only once the event loop runs.
    auto scripts = CompositionRoot::OpenScriptAccess(vemo);

    // Start-up, then the loop, then the close: the display's loss can be
    // met only while the loop runs (below).
    enum class Phase { Starting, Running, Closing };
    Phase phase = Phase::Starting;
    // What follows the event loop, after every kind of quit.
    const auto close = [&] {
        phase = Phase::Closing;
        try {
            vemo.Event_Close();
        } catch (...) {
            cThread::ReportCurrentException();
        }
    };
    // The display's connection broke: Qt ends the process as soon as this
    // returns, so the quit, the close and the tear-down of main() run here,
    // in their usual order. Not in the middle of start-up or of the close,
    // which are on the stack below this (Qt's exit then ends the process,
    // as a kill would, which the store is made to survive).
    const DisplayConnection::LossWatch displayWatch([&] {
        // The watch runs this holding the baton, as a frame of its own.
        if (phase != Phase::Running)
            return;
        Globals::WriteLog(QStringLiteral("the connection to the display broke: quitting"), Globals::kOrdinary);
        CompositionRoot::RequestQuit();
        close();
        scripts.reset();
        quitSignals.reset();
        // A drawing still running reads the program's objects (and the
        // graph model's end would wait for it): left as they are, as below.
        if (!vemo.RedrawThreadsLeftRunning())
            program.reset();
        // The application object and Qt's platform under it, below on this
        // stack with a dead connection, cannot be torn down, and exit()
        // would run the static destructors of Qt's state under them: the
        // process ends here, everything of the program's closed and flushed.
        std::fflush(nullptr);
        std::_Exit(0);
    });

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
        // In front of the unit list that the menus may have opened.
        vemo.TellStartupMessages();
        phase = Phase::Running;
    });
    const int rc = app.exec();
    close();
    // A flush of settings called off by the quit may still run on a disk
    // thread of its own, through the file layer the services below hold.
    const bool diskThreadLeft = !SafeReplace::BackgroundBatch::WaitForAbandoned(0);
    if (vemo.RedrawThreadsLeftRunning() || diskThreadLeft) {
        // A drawing still runs on a redraw thread, from objects the tear-down
        // below would take from under it (and the graph model's own end
        // would wait for it), or a called-off flush through the services'
        // file layer (its temporary files go at the next start). Everything
        // of the program's is committed and saved: the process ends here, as
        // a kill would end it after the orderly quit.
        scripts.reset();
        quitSignals.reset();
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
