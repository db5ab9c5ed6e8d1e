#include "platform/DisplayConnection.h"

#include "platform/cApplication.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <utility>

namespace DisplayConnection {

struct WatchState {
    std::function<void()> onLost;
    // Qt hands back its default handler when none was installed.
    QtMessageHandler previous = nullptr;
    bool running = false;
};

namespace {

// Qt's message handler is a plain function: it reaches the one watch
// through this, set and cleared by the watch alone.
WatchState* gWatch = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    WatchState* watch = gWatch;
    if (!watch)
        return;
    watch->previous(type, context, message);
    if (watch->running || type != QtWarningMsg || !IsConnectionLost(message))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    watch->running = true;
    cApplication::SetDisplayGone();
    watch->onLost();
}

// The value that follows `name` among the arguments, empty when absent.
QString argumentValue(int argc, const char* const* argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

bool hasArgument(int argc, const char* const* argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

}  // namespace

QString PrepareFallback(int argc, const char* const* argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || hasArgument(argc, argv, "-platform"))
        return {};
    QString named = argumentValue(argc, argv, "-display");
    if (named.isEmpty())
        named = qEnvironmentVariable("DISPLAY");
    if (!named.isEmpty()) {
        // Qt's own choice on an X display; a Wayland session that also
        // names an X display still gets one, through its X server.
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
        return named;
    }
    named = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!named.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
        return named;
    }
    // No display at all: nothing to try first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return {};
}

QString FallbackLine(const QString& named)
{
    if (named.isEmpty() || QGuiApplication::platformName() != QLatin1String("offscreen"))
        return {};
    return QStringLiteral("cannot reach the display \"%1\": running without windows on screen (offscreen)").arg(named);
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

LossWatch::LossWatch(std::function<void()> onLost) : mState(std::make_unique<WatchState>())
{
    mState->onLost = std::move(onLost);
    mState->previous = qInstallMessageHandler(nullptr);
    gWatch = mState.get();
    qInstallMessageHandler(handleMessage);
}

LossWatch::~LossWatch()
{
    qInstallMessageHandler(mState->previous);
    gWatch = nullptr;
}

}  // namespace DisplayConnection
