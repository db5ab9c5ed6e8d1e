#pragma once

// The application object. It brings the main thread into the baton scheme
// (Baton.h):
// - Code of main() outside the event loop, and the test main while it runs
//   the tests, holds the baton: the constructor takes it.
// - exec() lets it go for the life of the top-level loop. Inside the loop,
//   notify() takes it for each event it delivers and lets it go when the
//   outermost delivery ends; the loop lets it go whenever it is about to
//   block.
// - A nested loop (a modal dialog, a QEventLoop) run by code that holds the
//   baton lets it go when it blocks, so workers run meanwhile; each event the
//   nested loop delivers takes it back and keeps it, offering it to waiting
//   workers (time-sliced) between events. Code that runs a nested loop
//   therefore holds the baton again when the loop returns; a caller that runs
//   a loop with no event delivered after its last wait calls Baton::Acquire()
//   (free when already held).

#include <QApplication>

#include <functional>
#include <vector>

class QWindow;

class cApplication : public QApplication {
public:
    cApplication(int& argc, char** argv);
    ~cApplication() override;

    // Hides QApplication::exec: runs the open handler (once), then the event
    // loop with the baton let go; takes it back when the loop ends.
    int exec();

    // The handler run once by exec() before the loop serves any event.
    void SetOpenHandler(std::function<void()> handler);

    // The one orderly quit, for the Quit command, the quit signals, the end
    // of the desktop session and Qt's own quit (its quit event, which a
    // session manager's "die" and QCoreApplication::quit() send). The
    // program's quitting state is set before any window closes, so that a
    // window tells a quit from the user's close (Qt's own closingDown() is
    // still false then). Every open window is closed, and the loop ends
    // even where a window refuses its close: a quit is never cancelled.
    // Asked before the loop runs (while start-up runs in the open handler),
    // exec() returns as soon as the handler is done, without serving the
    // loop. Asked while a long job serves the main thread, it stops the job
    // (QuitAfterTheJob) and runs once the loop is back.
    static void Quit();
    // Whether a quit has been asked for during this run of exec().
    static bool Quitting();
    // Quitting(), or a quit that the event loop has not served yet: a quit
    // signal has arrived (QuitSignals::Arrived), or the connection to the
    // display has broken (DisplayConnection::Broken; the loop's next look
    // at it starts the program's end). A long job on the main thread keeps
    // the loop from serving either: the job asks this between its units and
    // ends there, so that the quit is not held up until the job is done.
    static bool QuitAsked();

    static constexpr int kJobServeMs = 50;
    // In the middle of a long job, while another thread does the job's disk
    // work (which may take seconds on a slow disk): serves the main thread
    // until `finished` answers true. The user's input goes through the long
    // job's gate as in QuitAskedBetweenUnits, and what the loop would serve
    // is served too, the sockets included: the scripts' requests and the
    // host's packets are answered meanwhile. Timers other than zero ones
    // wait for the loop, as the Quit command taken here does, and a quit
    // signal or Qt's own quit served here (Quit) waits as well; the job
    // asks QuitAsked() to stop early. The baton is let go while the main
    // thread waits for events and held again on return. `finished` is
    // asked after each turn and at least whenever WakeServing is called; a
    // display whose connection broke is not served, only the posted events.
    static void ServeUntil(const std::function<bool()>& finished);
    // Ends the turn that ServeUntil waits in, from any thread.
    static void WakeServing();
    // Held for the whole of a long job on the main thread. As it ends, the
    // window system's events still waiting are served once more, the user's
    // input through the job's gate: what was typed or clicked in the job's
    // last moments (after its last look between two units, or while it
    // ended) was typed during the job, and runs no command once it is over
    // (the Quit command is taken, as during the job).
    class LongJob {
    public:
        LongJob() = default;
        ~LongJob();
        LongJob(const LongJob&) = delete;
        LongJob& operator=(const LongJob&) = delete;

