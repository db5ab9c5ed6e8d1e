#pragma once
// One menu model for the whole program: a tree of named items (menus and
// their items) with one shared QAction per item, from which every top-level
// window gets its own menu bar. Commands are dispatched by item name, letter
// case ignored: first to the item's own handler (the Graphs menu's entries),
// then to the front window's handler, then to the application's. Before a
// menu opens and before a shortcut is matched, an enabling pass works out
// every item's enabled state afresh and then runs the enabling handlers of
// the application, the front window and the focused control.
//
// Shortcut texts are written as the layouts give them ("Cmd+Shift+N",
// "Cmd+/"); the Command key becomes Ctrl.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace ui {

class MenuModel;

// What an item is to the platform: most are ordinary; the about and
// preferences items and the quit item have their own places on some
// desktops.
enum class MenuItemKind { Ordinary, About, Preferences, Quit };

// The editing commands that a focused text field carries out by itself.
enum class TextEditCommand { None, Undo, SelectAll, Cut, Copy, Paste, Clear };

struct MenuItemSpec {
    QString name;
    // The title; "&" marks the access key, "-" makes a separator.
    QString title;
    // "Cmd+N", "Cmd+Shift+N", "Cmd+/"; empty for none.
    QString shortcut;
    bool autoEnable = true;
    bool visible = true;
    MenuItemKind kind = MenuItemKind::Ordinary;
    TextEditCommand textEdit = TextEditCommand::None;
};

// "Cmd+Shift+N" as a key sequence with Ctrl in place of Command.
QKeySequence ShortcutFromText(const QString& text);

class MenuItem {
public:
    using Handler = std::function<bool()>;

    const QString& name() const { return m_spec.name; }
    // The title as set: with its access-key marks, or, for a plain title,
    // the text exactly as it is shown.
    const QString& title() const { return m_title; }
    // A title with "&" access-key marks.
    void setTitle(const QString& title);
    // A title shown exactly as given: names from the host or the user.
    void setPlainTitle(const QString& text);
    // The title as the user reads it (access-key marks removed).
    QString displayTitle() const;

    const QString& shortcutText() const { return m_spec.shortcut; }
    QKeySequence shortcut() const;
    bool autoEnable() const { return m_spec.autoEnable; }
    MenuItemKind kind() const { return m_spec.kind; }
    TextEditCommand textEdit() const { return m_spec.textEdit; }
    bool isSeparator() const { return m_spec.title == QLatin1String("-"); }
    bool isMenu() const { return m_menu != nullptr; }

    bool enabled() const;
    void setEnabled(bool on);
    bool checked() const { return m_checked; }
    void setChecked(bool on);
    bool visible() const;
    void setVisible(bool on);

    // What the item stands for (a graph's id), never shown.
    QVariant data() const;
    void setData(const QVariant& data);

    // The item's own command, tried before any window's or the
    // application's; an item that has one is enabled by itself.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool hasOwnHandler() const { return bool(m_handler); }

    // Children of a menu, in order.
    MenuItem* parent() const { return m_parent; }
    int count() const { return int(m_children.size()); }
    MenuItem* child(int index) const;
    // The direct child called `name` (letter case ignored), or null.
    MenuItem* childNamed(const QString& name) const;
    int indexOf(const MenuItem* child) const;
    // Appends a new item at the end of this menu.
    MenuItem* append(const MenuItemSpec& spec);
    // Appends an item taken out of a menu before (the same item object, so
    // its handler and data stay).
    MenuItem* append(std::unique_ptr<MenuItem> item);
    // Takes the child at `index` out of the menu and hands it over.
    std::unique_ptr<MenuItem> takeAt(int index);
    // Removes `child` from the menu and deletes it.
    void remove(MenuItem* child);

    QAction* action() const { return m_action; }
    QMenu* menu() const { return m_menu; }

    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

private:
    friend class MenuModel;
    MenuItem(MenuModel& model, const MenuItemSpec& spec, bool isMenu);
    void applyTitle();

