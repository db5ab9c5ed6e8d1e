#include "platform/DisplayConnection.h"

#include "platform/cApplication.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGlobal>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <thread>
#include <utility>
#include <xcb/xcb.h>

namespace DisplayConnection {

struct WatchState {
    std::function<void()> onLost;
    // Qt hands back its default handler when none was installed.
    QtMessageHandler previous = nullptr;
    // Touched on the main thread only.
    bool running = false;
};

namespace {

// Qt's message handler is a plain function, called on any thread (Qt's own
// threads, workers): it reaches the one watch through this, set and cleared
// by the watch alone.
std::atomic<WatchState*> gWatch{nullptr};
// The handler in place before the watch; kept after the watch goes, for a
// call that reached this handler just before it was put back.
std::atomic<QtMessageHandler> gPrevious{nullptr};
// Calls of the handler that use the watch's state; the watch waits for them
// before its state goes.
std::atomic<int> gUsing{0};

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    gUsing.fetch_add(1);
    WatchState* watch = gWatch.load();
    if (!watch) {
        gUsing.fetch_sub(1);
        // Null only while the first watch is being put in place, between
        // Qt's handing back the handler before it and its being kept here.
        QtMessageHandler previous = gPrevious.load();
        while (!previous) {
            std::this_thread::yield();
            previous = gPrevious.load();
        }
        previous(type, context, message);
        return;
    }
    watch->previous(type, context, message);
    QCoreApplication* app = QCoreApplication::instance();
    const bool lost = type == QtWarningMsg && app && QThread::currentThread() == app->thread() && !watch->running &&
                      IsConnectionLost(message);
    if (!lost) {
        gUsing.fetch_sub(1);
        return;
    }
    watch->running = true;
    const cApplication::DisplayGone gone;
    // The end runs on the main thread, which alone destroys the watch: the
    // state stays while it runs.
    gUsing.fetch_sub(1);
    watch->onLost();
}

// The calls of libxcb's that Broken() and InputExtensionOpcode() make. The
// program does not link libxcb: Qt's xcb platform plugin loads it, so the
// calls come from that copy, found without loading anything (a null
// pointer where it is not loaded).
struct XcbCalls {
    int (*hasError)(xcb_connection_t*) = nullptr;
    int (*fileDescriptor)(xcb_connection_t*) = nullptr;
    xcb_query_extension_cookie_t (*queryExtension)(xcb_connection_t*, uint16_t, const char*) = nullptr;
    xcb_query_extension_reply_t* (*queryExtensionReply)(xcb_connection_t*, xcb_query_extension_cookie_t,
                                                        xcb_generic_error_t**) = nullptr;
};

const XcbCalls& xcbCalls()
{
    static const XcbCalls calls = [] {
        XcbCalls found;
        // The handle is kept: it only adds a reference to a library the
        // platform holds for the life of the process.
        void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return found;
        found.hasError = reinterpret_cast<int (*)(xcb_connection_t*)>(::dlsym(library, "xcb_connection_has_error"));
        found.fileDescriptor =
            reinterpret_cast<int (*)(xcb_connection_t*)>(::dlsym(library, "xcb_get_file_descriptor"));
        found.queryExtension =
            reinterpret_cast<decltype(found.queryExtension)>(::dlsym(library, "xcb_query_extension"));
        found.queryExtensionReply =
            reinterpret_cast<decltype(found.queryExtensionReply)>(::dlsym(library, "xcb_query_extension_reply"));
        return found;
    }();
    return calls;
}

// Qt takes its options with one dash or two.
bool isOption(const char* argument, const char* name)
{
    if (std::strncmp(argument, "--", 2) == 0)
        ++argument;
    return std::strcmp(argument, name) == 0;
}

// The value that follows option `name` among the arguments, empty when
// absent.
QString optionValue(int argc, const char* const* argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (isOption(argv[i], name))
            return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

}  // namespace

Choice PrepareFallback(int argc, const char* const* argv)
{
    // A -platform without a value chooses nothing: Qt drops it.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !optionValue(argc, argv, "-platform").isEmpty())
        return {};
    Choice choice;
    choice.platformSet = true;
    choice.named = optionValue(argc, argv, "-display");
    if (choice.named.isEmpty())
        choice.named = qEnvironmentVariable("DISPLAY");
    if (!choice.named.isEmpty()) {
        // Qt's own choice on an X display; a Wayland session that also
        // names an X display gets one through its X server.
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
        return choice;
    }
    choice.named = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!choice.named.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
        return choice;
    }
    // No display at all: nothing to try first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return choice;
}

QString Settle(const Choice& choice)
{
    if (!choice.platformSet)
        return {};
    qunsetenv("QT_QPA_PLATFORM");
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return {};
    if (choice.named.isEmpty())
        return QStringLiteral("no display is named: running without windows on screen (offscreen)");
    return QStringLiteral("cannot reach the display \"%1\": running without windows on screen (offscreen)")
        .arg(choice.named);
}

bool IsConnectionLost(const QString& message)
{
    // Qt's xcb platform: "The X11 connection broke (error N). Did the X11
    // server die?", and from its Xlib I/O error handler "The X11 connection
    // broke: <reason> (code N)"; its Wayland platform: "The Wayland
    // connection broke. Did the Wayland compositor die?".
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke"));
}

bool Broken()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // Looked up only once the xcb platform runs, which has loaded libxcb.
    const XcbCalls& xcb = xcbCalls();
    if (!xcb.hasError || !xcb.fileDescriptor)
        return false;
    // Qt's thread that reads the connection's events marks it broken as
    // soon as it meets the server's end; until then the socket tells.
    if (xcb.hasError(connection) != 0)
        return true;
    const int fd = xcb.fileDescriptor(connection);
    return fd < 0 || PeerClosed(fd);
}

int InputExtensionOpcode()
{
    static std::optional<int> known;
    if (known)
        return *known;
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    const XcbCalls& xcb = xcbCalls();
    // Not kept while there is no connection to ask.
    if (!connection || !xcb.queryExtension || !xcb.queryExtensionReply || !xcb.hasError || xcb.hasError(connection))
        return -1;
    static constexpr char kName[] = "XInputExtension";
    const xcb_query_extension_cookie_t cookie = xcb.queryExtension(connection, uint16_t(sizeof kName - 1), kName);
    int opcode = -1;
    if (xcb_query_extension_reply_t* reply = xcb.queryExtensionReply(connection, cookie, nullptr)) {
        if (reply->present)
            opcode = reply->major_opcode;
        std::free(reply);
    }
    known = opcode;
    return opcode;
}

bool PeerClosed(int fd)
{
    // Not POLLIN: events waiting to be read are no sign of an end.
    pollfd entry{fd, POLLRDHUP, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

LossWatch::LossWatch(std::function<void()> onLost) : mState(std::make_unique<WatchState>())
{
    mState->onLost = std::move(onLost);
    // Put in place in one step, so that no message goes past both handlers.
    mState->previous = qInstallMessageHandler(handleMessage);
    gPrevious.store(mState->previous);
    gWatch.store(mState.get());
}

LossWatch::~LossWatch()
{
    qInstallMessageHandler(mState->previous);
    gWatch.store(nullptr);
    // A message on another thread that found the watch just before may still
    // be printed through its state; printing takes no lock of the program's.
    while (gUsing.load() != 0)
        std::this_thread::yield();
}

}  // namespace DisplayConnection
