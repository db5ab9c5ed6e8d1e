#include "ui/common/MenuModel.h"

#include "platform/cApplication.h"
#include "ui/common/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace ui {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QAction::MenuRole roleOf(MenuItemKind kind)
{
    switch (kind) {
    case MenuItemKind::About:
        return QAction::AboutRole;
    case MenuItemKind::Preferences:
        return QAction::PreferencesRole;
    case MenuItemKind::Quit:
        return QAction::QuitRole;
    case MenuItemKind::Ordinary:
        break;
    }
    return QAction::NoRole;
}

// The editing commands on a multi-line text control; QPlainTextEdit and
// QTextEdit offer the same calls.
template <class Edit>
bool textAreaCan(Edit* edit, TextEditCommand command)
{
    const bool writable = !edit->isReadOnly();
    const bool selection = edit->textCursor().hasSelection();
    switch (command) {
    case TextEditCommand::Undo:
        return writable && edit->document()->isUndoAvailable();
    case TextEditCommand::SelectAll:
        return !edit->document()->isEmpty();
    case TextEditCommand::Cut:
        return writable && selection;
    case TextEditCommand::Copy:
        return selection;
    case TextEditCommand::Paste:
        return writable && edit->canPaste();
    case TextEditCommand::Clear:
        return writable && selection;
    case TextEditCommand::None:
        break;
    }
    return false;
}

template <class Edit>
void textAreaDo(Edit* edit, TextEditCommand command)
{
    switch (command) {
    case TextEditCommand::Undo:
        edit->undo();
        break;
    case TextEditCommand::SelectAll:
        edit->selectAll();
        break;
    case TextEditCommand::Cut:
        edit->cut();
        break;
    case TextEditCommand::Copy:
        edit->copy();
        break;
    case TextEditCommand::Paste:
        edit->paste();
        break;
    case TextEditCommand::Clear: {
        QTextCursor cursor = edit->textCursor();
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
        break;
    }
    case TextEditCommand::None:
        break;
    }
}

bool lineEditCan(QLineEdit* edit, TextEditCommand command)
{
    const bool writable = !edit->isReadOnly();
    // A password field never gives its text away.
    const bool readable = edit->echoMode() == QLineEdit::Normal;
    switch (command) {
    case TextEditCommand::Undo:
        return writable && edit->isUndoAvailable();
    case TextEditCommand::SelectAll:
        return !edit->text().isEmpty();
    case TextEditCommand::Cut:
        return writable && readable && edit->hasSelectedText();
    case TextEditCommand::Copy:
        return readable && edit->hasSelectedText();
    case TextEditCommand::Paste:
        return writable;
    case TextEditCommand::Clear:
        return writable && edit->hasSelectedText();
    case TextEditCommand::None:
        break;
    }
    return false;
}

void lineEditDo(QLineEdit* edit, TextEditCommand command)
{
    switch (command) {
    case TextEditCommand::Undo:
        edit->undo();
        break;
    case TextEditCommand::SelectAll:
        edit->selectAll();
        break;
    case TextEditCommand::Cut:
        edit->cut();
        break;
    case TextEditCommand::Copy:
        edit->copy();
        break;
    case TextEditCommand::Paste:
        edit->paste();
        break;
    case TextEditCommand::Clear:
        edit->del();
        break;
    case TextEditCommand::None:
        break;
    }
}

template <class Edit, class Can, class Do>
bool carryOut(Edit* edit, TextEditCommand command, bool run, Can can, Do act)
{
    if (!can(edit, command))
        return false;
    if (run)
        act(edit, command);
    return true;
}

// Whether the focused control of `window` is a text control that can carry
// out `command`; with `run`, carries it out.
bool focusedTextField(QWidget* window, TextEditCommand command, bool run)
{
    if (command == TextEditCommand::None || !window)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window)
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return carryOut(line, command, run, lineEditCan, lineEditDo);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return carryOut(plain, command, run, textAreaCan<QPlainTextEdit>, textAreaDo<QPlainTextEdit>);
    if (auto* rich = qobject_cast<QTextEdit*>(focus))
        return carryOut(rich, command, run, textAreaCan<QTextEdit>, textAreaDo<QTextEdit>);
    return false;
}

}  // namespace