        // Between two units of a long job on the main thread (one that does not
        // return to the event loop until it is done): lets the program's own
        // Quit command in, then answers QuitAsked(). The job keeps the user's
        // input waiting, and with it the Quit command's key and menu; so, at
        // most every kJobServeMs, the window system's pending events are
        // delivered here, user input included, and every piece of user input
        // that the job's input gate (SetLongJobInput) does not take is dropped.
        // Socket notifiers and timers (zero timers aside) wait for the loop;
        // the events posted meanwhile do not: the calls the worker threads hand to the main
        // thread, queued calls and zero timers (the host link's turns, which
        // make units and append values, the scripts' queued work, the units'
        // change events) run here, in the middle of the job. So a job walks the
        // units it took at its start, and leaves a unit deleted meanwhile alone.
        // Asked only through the job, so that no job serves the window
        // system between its units without serving it once more at its end.
        bool QuitAskedBetweenUnits() const;
    };
    // Whether QuitAskedBetweenUnits is delivering events now: what runs then
    // runs in the middle of a long job.
    static bool ServingLongJob() { return sServingJob; }
    // What a long job lets in of the user's input while it serves the window
    // system: the gate answers true for an event to be delivered as usual;
    // for false the event is dropped (the gate may have carried it out
    // itself, as the Quit command's key). The menus install one (`owner`);
    // without one, all user input is dropped. An empty gate removes the one
    // `owner` installed.
    using JobInput = std::function<bool(QObject* receiver, QEvent* event)>;
    static void SetLongJobInput(const void* owner, JobInput input);
    // A press of a mouse button in one of the program's windows other than
    // a popup (a menu), while a long job serves the window system, read
    // before Qt, which drops the presses of a window that the job's modal
    // window blocks before any gate sees them. `press` is asked with the
    // window, and answers true for a press it took (it is then not
    // delivered at all). The status-area icon,
    // whose window is one of those, installs one (`owner`), so that its
    // menu, and the Quit command in it, open during the job. An empty one
    // removes the one `owner` installed.
    using JobPress = std::function<bool(QWindow* window)>;
    static void SetLongJobPress(const void* owner, JobPress press);
    // The Quit command chosen while a long job serves the window system:
    // QuitAsked() answers true from now on, so that the job ends at its next
    // unit, and the command itself is left to the loop once the job is back
    // there, as a quit signal is. Run in the middle of the job, the quit's
    // closing windows would be deleted by the rest of the serving, the
    // job's own window among them, while the job still runs in it.
    static void QuitAfterTheJob();

    // Delivers what waits for the main thread, for code that waits on it
    // outside the loop: every event, or only the posted ones once the
    // display's connection is gone, since Qt's platform ends the process
    // at its next look at a broken connection.
    static void ProcessEvents();
    // The connection to the display broke (DisplayConnection), for the life
    // of the object, made on the main thread while the program's orderly end
    // runs: nothing may reach Qt's platform event processing, and the main
    // thread holds the baton as a frame of its own at the current loop
    // level, as the code outside the loop does. Qt reports the loss from
    // inside its loop, outside any event delivery: without the frame, the
    // first event the end sends (a window's close, a posted event) would
    // count as the loop's own delivery and let the baton go when it ends,
    // and workers would run among objects being committed and torn down.
    class DisplayGone {
    public:
        DisplayGone();
        ~DisplayGone();
        DisplayGone(const DisplayGone&) = delete;
        DisplayGone& operator=(const DisplayGone&) = delete;

    private:
        bool mHeldBefore = false;
        bool mFramed = false;
    };

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    // Qt's own quit closes the windows as the user would, before the
    // program's quitting state is set, and can be cancelled by a window:
    // it is turned into the program's quit.
    bool event(QEvent* event) override;

private:
    // LongJob::QuitAskedBetweenUnits.
    static bool quitAskedBetweenUnits();
    void OnAboutToBlock();

    std::function<void()> mOpenHandler;
    // Process-wide, like the one application object and its event loop:
    // windows and workers ask Quitting() while they close, without a path
    // to the application object.
    static bool sQuitting;
    static bool sDisplayGone;
    static bool sServingJob;
    static bool sQuitAfterJob;
    // Loop level of each main-thread frame that needs the baton: the code
    // outside the loop (while it holds it) and each event delivery.
    std::vector<int> mFrames;
};