    MenuModel& m_model;
    MenuItemSpec m_spec;
    QString m_title;
    bool m_plainTitle = false;
    bool m_checked = false;
    Handler m_handler;
    MenuItem* m_parent = nullptr;
    std::vector<std::unique_ptr<MenuItem>> m_children;
    QAction* m_action = nullptr;
    QMenu* m_menu = nullptr;
};

class MenuModel : public QObject {
public:
    using Handler = MenuItem::Handler;
    using Enabler = std::function<void()>;

    MenuModel();
    ~MenuModel() override;

    // Appends a new menu to the bar.
    MenuItem* addMenu(const MenuItemSpec& spec);
    // The bar's menus, in order.
    int menuCount() const { return int(m_menus.size()); }
    MenuItem* menuAt(int index) const;
    // The item called `name` anywhere in the bar (letter case ignored), or
    // null.
    MenuItem* find(const QString& name) const;
    // The same, but a missing item is a programming fault: throws
    // std::logic_error naming it.
    MenuItem& item(const QString& name) const;

    // Handlers. A window's handlers and enablers go when the window does.
    // An empty handler removes the one registered under `name`.
    void setAppHandler(const QString& name, Handler handler);
    // An application handler that counts only while `available` answers
    // true: a command whose window or worker plugs in later stays disabled
    // (and is never run) until it has.
    void setAppHandler(const QString& name, Handler handler, std::function<bool()> available);
    void setWindowHandler(QWidget* window, const QString& name, Handler handler);
    void setAppEnabler(Enabler enabler);
    // The enabling handler of a window, or of a control that runs while it
    // has the keyboard focus.
    void setEnabler(QWidget* windowOrControl, Enabler enabler);

    // The window whose handlers are asked first: the active window unless
    // set otherwise (tests).
    std::function<QWidget*()> frontWindow;

    // Runs the command called `name`; true when something handled it.
    bool dispatch(const QString& name);
    // Runs a chosen item: its own handler, else dispatch by its name.
    bool choose(MenuItem* item);
    // The Quit command's item, or null.
    MenuItem* quitItem() const;
    // Whether the front window or the application has a handler for `name`.
    bool hasHandler(const QString& name) const;

    // Works out every item's enabled state and runs the enabling handlers.
    void enablingPass();

    // A menu bar showing this model's menus, for one top-level window.
    QMenuBar* makeMenuBar(QWidget* parent);
    // Gives `window` its own menu bar of this model.
    void installOn(QMainWindow* window);
    // One menu holding this model's menus as its submenus (the same menus
    // that every menu bar shows), for a status-area icon; owned by the
    // caller. The enabling pass runs before it opens.
    QMenu* makeMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MenuItem;
    // The user's input that a long job on the main thread lets in
    // (cApplication::SetLongJobInput): the Quit item, by its shortcut in
    // any window or chosen in a menu, and the menus that lead to it.
    bool longJobInput(QObject* receiver, QEvent* event);
    struct WindowHandlers {
        QPointer<QWidget> window;
        std::vector<std::pair<QString, Handler>> handlers;
        Enabler enabler;
    };
    WindowHandlers* handlersOf(QWidget* widget, bool create);
    const Handler* findHandler(const std::vector<std::pair<QString, Handler>>& list, const QString& name) const;
    QWidget* front() const;
    void wire(MenuItem* item);
    void forEachItem(const std::function<void(MenuItem*)>& visit) const;

    std::vector<std::unique_ptr<MenuItem>> m_menus;
    std::vector<std::pair<QString, Handler>> m_appHandlers;
    std::vector<std::pair<QString, std::function<bool()>>> m_appAvailable;
    bool appHandlerAvailable(const QString& name) const;
    Enabler m_appEnabler;
    std::vector<std::unique_ptr<WindowHandlers>> m_windows;
    std::vector<QPointer<QMenuBar>> m_bars;
    std::vector<QPointer<QMenu>> m_holders;
    bool m_inPass = false;
};

// Lays out a window that is not a main window: `content` (which holds every
// control, at the layout's coordinates) fills it below a menu bar of
// `menus`, or alone without one. A content of fixed size fixes the
// window's size to it and the bar.
void SetWindowContent(QWidget* window, QWidget* content, MenuModel* menus);

}  // namespace ui