QKeySequence ShortcutFromText(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString portable = text;
    portable.replace(QStringLiteral("Cmd"), QStringLiteral("Ctrl"), Qt::CaseInsensitive);
    return QKeySequence::fromString(portable, QKeySequence::PortableText);
}

// --- MenuItem ---------------------------------------------------------------

MenuItem::MenuItem(MenuModel& model, const MenuItemSpec& spec, bool isMenu) : m_model(model), m_spec(spec)
{
    if (isMenu) {
        m_menu = new QMenu;
        m_action = m_menu->menuAction();
        QObject::connect(m_menu, &QMenu::aboutToShow, &model, [&model] { model.enablingPass(); });
    } else {
        m_action = new QAction(&model);
        m_action->setSeparator(isSeparator());
        m_action->setShortcut(ShortcutFromText(spec.shortcut));
        m_action->setMenuRole(roleOf(spec.kind));
        QObject::connect(m_action, &QAction::triggered, &model, [this] {
            // A checkable action flips its own mark when chosen; the mark
            // shows what the enabling handlers say, not the click.
            if (m_action->isCheckable())
                m_action->setChecked(m_checked);
            m_model.choose(this);
        });
    }
    m_title = spec.title;
    applyTitle();
    m_action->setVisible(spec.visible);
    m_action->setEnabled(isMenu || (spec.autoEnable && !isSeparator()));
}

MenuItem::~MenuItem()
{
    m_children.clear();
    if (m_menu)
        delete m_menu;
    else
        delete m_action;
}

void MenuItem::applyTitle()
{
    const QString shown = m_plainTitle ? PlainMenuText(m_title) : m_title;
    if (m_menu)
        m_menu->setTitle(shown);
    else if (isSeparator())
        // A separator that carries a text is drawn by the styles as a
        // section heading: the "-" would show at the line's left end.
        m_action->setText(QString());
    else
        m_action->setText(shown);
}

void MenuItem::setTitle(const QString& title)
{
    m_title = title;
    m_plainTitle = false;
    applyTitle();
}

void MenuItem::setPlainTitle(const QString& text)
{
    m_title = text;
    m_plainTitle = true;
    applyTitle();
}

QString MenuItem::displayTitle() const
{
    if (m_plainTitle)
        return m_title;
    QString shown;
    for (qsizetype i = 0; i < m_title.size(); ++i) {
        if (m_title[i] == QLatin1Char('&') && i + 1 < m_title.size())
            ++i;
        shown += m_title[i];
    }
    return shown;
}

QKeySequence MenuItem::shortcut() const
{
    return ShortcutFromText(m_spec.shortcut);
}

bool MenuItem::enabled() const
{
    return m_action->isEnabled();
}

void MenuItem::setEnabled(bool on)
{
    m_action->setEnabled(on && !isSeparator());
}

void MenuItem::setChecked(bool on)
{
    m_checked = on;
    if (on && !m_action->isCheckable())
        m_action->setCheckable(true);
    m_action->setChecked(on);
}

bool MenuItem::visible() const
{
    return m_action->isVisible();
}

void MenuItem::setVisible(bool on)
{
    m_action->setVisible(on);
}

QVariant MenuItem::data() const
{
    return m_action->data();
}

void MenuItem::setData(const QVariant& data)
{
    m_action->setData(data);
}

MenuItem* MenuItem::child(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_children[size_t(index)].get();
}

MenuItem* MenuItem::childNamed(const QString& name) const
{
    for (const auto& c : m_children)
        if (sameName(c->name(), name))
            return c.get();
    return nullptr;
}

int MenuItem::indexOf(const MenuItem* child) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child)
            return int(i);
    return -1;
}

MenuItem* MenuItem::append(const MenuItemSpec& spec)
{
    return append(std::unique_ptr<MenuItem>(new MenuItem(m_model, spec, false)));
}

