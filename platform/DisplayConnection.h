#pragma once
// The program and the desktop's display, around what Qt does on its own.
//
// - A display that cannot be reached (DISPLAY naming a server that is gone,
//   a stale one over ssh) makes Qt abort at start-up. The program records
//   with no window as well as with them, so it then runs on the offscreen
//   platform instead, as it does where no display is named. Qt tries a
//   list of platforms in its order ("xcb;offscreen"), which is what is
//   handed to it when nobody chose the platform.
// - When the connection breaks while the program runs (the X server ends,
//   as when a display manager stops it), Qt's xcb platform writes a warning
//   and calls exit(1) right after it, from inside its event processing:
//   Qt offers no handler for it. The warning is the one moment the program
//   gets, so the orderly end runs there, in the message handler, before Qt
//   ends the process; from then on events are delivered without Qt's
//   platform (cApplication::ProcessEvents), whose next look at the broken
//   connection would end the process in the middle of that end.

#include <QString>

#include <functional>
#include <memory>

namespace DisplayConnection {

// What PrepareFallback chose.
struct Choice {
    // The display that was named (-display, DISPLAY, or WAYLAND_DISPLAY);
    // empty when none was or the platform was chosen by the user.
    QString named;
    // Whether QT_QPA_PLATFORM was set for the application object.
    bool platformSet = false;
};

// Before the application object. Unless the platform was chosen
// (QT_QPA_PLATFORM, or a -platform argument with its value), lets Qt fall back to the
// offscreen platform where the desktop's one cannot start.
Choice PrepareFallback(int argc, const char* const* argv);

// After the application object: takes back what PrepareFallback set, so
// that programs started from this one choose their own platform, and
// returns the log line for a start without windows on screen that nobody
// chose: no display named, or one named but not reached (empty when the
// display was reached or the platform was chosen).
QString Settle(const Choice& choice);

// Whether a message of Qt's is its report that the connection to the
// display broke (after which it ends the process).
bool IsConnectionLost(const QString& message);

// Whether the connection to the X display has broken: its server closed
// it (the server ended, as at the end of a desktop session) or libxcb met
// an error on it. Qt notices that only when its event loop next runs, and
// then ends the process (the watch below); a long job on the main thread,
// which keeps the loop waiting, asks this between its steps and ends there.
// Nothing is read from the connection: its events stay Qt's. Costs one
// poll() of the connection's socket. False on every other platform
// (offscreen, Wayland).
bool Broken();

// The major opcode of the X Input extension on the program's X display, by
// which its events are told apart; -1 where the display lacks it or is not
// an X display. Asked of the server once (one round trip), on the main
// thread.
int InputExtensionOpcode();

// Whether the other end of the socket `fd` has closed it, asked without
// reading from it: false while it is open, with data waiting or none.
bool PeerClosed(int fd);

// Runs `onLost` when Qt reports, on the main thread, that the connection to
// the display broke. `onLost` ends the process itself (Qt would end it with
// status 1 when it returns). One watch at a time; the message handler in
// place before it gets every message first, and is put back when the watch
// goes.
struct WatchState;
class LossWatch {
public:
    explicit LossWatch(std::function<void()> onLost);
    ~LossWatch();
    LossWatch(const LossWatch&) = delete;
    LossWatch& operator=(const LossWatch&) = delete;

private:
    std::unique_ptr<WatchState> mState;
};

}  // namespace DisplayConnection
