#pragma once
// A private X display for the whole-program tests that need one (Xvfb, which
// picks a free display number itself), and a stand-in status area on it:
// the system-tray manager of the freedesktop system tray protocol, which
// takes the screen's _NET_SYSTEM_TRAY_S0 selection, announces itself to
// the root window with a MANAGER message and receives the icons' dock
// requests. Both are made by the test and gone with it.

#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace testsupport {

// Ends a child of the test's desktop as a session's end does: asked to end
// first, killed after ten seconds.
inline void EndDesktopChild(QProcess& child)
{
    if (child.state() == QProcess::NotRunning)
        return;
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(10000);
    }
}

class VirtualDisplay {
public:
    // `screen`: width x height x depth of its one screen.
    explicit VirtualDisplay(const char* screen = "800x600x24")
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        // "-displayfd 1": the number it found free, on its standard output.
        mServer.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QString::fromLatin1(screen)});
        if (!mServer.waitForStarted(10000))
            return;
        waitUntil([&] { return mServer.canReadLine() || mServer.state() == QProcess::NotRunning; }, 20000);
        const QByteArray number = mServer.readLine().trimmed();
        if (!number.isEmpty())
            mName = QLatin1Char(':') + QString::fromLatin1(number);
    }

    ~VirtualDisplay() { End(); }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N" once the server runs; empty when it could not start.
    const QString& Name() const { return mName; }

    // Ends the server, as a display manager does at the end of a session.
    void End() { EndDesktopChild(mServer); }

private:
    QProcess mServer;
    QString mName;
};

// A client's connection to screen 0 of `display`, as any X program makes
// one; not connected when the display cannot be reached.
class XClient {
public:
    explicit XClient(const QString& display)
    {
        mConnection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(mConnection))
            return;
        mScreen = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data;
    }

    ~XClient() { xcb_disconnect(mConnection); }

    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const { return mScreen != nullptr; }

protected:
    xcb_atom_t atom(const char* name)
    {
        const auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(mConnection, xcb_intern_atom(mConnection, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t* mConnection = nullptr;
    xcb_screen_t* mScreen = nullptr;
};

// The tray manager of screen 0 of `display`, once Start() has run.
class FakeStatusArea : public XClient {
public:
    explicit FakeStatusArea(const QString& display) : XClient(display)
    {
        if (!Connected())
            return;
        mSelection = atom("_NET_SYSTEM_TRAY_S0");
        mManager = atom("MANAGER");
        mOpcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    }

    // Takes the selection and announces it, as a panel does when it starts.
    bool Start()
    {
        if (!Connected())
            return false;
        mWindow = xcb_generate_id(mConnection);
        xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, mWindow, mScreen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, mScreen->root_visual, 0, nullptr);
        xcb_set_selection_owner(mConnection, mWindow, mSelection, XCB_CURRENT_TIME);
        const auto owner = std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)>(
            xcb_get_selection_owner_reply(mConnection, xcb_get_selection_owner(mConnection, mSelection), nullptr),
            &std::free);
        if (!owner || owner->owner != mWindow)
            return false;
        xcb_client_message_event_t announce{};
        announce.response_type = XCB_CLIENT_MESSAGE;
        announce.format = 32;
        announce.window = mScreen->root;
        announce.type = mManager;
        announce.data.data32[0] = XCB_CURRENT_TIME;
        announce.data.data32[1] = mSelection;
        announce.data.data32[2] = mWindow;
        xcb_send_event(mConnection, 0, mScreen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&announce));
        xcb_flush(mConnection);
        return true;
    }

    // Whether an icon asked to be docked (SYSTEM_TRAY_REQUEST_DOCK) since
    // the last call; reads what has arrived without waiting.
    bool DockRequested()
    {
        bool requested = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == mOpcode && message->data.data32[1] == 0)
                    requested = true;
            }
            std::free(event);
        }
        return requested;
    }

    // Whether a window titled `title` is on screen (mapped and viewable).
    // With no window manager the programs' windows are the root's children.
    bool WindowShown(const QByteArray& title)
    {
        if (!Connected())
            return false;
        const auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
            xcb_query_tree_reply(mConnection, xcb_query_tree(mConnection, mScreen->root), nullptr), &std::free);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>(
                xcb_get_window_attributes_reply(mConnection, xcb_get_window_attributes(mConnection, children[i]),
                                                nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const auto name = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
                xcb_get_property_reply(
                    mConnection,
                    xcb_get_property(mConnection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                    nullptr),
                &std::free);
            if (name && QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                                   xcb_get_property_value_length(name.get())) == title)
                return true;
        }
        return false;
    }

private:
    xcb_window_t mWindow = 0;
    xcb_atom_t mSelection = XCB_ATOM_NONE;
    xcb_atom_t mManager = XCB_ATOM_NONE;
    xcb_atom_t mOpcode = XCB_ATOM_NONE;
};

}  // namespace testsupport