MenuItem* MenuItem::append(std::unique_ptr<MenuItem> item)
{
    if (!m_menu)
        throw std::logic_error("menu item \"" + name().toStdString() + "\" is not a menu");
    MenuItem* raw = item.get();
    raw->m_parent = this;
    m_menu->addAction(raw->m_action);
    m_children.push_back(std::move(item));
    return raw;
}

std::unique_ptr<MenuItem> MenuItem::takeAt(int index)
{
    if (index < 0 || index >= count())
        throw std::out_of_range("menu \"" + name().toStdString() + "\" has no item " + std::to_string(index));
    std::unique_ptr<MenuItem> taken = std::move(m_children[size_t(index)]);
    m_children.erase(m_children.begin() + index);
    m_menu->removeAction(taken->m_action);
    taken->m_parent = nullptr;
    return taken;
}

void MenuItem::remove(MenuItem* child)
{
    const int index = indexOf(child);
    if (index >= 0)
        takeAt(index);
}

// --- MenuModel --------------------------------------------------------------

MenuModel::MenuModel()
{
    frontWindow = [] { return QApplication::activeWindow(); };
    if (qApp)
        qApp->installEventFilter(this);
    cApplication::SetLongJobInput(this,
                                  [this](QObject* receiver, QEvent* event) { return longJobInput(receiver, event); });
}

MenuModel::~MenuModel()
{
    cApplication::SetLongJobInput(this, {});
    if (qApp)
        qApp->removeEventFilter(this);
    for (const auto& bar : m_bars)
        if (bar)
            bar->clear();
    for (const auto& holder : m_holders)
        if (holder)
            holder->clear();
    m_menus.clear();
}

MenuItem* MenuModel::addMenu(const MenuItemSpec& spec)
{
    m_menus.push_back(std::unique_ptr<MenuItem>(new MenuItem(*this, spec, true)));
    MenuItem* menu = m_menus.back().get();
    for (const auto& bar : m_bars)
        if (bar)
            bar->addMenu(menu->menu());
    for (const auto& holder : m_holders)
        if (holder)
            holder->addMenu(menu->menu());
    return menu;
}

MenuItem* MenuModel::menuAt(int index) const
{
    if (index < 0 || index >= menuCount())
        return nullptr;
    return m_menus[size_t(index)].get();
}

void MenuModel::forEachItem(const std::function<void(MenuItem*)>& visit) const
{
    std::function<void(MenuItem*)> walk = [&](MenuItem* item) {
        visit(item);
        for (const auto& c : item->m_children)
            walk(c.get());
    };
    for (const auto& menu : m_menus)
        walk(menu.get());
}

MenuItem* MenuModel::find(const QString& name) const
{
    MenuItem* found = nullptr;
    forEachItem([&](MenuItem* item) {
        if (!found && sameName(item->name(), name))
            found = item;
    });
    return found;
}

MenuItem& MenuModel::item(const QString& name) const
{
    MenuItem* found = find(name);
    if (!found)
        throw std::logic_error("the menu bar has no item \"" + name.toStdString() + "\"");
    return *found;
}

MenuModel::WindowHandlers* MenuModel::handlersOf(QWidget* widget, bool create)
{
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(), [](const auto& w) { return !w->window; }),
                    m_windows.end());
    if (!widget)
        return nullptr;
    for (const auto& w : m_windows)
        if (w->window == widget)
            return w.get();
    if (!create)
        return nullptr;
    auto entry = std::make_unique<WindowHandlers>();
    entry->window = widget;
    m_windows.push_back(std::move(entry));
    return m_windows.back().get();
}

const MenuModel::Handler* MenuModel::findHandler(const std::vector<std::pair<QString, Handler>>& list,
                                                 const QString& name) const
{
    for (const auto& [registered, handler] : list)
        if (sameName(registered, name))
            return &handler;
    return nullptr;
}

void MenuModel::setAppHandler(const QString& name, Handler handler)
{
    setAppHandler(name, std::move(handler), {});
}

