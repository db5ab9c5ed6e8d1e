#pragma once
// A window manager on a private X display (openbox or icewm, which frame
// each window with a border and a title bar, as desktops do; icewm brings
// a task bar with a status area), and a look at the windows it manages
// from outside the program: where each window's own area and its frame are
// on the screen once the manager has mapped it, and where a program's
// window taken into the status area is. Made by the test and gone with it.

#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

// Points and rectangles in failure messages as x,y and x,y wxh.
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << p.x() << ',' << p.y();
}

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace testsupport {

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

// A program of the desktop (a window manager, a panel) run on `display`
// as a child, in a home of its own (not the user's configuration); gone
// with the object. A manager manages the screen once it owns the screen's
// WM_S0 selection; a status area serves once it owns _NET_SYSTEM_TRAY_S0.
class DesktopProgram {
public:
    virtual ~DesktopProgram() { EndDesktopChild(mProcess); }

    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // True once it serves the display.
    bool Running() const { return mRunning; }

protected:
    DesktopProgram() = default;

    // `selections`: the ones it must own before it counts as running. Not
    // started where there is no display or no such program.
    void start(const QString& display, const QString& program, const QStringList& arguments,
               const std::vector<QByteArray>& selections)
    {
        if (display.isEmpty() || QStandardPaths::findExecutable(program).isEmpty() || !mHome.isValid())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), mHome.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), mHome.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), mHome.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        mProcess.setProcessEnvironment(env);
        mProcess.setStandardOutputFile(QProcess::nullDevice());
        mProcess.setStandardErrorFile(QProcess::nullDevice());
        mProcess.start(program, arguments);
        if (!mProcess.waitForStarted(10000))
            return;
        xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (!xcb_connection_has_error(connection)) {
            mRunning = true;
            for (const QByteArray& name : selections) {
                const XReply<xcb_intern_atom_reply_t> atom(
                    xcb_intern_atom_reply(connection,
                                          xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()), nullptr),
                    &std::free);
                mRunning = mRunning && atom &&
                           waitUntil(
                               [&] {
                                   const XReply<xcb_get_selection_owner_reply_t> owner(
                                       xcb_get_selection_owner_reply(
                                           connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
                                       &std::free);
                                   return (owner && owner->owner != XCB_NONE) ||
                                          mProcess.state() == QProcess::NotRunning;
                               },
                               20000) &&
                           mProcess.state() == QProcess::Running;
            }
        }
        xcb_disconnect(connection);
    }

    QTemporaryDir mHome;

private:
    QProcess mProcess;
    bool mRunning = false;
};

// openbox on `display`, with a configuration of its own: a new window that
// gives no place of its own goes centred under the pointer, so that where
// the manager puts it is known. `applications`: openbox's rules for given
// windows (its <application> elements), such as a place it puts a window
// at, as other managers' cascades do. It brings no status area.
class Openbox : public DesktopProgram {
public:
    explicit Openbox(const QString& display, const QByteArray& applications = {})
    {
        if (!mHome.isValid())
            return;
        const QString config = mHome.filePath(QStringLiteral("rc.xml"));
        QFile rc(config);
        if (!rc.open(QIODevice::WriteOnly))
            return;
        rc.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                 "  <placement><policy>UnderMouse</policy><center>yes</center></placement>\n"
                 "  <focus><focusNew>yes</focusNew></focus>\n"
                 "  <desktops><number>1</number></desktops>\n"
                 "  <applications>" +
                 applications +
                 "</applications>\n"
                 "</openbox_config>\n");
        rc.close();
        start(display, QStringLiteral("openbox"),
              {QStringLiteral("--config-file"), config, QStringLiteral("--sm-disable")}, {"WM_S0"});
    }
};

// icewm on `display` with its own defaults: a task bar along the bottom of
// the screen, which the screen's available area leaves out, and in it a
// status area whose slots take the icons in (24 x 24 each).
class Icewm : public DesktopProgram {
public:
    explicit Icewm(const QString& display)
    {
        start(display, QStringLiteral("icewm"), {}, {"WM_S0", "_NET_SYSTEM_TRAY_S0"});
    }
};

// tint2 on `display` with its own defaults, the panel that openbox desktops
// run: along the bottom of the screen, which the screen's available area
// leaves out, with a status area (icons of 24 x 24 at most). Started once
// a manager runs.
class Tint2 : public DesktopProgram {
public:
    explicit Tint2(const QString& display)
    {
        start(display, QStringLiteral("tint2"), {}, {"_NET_SYSTEM_TRAY_S0"});
    }
};

// Where a managed window is, in screen coordinates.
struct ManagedPlace {
    xcb_window_t window = XCB_NONE;
    QRect area;   // the window's own area, inside the frame
    QRect frame;  // the frame the manager put around it, border included
    bool operator==(const ManagedPlace&) const = default;
};

