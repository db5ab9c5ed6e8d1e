#include "ui/common/ControlTable.h"

#include "ui/common/DateTimeField.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <limits>

namespace ui {

namespace {

// A tab panel that can say where its pages begin before it is first shown:
// Qt lays the pages out only once the panel is visible, and the controls on
// a page are placed from window coordinates when the window is built.
class TabPanelWidget : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    QPoint pageOrigin() const { return pageRect().topLeft(); }
    // Where a page will lie in the panel once it is laid out.
    QRect pageRect() const
    {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

[[noreturn]] void badRow(const ControlSpec& row, const QString& why)
{
    throw std::invalid_argument(("control \"" + row.name + "\": " + why).toStdString());
}

QWidget* makeControl(const ControlSpec& row, QWidget* parent)
{
    switch (row.kind) {
    case ControlKind::Label:
    case ControlKind::MultiLabel: {
        auto* label = new QLabel(parent);
        // Names from the host and from files are shown as they are, never
        // as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(row.text);
        label->setWordWrap(row.kind == ControlKind::MultiLabel);
        label->setAlignment(row.kind == ControlKind::MultiLabel
                                ? (row.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop
                                : row.alignment);
        if (row.selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(row.text, parent);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::BevelButton: {
        auto* button = new QToolButton(parent);
        button->setText(row.text);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The layouts' bevel buttons never take the keyboard focus: Tab
        // passes them by, and a click leaves the focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(row.text, parent);
        box->setChecked(row.checked);
        return box;
    }
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(row.text, parent);
        radio->setChecked(row.checked);
        return radio;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(row.text, parent);
    case ControlKind::TextField: {
        auto* field = new QLineEdit(row.text, parent);
        field->setReadOnly(row.readOnly);
        field->setAlignment(row.alignment);
        return field;
    }
    case ControlKind::TextArea: {
        auto* area = new QPlainTextEdit(row.text, parent);
        area->setReadOnly(row.readOnly);
        return area;
    }
    case ControlKind::PopupMenu:
    case ControlKind::ComboBox: {
        auto* popup = new QComboBox(parent);
        popup->setEditable(row.kind == ControlKind::ComboBox);
        popup->addItems(row.items);
        if (row.kind == ControlKind::ComboBox && row.items.isEmpty())
            popup->setEditText(row.text);
        else
            popup->setCurrentIndex(row.items.isEmpty() ? -1 : std::clamp(row.value, -1, int(row.items.size()) - 1));
        return popup;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(row.minimum, row.maximum);
        bar->setValue(row.value);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(row.minimum, row.maximum);
        slider->setValue(row.value);
        return slider;
    }
    case ControlKind::Separator: {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    case ControlKind::Canvas: {
        auto* canvas = new QLabel(parent);
        canvas->setAlignment(Qt::AlignCenter);
        return canvas;
    }
    case ControlKind::TabPanel: {
        auto* panel = new TabPanelWidget(parent);
        for (const QString& title : row.items)
            panel->addTab(new QWidget, title);
        return panel;
    }
    case ControlKind::DatePicker:
    case ControlKind::DateTimePicker: {
        // Every date field is the one that takes dates typed as shown; the
        // text style, never the calendar.
        auto* field = new DateTimeField(parent);
        field->setDisplayFormat(row.kind == ControlKind::DatePicker ? DateTimeField::DateFormat()
                                                                    : DateTimeField::DateAndMinuteFormat());
        field->setCalendarPopup(false);
        return field;
    }
    case ControlKind::Custom: {
        if (!row.make)
            badRow(row, QStringLiteral("a custom control needs a maker"));
        QWidget* control = row.make(parent);
        // A button of its own kind (a menu button) still shows the row's
        // caption.
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && !row.text.isEmpty())
            button->setText(row.text);
        return control;
    }
    }
    badRow(row, QStringLiteral("unknown kind"));
}

// Where `parent`'s own coordinates begin, in `window`'s coordinates.
QPoint originInWindow(QWidget* parent, QWidget* window, const QHash<QWidget*, QPoint>& pageOrigins)
{
    QPoint origin;
    for (QWidget* w = parent; w && w != window; w = w->parentWidget()) {
        const auto page = pageOrigins.constFind(w);
        if (page != pageOrigins.constEnd())
            return origin + *page;
        origin += w->pos();
    }
    return origin;
}

// Keeps anchored controls at their distances from their parent's edges as
// the parent is resized. One per parent that has such controls.
class AnchorKeeper : public QObject {
public:
    AnchorKeeper(QWidget* parent) : QObject(parent), m_parent(parent), m_size(parent->size())
    {
        parent->installEventFilter(this);
    }
    void add(QWidget* control, Qt::Edges anchors) { m_anchored.push_back({control, anchors, control->geometry()}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_parent && event->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    struct Anchored {
        QPointer<QWidget> control;
        Qt::Edges anchors;
        QRect built;
    };
    void place()
    {
        const int dw = m_parent->width() - m_size.width();
        const int dh = m_parent->height() - m_size.height();
        for (const Anchored& a : m_anchored) {
            if (!a.control)
                continue;
            QRect r = a.built;
            if (a.anchors & Qt::RightEdge) {
                if (a.anchors & Qt::LeftEdge)
                    r.setWidth(std::max(0, r.width() + dw));
                else
                    r.moveLeft(r.left() + dw);
            }
            if (a.anchors & Qt::BottomEdge) {
                if (a.anchors & Qt::TopEdge)
                    r.setHeight(std::max(0, r.height() + dh));
                else
                    r.moveTop(r.top() + dh);
            }
            a.control->setGeometry(r);
        }
    }

    QWidget* m_parent;
    QSize m_size;
    std::vector<Anchored> m_anchored;
};

}  // namespace

namespace {
const char* const kKeepsNamesInside = "vemoKeepsControlNamesInside";
}

void KeepControlNamesInside(QWidget* container)
{
    container->setProperty(kKeepsNamesInside, true);
}

QObject* FindControlObject(const QObject* root, const QString& name, const QMetaObject& type)
{
    const QObjectList& children = root->children();
    for (QObject* child : children)
        if (type.cast(child) && child->objectName() == name)
            return child;
    for (QObject* child : children) {
        if (child->property(kKeepsNamesInside).toBool())
            continue;
        if (QObject* found = FindControlObject(child, name, type))
            return found;
    }
    return nullptr;
}

QFont ControlFont(const ControlSpec& row)
{
    QFont font = ControlFont(row.fontPixels, row.bold, row.fontFamily);
    font.setItalic(row.italic);
    font.setUnderline(row.underline);
    return font;
}

QFont ControlFont(int pixels, bool bold, const QString& family)
{
    QFont font(family.isEmpty() ? kSystemFontFamily : family);
    font.setPixelSize(pixels > 0 ? pixels : kSystemFontPixels);
    font.setBold(bold);
    return font;
}

namespace {

// The focus chain of a built window. A tab index counts among the controls
// of one parent: the window's controls follow their indexes, and a
// container's controls (a group's, each page's of a tab panel, in page
// order) follow theirs right after the container itself, so the keyboard
// goes through a group before it moves on. Controls without an index come
// after their indexed siblings, in table order.
void setTabChain(QWidget* window, const QHash<QWidget*, std::vector<std::pair<int, QWidget*>>>& tabPlaces)
{
    QSet<QWidget*> tableControls;
    for (const auto& places : tabPlaces)
        for (const auto& place : places)
            tableControls.insert(place.second);

    std::vector<QWidget*> order;
    std::function<void(QWidget*)> addChildrenOf = [&](QWidget* parent) {
        const auto found = tabPlaces.constFind(parent);
        if (found == tabPlaces.constEnd())
            return;
        std::vector<std::pair<int, QWidget*>> places = *found;
        std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
            const auto key = [](int index) { return index < 0 ? std::numeric_limits<int>::max() : index; };
            return key(a.first) < key(b.first);
        });
        for (const auto& place : places) {
            QWidget* control = place.second;
            order.push_back(control);
            // A control that takes no focus but holds some that do (a
            // panel of its own controls) keeps them at its place, in their
            // own order.
            if (control->focusPolicy() == Qt::NoFocus) {
                for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
                    if (!tableControls.contains(w) && control->isAncestorOf(w))
                        order.push_back(w);
            }
            if (auto* panel = dynamic_cast<TabPanelWidget*>(control)) {
                for (int page = 0; page < panel->count(); ++page)
                    addChildrenOf(panel->widget(page));
            } else {
                addChildrenOf(control);
            }
        }
    };
    addChildrenOf(window);

    // Qt links only controls that take the focus.
    QWidget* previous = nullptr;
    for (QWidget* control : order) {
        if (control->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace

void BuildControls(QWidget* window, const ControlTable& table)
{
    QHash<QString, QWidget*> made;
    // A page's origin in window coordinates, known before Qt lays it out.
    QHash<QWidget*, QPoint> pageOrigins;
    // The controls of each parent (the window, a group, a tab page) with
    // their tab indexes, in table order.
    QHash<QWidget*, std::vector<std::pair<int, QWidget*>>> tabPlaces;
    QHash<QWidget*, AnchorKeeper*> keepers;

    for (const ControlSpec& row : table) {
        if (row.name.isEmpty())
            badRow(row, QStringLiteral("a control needs a name"));
        if (made.contains(row.name))
            badRow(row, QStringLiteral("the name is used twice"));

        QWidget* parent = window;
        if (!row.parent.isEmpty()) {
            const int hash = int(row.parent.indexOf(QLatin1Char('#')));
            const QString parentName = hash < 0 ? row.parent : row.parent.left(hash);
            QWidget* container = made.value(parentName);
            if (!container)
                badRow(row, QStringLiteral("its parent \"%1\" comes later or not at all").arg(parentName));
            parent = container;
            if (hash >= 0) {
                auto* panel = dynamic_cast<TabPanelWidget*>(container);
                bool ok = false;
                const int page = row.parent.mid(hash + 1).toInt(&ok);
                if (!panel || !ok || page < 0 || page >= panel->count())
                    badRow(row, QStringLiteral("no tab page \"%1\"").arg(row.parent));
                parent = panel->widget(page);
                if (!pageOrigins.contains(parent)) {
                    pageOrigins.insert(parent, originInWindow(panel, window, pageOrigins) + panel->pageOrigin());
                    // The page gets its laid-out size now: controls anchored to
                    // its right or bottom edge keep their distances from the
                    // size it will have, not from a size it has before Qt
                    // lays it out.
                    parent->resize(panel->pageRect().size());
                }
            }
        }

        QWidget* control = makeControl(row, parent);
        control->setObjectName(row.name);
        control->setFont(ControlFont(row));
        if (row.textColor.isValid()) {
            // The colour of an enabled control only: a disabled one keeps
            // the style's dimmed text, so it still looks disabled.
            QPalette palette = control->palette();
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                    palette.setColor(group, role, row.textColor);
            control->setPalette(palette);
        }
        control->setGeometry(row.geometry.translated(-originInWindow(parent, window, pageOrigins)));
        if (row.anchors != (Qt::LeftEdge | Qt::TopEdge)) {
            auto* keeper = keepers.value(parent);
            if (!keeper)
                keeper = keepers.insert(parent, new AnchorKeeper(parent)).value();
            keeper->add(control, row.anchors);
        }
        control->setEnabled(row.enabled);
        if (!row.toolTip.isEmpty())
            control->setToolTip(row.toolTip);
        // A control hidden in the table stays hidden when the window shows;
        // the others show with their window.
        control->setVisible(row.visible);

        if (auto* button = qobject_cast<QPushButton*>(control); button && row.role != ButtonRole::None) {
            // The controls may sit in a content area below a menu bar.
            auto* dialog = qobject_cast<QDialog*>(window->window());
            if (row.role == ButtonRole::Default && dialog) {
                button->setDefault(true);
            } else {
                // Outside a dialog Qt has no default or cancel button: the
                // keys press the button through the window's shortcuts.
                const QList<QKeySequence> keys = row.role == ButtonRole::Default
                                                     ? QList<QKeySequence>{Qt::Key_Return, Qt::Key_Enter}
                                                     : QList<QKeySequence>{Qt::Key_Escape};
                for (const QKeySequence& key : keys) {
                    auto* shortcut = new QShortcut(key, window);
                    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
                        if (button->isEnabled() && button->isVisible())
                            button->click();
                    });
                }
            }
        }
        tabPlaces[parent].emplace_back(row.tabIndex, control);
        made.insert(row.name, control);
        if (row.setup)
            row.setup(control);
    }

    setTabChain(window, tabPlaces);
}

int FontPopupRow(const QComboBox& popup, const QString& font)
{
    for (int row = 0; row < popup.count(); ++row) {
        const bool separator =
            popup.itemData(row, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
        if (!separator && popup.itemText(row).compare(font, Qt::CaseInsensitive) == 0)
            return row;
    }
    return 0;
}

}  // namespace ui