void MenuModel::setAppHandler(const QString& name, Handler handler, std::function<bool()> available)
{
    const auto drop = [&](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return sameName(e.first, name); }),
                   list.end());
    };
    drop(m_appHandlers);
    drop(m_appAvailable);
    if (!handler)
        return;
    m_appHandlers.emplace_back(name, std::move(handler));
    if (available)
        m_appAvailable.emplace_back(name, std::move(available));
}

bool MenuModel::appHandlerAvailable(const QString& name) const
{
    if (!findHandler(m_appHandlers, name))
        return false;
    for (const auto& [registered, available] : m_appAvailable)
        if (sameName(registered, name))
            return available();
    return true;
}

void MenuModel::setWindowHandler(QWidget* window, const QString& name, Handler handler)
{
    WindowHandlers* w = handlersOf(window, true);
    for (auto& [registered, existing] : w->handlers)
        if (sameName(registered, name)) {
            existing = std::move(handler);
            return;
        }
    w->handlers.emplace_back(name, std::move(handler));
}

void MenuModel::setAppEnabler(Enabler enabler)
{
    m_appEnabler = std::move(enabler);
}

void MenuModel::setEnabler(QWidget* windowOrControl, Enabler enabler)
{
    handlersOf(windowOrControl, true)->enabler = std::move(enabler);
}

QWidget* MenuModel::front() const
{
    QWidget* w = frontWindow ? frontWindow() : nullptr;
    return w ? w->window() : nullptr;
}

bool MenuModel::hasHandler(const QString& name) const
{
    if (appHandlerAvailable(name))
        return true;
    QWidget* window = front();
    for (const auto& w : m_windows)
        if (w->window && w->window == window && findHandler(w->handlers, name))
            return true;
    return false;
}

bool MenuModel::dispatch(const QString& name)
{
    QWidget* window = front();
    if (MenuItem* item = find(name); item && focusedTextField(window, item->textEdit(), true))
        return true;
    // The handler is copied out: it may close its window, which drops the
    // window's entry while the handler runs.
    if (WindowHandlers* w = handlersOf(window, false))
        if (const Handler* handler = findHandler(w->handlers, name)) {
            const Handler run = *handler;
            if (run())
                return true;
        }
    if (appHandlerAvailable(name)) {
        const Handler run = *findHandler(m_appHandlers, name);
        return run();
    }
    return false;
}

bool MenuModel::choose(MenuItem* item)
{
    // In the middle of a long job only the Quit command is taken (a menu
    // opened then offers the others too, but none of them may start in the
    // middle of the job), and it runs once the job has stopped at its next
    // unit and the loop is back: a timer, which the job's serving of the
    // window system leaves waiting.
    if (cApplication::ServingLongJob()) {
        if (item->kind() != MenuItemKind::Quit)
            return false;
        cApplication::QuitAfterTheJob();
        QTimer::singleShot(1, this, [this, name = item->name()] {
            if (MenuItem* quit = find(name))
                choose(quit);
        });
        return true;
    }
    if (item->m_handler) {
        const Handler run = item->m_handler;
        if (run())
            return true;
    }
    return dispatch(item->name());
}

void MenuModel::enablingPass()
{
    if (m_inPass)
        return;
    m_inPass = true;
    struct Lower {
        bool& flag;
        ~Lower() { flag = false; }
    } lower{m_inPass};

    QWidget* window = front();
    forEachItem([&](MenuItem* item) {
        if (item->isMenu())
            item->setEnabled(true);
        else if (item->isSeparator() || !item->autoEnable())
            item->setEnabled(false);
        else
            item->setEnabled(item->hasOwnHandler() || hasHandler(item->name()) ||
                             focusedTextField(window, item->textEdit(), false));
    });

    if (m_appEnabler)
        m_appEnabler();
    if (WindowHandlers* w = handlersOf(window, false); w && w->enabler)
        w->enabler();
    QWidget* focus = QApplication::focusWidget();
    if (focus && window && focus->window() == window) {
        for (QWidget* control = focus; control && control != window; control = control->parentWidget())
            if (WindowHandlers* c = handlersOf(control, false); c && c->enabler) {
                c->enabler();
                break;
            }
    }
}