// The windows the manager manages on screen 0 of `display`, read as any
// other client reads them.
class ManagedWindows : public XClient {
public:
    explicit ManagedWindows(const QString& display) : XClient(display)
    {
        if (!Connected())
            return;
        mClientList = atom("_NET_CLIENT_LIST");
        mName = atom("_NET_WM_NAME");
        mUtf8 = atom("UTF8_STRING");
    }
    QRect Screen() const
    {
        return mScreen ? QRect(0, 0, mScreen->width_in_pixels, mScreen->height_in_pixels) : QRect();
    }

    // The place of the managed window titled `title` once it is on screen
    // and has kept its place for a few reads in a row: the manager has
    // framed, placed and mapped it. Nothing after `timeoutMs`.
    std::optional<ManagedPlace> Placed(const QString& title, int timeoutMs = 20000)
    {
        std::optional<ManagedPlace> last;
        int same = 0;
        waitUntil(
            [&] {
                const std::optional<ManagedPlace> now = placeOf(title);
                same = now && last && *now == *last ? same + 1 : 0;
                last = now;
                return same >= 3;
            },
            timeoutMs);
        if (same < 3)
            return std::nullopt;
        return last;
    }

    // Whether a managed window titled `title` is on screen now.
    bool Shown(const QString& title) { return placeOf(title).has_value(); }

    // Every managed window on screen now, with its title.
    std::vector<std::pair<QString, ManagedPlace>> All()
    {
        std::vector<std::pair<QString, ManagedPlace>> all;
        for (const xcb_window_t window : clients()) {
            const QString title = nameOf(window);
            if (const std::optional<ManagedPlace> place = placeOf(window))
                all.emplace_back(title, *place);
        }
        return all;
    }

    // The titles the manager reads from the window: its _NET_WM_NAME (UTF-8)
    // and its WM_NAME, the older property that some managers read instead.
    std::pair<QString, QString> Titles(xcb_window_t window)
    {
        const XReply<xcb_get_property_reply_t> old(
            xcb_get_property_reply(
                mConnection,
                xcb_get_property(mConnection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr),
            &std::free);
        QString plain;
        if (old)
            plain = QString::fromLocal8Bit(static_cast<const char*>(xcb_get_property_value(old.get())),
                                           xcb_get_property_value_length(old.get()));
        return {nameOf(window), plain};
    }

    // Asks the manager to move the window's own area to `topLeft`, as a
    // pager or a script does for the user (a configure request).
    void Move(xcb_window_t window, const QPoint& topLeft)
    {
        const uint32_t values[] = {uint32_t(topLeft.x()), uint32_t(topLeft.y())};
        xcb_configure_window(mConnection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(mConnection);
    }

    // Every managed window on screen now, with its title, from the bottom
    // of the stack to its top, as the frames are stacked on the screen.
    std::vector<std::pair<QString, ManagedPlace>> Stacked()
    {
        std::vector<std::pair<QString, ManagedPlace>> shown = All();
        std::vector<std::pair<QString, ManagedPlace>> stacked;
        for (const xcb_window_t top : childrenOf(mScreen->root))
            for (const auto& [title, place] : shown)
                if (topLevelOf(place.window) == top)
                    stacked.emplace_back(title, place);
        return stacked;
    }

    // A window of the program whose X class is `windowClass` that another
    // program took into a window of its own (a status area's slot): its
    // rectangle on the screen and its holder's. None while there is none,
    // or it is not on screen.
    struct TakenIn {
        xcb_window_t window = XCB_NONE;
        QRect area;
        QRect holder;
    };
    std::optional<TakenIn> TakenInto(const QByteArray& windowClass)
    {
        if (!Connected())
            return std::nullopt;
        const std::vector<xcb_window_t> managed = clients();
        std::vector<xcb_window_t> open = childrenOf(mScreen->root);
        while (!open.empty()) {
            const xcb_window_t window = open.back();
            open.pop_back();
            const std::vector<xcb_window_t> children = childrenOf(window);
            open.insert(open.end(), children.begin(), children.end());
            if (classOf(window) != windowClass || std::find(managed.begin(), managed.end(), window) != managed.end())
                continue;
            const XReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(mConnection, xcb_query_tree(mConnection, window), nullptr), &std::free);
            if (!tree || tree->parent == mScreen->root || !viewable(window))
                continue;
            const std::optional<QRect> area = rectOf(window, false);
            const std::optional<QRect> holder = rectOf(tree->parent, false);
            if (area && holder)
                return TakenIn{window, *area, *holder};
        }
        return std::nullopt;
    }

    // The windows of class `windowClass` that are on screen without the
    // manager (menus and tool tips: Qt asks the manager to leave them
    // alone), on the screen.
    std::vector<QRect> Unmanaged(const QByteArray& windowClass)
    {
        std::vector<QRect> shown;
        if (!Connected())
            return shown;
        for (const xcb_window_t window : childrenOf(mScreen->root)) {
            const XReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(mConnection, xcb_get_window_attributes(mConnection, window), nullptr),
                &std::free);
            if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                classOf(window) == windowClass)
                if (const std::optional<QRect> rect = rectOf(window, false))
                    shown.push_back(*rect);
        }
        return shown;
    }

    // How many different colours the screen shows in `rect`: one where
    // nothing but a background is drawn.
    int Colours(const QRect& rect)
    {
        const QImage shown = Grab(rect);
        std::vector<QRgb> seen;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                seen.push_back(shown.pixel(x, y));
        std::sort(seen.begin(), seen.end());
        return int(std::unique(seen.begin(), seen.end()) - seen.begin());
    }

    // What the screen shows in `rect` (on a screen of depth 24), as the
    // user sees it; a null image otherwise.
    QImage Grab(const QRect& rect)
    {
        const XReply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(mConnection,
                                xcb_get_image(mConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, mScreen->root, int16_t(rect.x()),
                                              int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()),
                                              ~0u),
                                nullptr),
            &std::free);
        if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) < rect.width() * rect.height() * 4)
            return {};
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        QImage shown(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                shown.setPixel(x, y, pixels[y * rect.width() + x] | 0xff000000u);
        return shown;
    }

