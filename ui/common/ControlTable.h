#pragma once
// A window is built from one table of its controls, in the order and with the
// geometry its layout gives: name (the objectName every accessor looks up),
// kind, parent, geometry, text, initial state and tab order. One builder
// turns such a table into Qt widgets, so every window places, names and
// orders its controls the same way.
//
// Geometry is in window coordinates, as the layouts give it, even for a
// control inside a group box or a tab page; the builder makes it relative to
// the parent. Fonts are set in pixel sizes, so that the layouts' sizes fit
// the text on any screen.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <vector>

class QComboBox;

namespace ui {

// The framework's control kinds, each made as the Qt widget named.
enum class ControlKind {
    Label,           // QLabel, one line; plain text
    MultiLabel,      // QLabel, several lines (word wrap); plain text
    PushButton,      // QPushButton
    BevelButton,     // QToolButton (flat button that may carry a menu)
    CheckBox,        // QCheckBox
    RadioButton,     // QRadioButton
    GroupBox,        // QGroupBox; caption from text
    TextField,       // QLineEdit
    TextArea,        // QPlainTextEdit
    PopupMenu,       // QComboBox, not editable; rows from `items`
    ComboBox,        // QComboBox, editable
    ProgressBar,     // QProgressBar; `maximum` and `value`
    Slider,          // QSlider, horizontal; `minimum`, `maximum`, `value`
    Separator,       // QFrame, a horizontal line
    Canvas,          // QLabel that shows a picture (no text)
    TabPanel,        // QTabWidget; one page per row of `items`
    DatePicker,      // ui::DateTimeField showing the system's short date
    DateTimePicker,  // ui::DateTimeField showing the short date, hours and minutes
    Custom,          // made by `make` (the shared listbox, a chart view, ...)
};

// What a push button does for the keyboard.
enum class ButtonRole { None, Default, Cancel };

// The standard font sizes, in pixels.
inline constexpr int kSystemFontPixels = 13;
inline constexpr int kSmallSystemFontPixels = 11;
// The family every control uses unless its row names another: the metric
// twin of the layouts' own system font, so texts take the widths they were
// laid out for.
inline const QString kSystemFontFamily = QStringLiteral("Helvetica");

// One row of a window's control table. Fields are given with designated
// initializers, in this order; what a row leaves out takes the default.
struct ControlSpec {
    QString name;
    ControlKind kind = ControlKind::Label;
    // The control it lies in: empty for the window itself. A tab page is
    // named "<tab panel>#<page index>".
    QString parent;
    // Left, top, width, height in window coordinates.
    QRect geometry;
    // The parent's edges whose distance the control keeps when the parent
    // is resized: left and right both make it grow with the parent's width,
    // right alone moves it; the same for top and bottom.
    Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge;
    QString text;
    bool enabled = true;
    bool visible = true;
    // Position in the keyboard focus order among the controls of the same
    // parent; a container's controls follow the container itself in the
    // chain. Negative: after the indexed controls of that parent, in table
    // order.
    int tabIndex = -1;
    // Font: pixel size (0: the system size), style, family (empty: system).
    int fontPixels = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString fontFamily;
    // Text colour while enabled; invalid: the style's own. Disabled
    // controls always show the style's dimmed text.
    QColor textColor;
    // Check boxes and radio buttons.
    bool checked = false;
    // Pop-up menu rows, combo box rows or tab page titles.
    QStringList items;
    // Selected row (pop-up menus), value (progress bars, sliders).
    int value = 0;
    int minimum = 0;
    int maximum = 100;
    // Text fields and areas.
    bool readOnly = false;
    // Labels: whether the user may select the text.
    bool selectable = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    ButtonRole role = ButtonRole::None;
    QString toolTip;
    // Custom kind: makes the widget inside `parent`.
    std::function<QWidget*(QWidget* parent)> make;
    // Anything the table does not express, run after the control is made.
    std::function<void(QWidget* control)> setup;
};

using ControlTable = std::vector<ControlSpec>;

// A control that a window's accessor asked for is missing: the table and the
// code disagree, which is a programming fault.
class MissingControl : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Makes every control of `table` inside `window`, in table order (a parent's
// row comes before its children's), then sets the tab order (tab indexes
// count within each parent). Bevel buttons take no keyboard focus. `window` has
// its layout size already: anchored controls keep their distances to the
// edges of their parent as it is then. Throws
// std::invalid_argument naming the row when a row names an unknown parent or
// a name twice.
void BuildControls(QWidget* window, const ControlTable& table);

// The font of a row: family and pixel size as the row gives them.
QFont ControlFont(int pixels = 0, bool bold = false, const QString& family = QString());
QFont ControlFont(const ControlSpec& row);

// The row of a font popup ("Default", a separator, then the installed
// fonts) that shows `font`, compared without case; the separator is no font,
// so an empty or unknown name gives row 0, "Default".
int FontPopupRow(const QComboBox& popup, const QString& font);

// A control that holds named controls of its own (a panel a window embeds
// as one control) keeps their names to itself: a look-up in the window
// finds the panel but none of its inner controls, so a window's "Label3"
// and the panel's "Label3" never stand in for each other.
void KeepControlNamesInside(QWidget* container);

// The first object under `root`, depth first, called `name` and of `type`,
// not looking inside containers that keep their names (the root itself
// may be one).
QObject* FindControlObject(const QObject* root, const QString& name, const QMetaObject& type);

// The control called `name` in `window`, of type T. Throws MissingControl
// when there is none or it is of another type.
template <class T>
T* Control(const QWidget* window, const QString& name)
{
    T* found = static_cast<T*>(FindControlObject(window, name, T::staticMetaObject));
    if (!found)
        throw MissingControl("window \"" + window->objectName().toStdString() + "\" has no control \"" +
                             name.toStdString() + "\" of the expected kind");
    return found;
}

}  // namespace ui