QMenuBar* MenuModel::makeMenuBar(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    for (const auto& menu : m_menus)
        bar->addMenu(menu->menu());
    m_bars.erase(std::remove_if(m_bars.begin(), m_bars.end(), [](const auto& b) { return !b; }), m_bars.end());
    m_bars.emplace_back(bar);
    return bar;
}

void MenuModel::installOn(QMainWindow* window)
{
    window->setMenuBar(makeMenuBar(window));
}

QMenu* MenuModel::makeMenu()
{
    auto* holder = new QMenu;
    for (const auto& menu : m_menus)
        holder->addMenu(menu->menu());
    connect(holder, &QMenu::aboutToShow, this, [this] { enablingPass(); });
    m_holders.erase(std::remove_if(m_holders.begin(), m_holders.end(), [](const auto& h) { return !h; }),
                    m_holders.end());
    m_holders.emplace_back(holder);
    return holder;
}

namespace {

// Whether `key` is `item`'s shortcut.
bool isKeyOf(const MenuItem& item, const QKeyEvent& key)
{
    return QKeySequence(key.keyCombination()).matches(item.shortcut()) == QKeySequence::ExactMatch;
}

}  // namespace

bool MenuModel::eventFilter(QObject* watched, QEvent* event)
{
    // The enabled states must be current before a shortcut is matched: Qt
    // asks the focused control first, with this event, then the shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier)
            enablingPass();
    }
    // A key that reaches a window as a key press matched no shortcut of a
    // menu bar: the window has none (a question, a name prompt, a file
    // dialog, a popup), or a modal one blocks the menu bars. The Quit item's
    // key quits from there as well, the open question answered as by its
    // Cancel: a prompt left open (by keys typed ahead during a long job, or
    // by the person) must not keep the program from quitting.
    // Only a key with a command modifier is looked at: the menus are not
    // walked for every character typed.
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (key && !key->isAutoRepeat() &&
        (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) &&
        !cApplication::ServingLongJob()) {
        MenuItem* quit = quitItem();
        if (quit && quit->action()->isEnabled() && isKeyOf(*quit, *key)) {
            // Once this key's delivery is over, from whichever loop runs:
            // the question's own, which the quit ends too.
            QTimer::singleShot(0, this, [this, name = quit->name()] {
                if (MenuItem* item = find(name))
                    choose(item);
            });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

MenuItem* MenuModel::quitItem() const
{
    MenuItem* quit = nullptr;
    forEachItem([&](MenuItem* item) {
        if (!quit && item->kind() == MenuItemKind::Quit)
            quit = item;
    });
    return quit;
}

bool MenuModel::longJobInput(QObject* receiver, QEvent* event)
{
    MenuItem* quit = quitItem();
    if (!quit)
        return false;
    // A menu (the status-area icon's, opened before or during the job) is a
    // popup, which no modal window blocks: it is let in, and choose() runs
    // only the Quit item from it. Its events come to its window first.
    const auto inMenu = [receiver] {
        if (qobject_cast<QMenu*>(receiver))
            return true;
        if (auto* window = qobject_cast<QWindow*>(receiver))
            if (QWidget* popup = QApplication::activePopupWidget())
                return popup->windowHandle() == window && qobject_cast<QMenu*>(popup);
        return false;
    };
    switch (event->type()) {
    case QEvent::Shortcut:
        // Qt matched a shortcut of a window's menu bar: the Quit item's only.
        return receiver == quit->action();
    case QEvent::KeyPress: {
        // The progress window has no menu bar, so no shortcut is matched
        // there: the Quit item's key is carried out here, in any window.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isKeyOf(*quit, *key)) {
            if (!key->isAutoRepeat())
                choose(quit);
            return false;
        }
        return inMenu();
    }
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return inMenu();
    default:
        return false;
    }
}

void SetWindowContent(QWidget* window, QWidget* content, MenuModel* menus)
{
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (menus)
        layout->setMenuBar(menus->makeMenuBar(window));
    layout->addWidget(content);
    if (content->minimumSize() == content->maximumSize())
        layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace ui