private:
    std::vector<xcb_window_t> childrenOf(xcb_window_t window)
    {
        const XReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(mConnection, xcb_query_tree(mConnection, window), nullptr), &std::free);
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
    }

    bool viewable(xcb_window_t window)
    {
        const XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(mConnection, xcb_get_window_attributes(mConnection, window), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The class half of the window's WM_CLASS ("instance\0class\0").
    QByteArray classOf(xcb_window_t window)
    {
        const XReply<xcb_get_property_reply_t> property(
            xcb_get_property_reply(
                mConnection,
                xcb_get_property(mConnection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
            &std::free);
        if (!property)
            return {};
        const QByteArray both(static_cast<const char*>(xcb_get_property_value(property.get())),
                              xcb_get_property_value_length(property.get()));
        return both.split('\0').value(1);
    }

    // The managed windows, mapped or not.
    std::vector<xcb_window_t> clients()
    {
        if (!Connected())
            return {};
        const XReply<xcb_get_property_reply_t> list(
            xcb_get_property_reply(
                mConnection, xcb_get_property(mConnection, 0, mScreen->root, mClientList, XCB_ATOM_WINDOW, 0, 4096),
                nullptr),
            &std::free);
        if (!list)
            return {};
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
        return std::vector<xcb_window_t>(windows, windows + count);
    }

    std::optional<ManagedPlace> placeOf(const QString& title)
    {
        for (const xcb_window_t window : clients())
            if (nameOf(window) == title)
                if (const std::optional<ManagedPlace> place = placeOf(window))
                    return place;
        return std::nullopt;
    }

    // The window's place once it is mapped and framed.
    std::optional<ManagedPlace> placeOf(xcb_window_t window)
    {
        if (!viewable(window))
            return std::nullopt;
        const xcb_window_t frame = topLevelOf(window);
        if (frame == XCB_NONE || frame == window)
            return std::nullopt;  // not framed yet
        const std::optional<QRect> area = rectOf(window, false);
        const std::optional<QRect> outer = rectOf(frame, true);
        if (!area || !outer)
            return std::nullopt;
        return ManagedPlace{window, *area, *outer};
    }

    QString nameOf(xcb_window_t window)
    {
        const XReply<xcb_get_property_reply_t> name(
            xcb_get_property_reply(mConnection, xcb_get_property(mConnection, 0, window, mName, mUtf8, 0, 1024),
                                   nullptr),
            &std::free);
        if (!name)
            return {};
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                 xcb_get_property_value_length(name.get()));
    }

    // The root's child that holds `window` (its frame once it is framed).
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        for (int depth = 0; depth < 8; ++depth) {
            const XReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(mConnection, xcb_query_tree(mConnection, window), nullptr), &std::free);
            if (!tree)
                return XCB_NONE;
            if (tree->parent == mScreen->root)
                return window;
            window = tree->parent;
        }
        return XCB_NONE;
    }

    // The window's rectangle on the root, inside its border or with it.
    std::optional<QRect> rectOf(xcb_window_t window, bool withBorder)
    {
        const XReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(mConnection, xcb_get_geometry(mConnection, window), nullptr), &std::free);
        const XReply<xcb_translate_coordinates_reply_t> corner(
            xcb_translate_coordinates_reply(
                mConnection, xcb_translate_coordinates(mConnection, window, mScreen->root, 0, 0), nullptr),
            &std::free);
        if (!geometry || !corner)
            return std::nullopt;
        const int border = withBorder ? geometry->border_width : 0;
        return QRect(corner->dst_x - border, corner->dst_y - border, geometry->width + 2 * border,
                     geometry->height + 2 * border);
    }

    xcb_atom_t mClientList = XCB_ATOM_NONE;
    xcb_atom_t mName = XCB_ATOM_NONE;
    xcb_atom_t mUtf8 = XCB_ATOM_NONE;
};

}  // namespace testsupport
