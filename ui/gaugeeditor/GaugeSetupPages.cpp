// The three tab pages of the gauge editor: controls 7 to 30 of the creation
// order. On "Units" the series list with its "+" and "-" buttons, the legend
// box, the three pointer sliders under their captions and the reset link;
// on "Range and Zones" the zone list with its buttons, the scale and tick
// fields and the two drawing boxes; on "Advanced" the bar-graph panel.
//
// Positions are window coordinates at the design size (702 x 592); the
// builder makes them relative to the page. Each row wires its control's
// events to the window's handlers once the control has its design values,
// so building the pages runs no change handler.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "platform/Services.h"
#include "ui/common/ControlTable.h"
#include "ui/common/ListBox.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QToolButton>

using ui::ControlKind;

namespace {

const QString kGaugeUnitsPage = QStringLiteral("TabPanel1#0");
const QString kRangePage = QStringLiteral("TabPanel1#1");
const QString kAdvancedPage = QStringLiteral("TabPanel1#2");

// Font sizes of the pages' controls, in pixels.
constexpr int kListFontPixels = 10;
constexpr int kBevelFontPixels = 16;
constexpr int kLinkFontPixels = 9;

// The series list's column widths (pixels; "*" an equal share of the rest).
// The zone list sets none: its seven columns share its width equally.
const QString kUnitColumnWidths = QStringLiteral("*, *, 75, 50, 40, 50, 44, 44, 44");
constexpr int kUnitColumns = 9;
constexpr int kZoneColumns = 7;
constexpr int kGaugeListRowHeight = 16;

constexpr Qt::Edges kGaugeLeftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kLeftBottom = Qt::LeftEdge | Qt::BottomEdge;

// The reset link: a label that reports its mouse press and, when the press
// was taken, the release (wherever the mouse is then).
class LinkLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<bool(qint64 x, qint64 y)> mouseDown;
    std::function<void(qint64 x, qint64 y)> mouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_accepted = mouseDown && mouseDown(qint64(event->position().x()), qint64(event->position().y()));
        event->setAccepted(m_accepted);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_accepted && mouseUp)
            mouseUp(qint64(event->position().x()), qint64(event->position().y()));
        m_accepted = false;
    }

private:
    bool m_accepted = false;
};

// A small square push button with a bold one-character caption that never
// takes the keyboard focus.
void bevelLook(QWidget* control)
{
    auto* button = static_cast<QToolButton*>(control);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

ui::ControlSpec bevel(const QString& name, const QString& page, QRect geometry, const QString& caption, int tabIndex,
                      bool enabled, const std::function<void(QWidget*)>& wire, const QString& toolTip = QString())
{
    return {.name = name,
            .kind = ControlKind::BevelButton,
            .parent = page,
            .geometry = geometry,
            .text = caption,
            .enabled = enabled,
            .tabIndex = tabIndex,
            .fontPixels = kBevelFontPixels,
            .bold = true,
            .textColor = Qt::black,
            .toolTip = toolTip,
            .setup = [wire](QWidget* control) {
                bevelLook(control);
                wire(control);
            }};
}

// A list at 10 pixels with a header row and 16-pixel rows, whose rows the
// user may drag into another order within it; its columns keep their
// widths; no horizontal scroll bar.
void listLook(ListBox* list, int columns, const QString& widths, bool multipleSelection)
{
    list->setColumns(columns);
    list->setColumnWidths(widths);
    list->setDefaultRowHeight(kGaugeListRowHeight);
    list->setMultipleSelection(multipleSelection);
    list->setDragReorder(true);
    list->setResizableColumns(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

ui::ControlSpec label(const QString& name, const QString& page, QRect geometry, const QString& text, int tabIndex,
                      Qt::Alignment alignment, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge)
{
    return {.name = name,
            .kind = ControlKind::Label,
            .parent = page,
            .geometry = geometry,
            .anchors = anchors,
            .text = text,
            .tabIndex = tabIndex,
            .textColor = Qt::black,
            .alignment = alignment};
}

}  // namespace

ui::ControlTable GaugeSetupWindow::PageControls()
{
    const auto centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;

    const auto clicked = [this](void (GaugeSetupWindow::*handler)()) {
        return [this, handler](QWidget* control) {
            connect(static_cast<QToolButton*>(control), &QToolButton::clicked, this,
                    [this, handler] { (this->*handler)(); });
        };
    };
    const auto checkBox = [this](const QString& name, const QString& page, QRect geometry, const QString& caption,
                                 bool checked, int tabIndex, void (GaugeSetupWindow::*handler)()) {
        return ui::ControlSpec{.name = name,
                               .kind = ControlKind::CheckBox,
                               .parent = page,
                               .geometry = geometry,
                               .text = caption,
                               .tabIndex = tabIndex,
                               .checked = checked,
                               .setup = [this, handler](QWidget* control) {
                                   // A change made by code raises the action too.
                                   connect(static_cast<QCheckBox*>(control), &QCheckBox::toggled, this,
                                           [this, handler] { (this->*handler)(); });
                               }};
    };
    const auto field = [this](const QString& name, QRect geometry, const QString& text, int tabIndex,
                              void (GaugeSetupWindow::*handler)()) {
        return ui::ControlSpec{.name = name,
                               .kind = ControlKind::TextField,
                               .parent = kRangePage,
                               .geometry = geometry,
                               .text = text,
                               .tabIndex = tabIndex,
                               .setup = [this, handler](QWidget* control) {
                                   connect(static_cast<QLineEdit*>(control), &QLineEdit::textChanged, this,
                                           [this, handler] { (this->*handler)(); });
                               }};
    };
    // A pointer slider as the layout makes it: disabled, its three published
    // doubles at 0 (maximum, minimum, value), then the integer position 0 in
    // the range 0 to 100. Its double range comes when a series row is
    // selected.
    const auto pointerSlider = [this](const QString& name, QRect geometry, int tabIndex,
                                      void (GaugeSetupWindow::*handler)()) {
        return ui::ControlSpec{.name = name,
                               .kind = ControlKind::Custom,
                               .parent = kGaugeUnitsPage,
                               .geometry = geometry,
                               .enabled = false,
                               .tabIndex = tabIndex,
                               .make = [](QWidget* parent) -> QWidget* { return new cDoubleSlider(parent); },
                               .setup =
                                   [this, handler](QWidget* control) {
                                       auto* slider = static_cast<cDoubleSlider*>(control);
                                       slider->setDoubleMaximum(0);
                                       slider->setDoubleMinimum(0);
                                       slider->setDoubleValue(0);
                                       slider->setValue(0);
                                       slider->setRange(0, 100);
                                       connect(slider, &QSlider::valueChanged, this,
                                               [this, handler] { (this->*handler)(); });
                                   }};
    };

    return {
        // ---- Units: the series list and its buttons ----
        {.name = "unitListbox",
         .kind = ControlKind::Custom,
         .parent = kGaugeUnitsPage,
         .geometry = {28, 385, 650, 116},
         .anchors = kGaugeLeftTopRight,
         .tabIndex = 0,
         .fontPixels = kListFontPixels,
         .make = [](QWidget* parent) -> QWidget* { return new ListBox(parent); },
         .setup =
             [this](QWidget* control) {
                 // The list's events reach the window's handlers through the
                 // series list's behaviour, which hooks itself to the list once
                 // every control exists.
                 listLook(static_cast<ListBox*>(control), kUnitColumns, kUnitColumnWidths, false);
                 unitListbox_Open();
             }},
        bevel("RemoveUnitButton", kGaugeUnitsPage, {60, 505, 30, 26}, "-", 2, false,
              clicked(&GaugeSetupWindow::RemoveUnitButton_Action)),
        // Created after "-", so the one pixel column they share is its.
        // Pressing it shows the menu of units that the series list fills.
        {.name = "AddUnitbutton",
         .kind = ControlKind::Custom,
         .parent = kGaugeUnitsPage,
         .geometry = {31, 505, 30, 26},
         .text = "+",
         .tabIndex = 3,
         .fontPixels = kBevelFontPixels,
         .bold = true,
         .textColor = Qt::black,
         .make = [](QWidget* parent) -> QWidget* { return new ui::PopupMenuButton(parent); },
         .setup =
             [this](QWidget* control) {
                 auto* button = static_cast<ui::PopupMenuButton*>(control);
                 bevelLook(button);
                 button->setText(QStringLiteral("+"));
                 button->onAction = [this, button] { AddUnitbutton_Action(button->menuText()); };
                 button->prompts = &mServices.prompts;
             }},

        // ---- Range and Zones ----
        bevel("AddZoneButton", kRangePage, {28, 385, 30, 26}, "+", 6, true,
              clicked(&GaugeSetupWindow::AddZoneButton_Action)),
        bevel("RemoveZoneButton", kRangePage, {28, 410, 30, 26}, "-", 7, false,
              clicked(&GaugeSetupWindow::RemoveZoneButton_Action)),
        {.name = "ZoneListbox",
         .kind = ControlKind::Custom,
         .parent = kRangePage,
         .geometry = {66, 385, 594, 116},
         .anchors = kGaugeLeftTopRight,
         .tabIndex = 8,
         .fontPixels = kListFontPixels,
         .make = [](QWidget* parent) -> QWidget* { return new ListBox(parent); },
         .setup =
             [this](QWidget* control) {
                 // As the series list: the zone list's behaviour hooks itself
                 // to it once every control exists.
                 listLook(static_cast<ListBox*>(control), kZoneColumns, QString(), true);
                 ZoneListbox_Open();
             }},
        label("Label3", kRangePage, {64, 506, 78, 20}, "Scale start:", 9, right, kLeftBottom),
        field("ScaleStartField", {152, 505, 45, 22}, "0", 10, &GaugeSetupWindow::ScaleStartField_TextChange),
        label("Label4", kRangePage, {232, 507, 78, 20}, "Scale end:", 11, right, kLeftBottom),
        field("ScaleEndField", {320, 506, 45, 22}, "100", 12, &GaugeSetupWindow::ScaleEndField_TextChange),
        label("Label5", kRangePage, {418, 507, 85, 20}, "Tick Interval:", 13, right, kLeftBottom),
        field("TickIntervalField", {513, 506, 45, 22}, "10", 14, &GaugeSetupWindow::TickIntervalField_TextChange),

        // ---- Units: the legend box ----
        checkBox("DrawLegendChecbox", kGaugeUnitsPage, {28, 543, 164, 20}, "Draw Legend", true, 4,
                 &GaugeSetupWindow::DrawLegendChecbox_Action),
        // ---- Range and Zones ----
        checkBox("DrawRaisedCheckbox", kRangePage, {66, 538, 154, 20}, "Draw Raised", true, 15,
                 &GaugeSetupWindow::DrawRaisedCheckbox_Action),

        // ---- Units: the pointer sliders under their captions ----
        pointerSlider("StartSlider", {151, 528, 125, 23}, 5, &GaugeSetupWindow::StartSlider_ValueChanged),
        pointerSlider("EndSlider", {288, 528, 125, 23}, 6, &GaugeSetupWindow::EndSlider_ValueChanged),
        pointerSlider("WidthSlider", {425, 528, 125, 23}, 7, &GaugeSetupWindow::WidthSlider_ValueChanged),
        label("Label6", kGaugeUnitsPage, {168, 505, 100, 20}, "Pointer Start", 8, centred),
        label("Label7", kGaugeUnitsPage, {306, 505, 100, 20}, "Pointer End", 9, centred),
        label("Label8", kGaugeUnitsPage, {441, 505, 100, 20}, "Pointer Width", 10, centred),

        // ---- Range and Zones ----
        // Pressing it shows the menu of preset zones that the zone list fills.
        {.name = "AddSpecialButton",
         .kind = ControlKind::Custom,
         .parent = kRangePage,
         .geometry = {28, 475, 30, 26},
         .text = "+",
         .tabIndex = 16,
         .fontPixels = kBevelFontPixels,
         .bold = true,
         .textColor = Qt::black,
         .toolTip = "Select from a list of special zones",
         .make = [](QWidget* parent) -> QWidget* { return new ui::PopupMenuButton(parent); },
         .setup =
             [this](QWidget* control) {
                 auto* button = static_cast<ui::PopupMenuButton*>(control);
                 bevelLook(button);
                 button->setText(QStringLiteral("+"));
                 button->onAction = [this, button] { AddSpecialButton_Action(button->menuValue()); };
                 button->prompts = &mServices.prompts;
             }},
        checkBox("DrawSmoothCheckbox", kRangePage, {252, 538, 154, 20}, "Smooth Gradient", false, 17,
                 &GaugeSetupWindow::DrawSmoothCheckbox_Action),

        // ---- Advanced: the bar-graph panel, shown only for the "Vertical
        //      Bars" type ----
        {.name = "AdvancedBarGraphControls1",
         .kind = ControlKind::Custom,
         .parent = kAdvancedPage,
         .geometry = {32, 384, 537, 176},
         .visible = false,
         .tabIndex = 0,
         .make = [](QWidget* parent) -> QWidget* { return new AdvancedBarGraphControls(parent); },
         .setup =
             [this](QWidget* control) {
                 auto* bars = static_cast<AdvancedBarGraphControls*>(control);
                 connect(bars, &AdvancedBarGraphControls::BarGapChanged, this,
                         [this](qint64 percent) { AdvancedBarGraphControls1_BarGapChanged(percent); });
                 connect(bars, &AdvancedBarGraphControls::BarWidthChanged, this,
                         [this](qint64 width) { AdvancedBarGraphControls1_BarWidthChanged(width); });
                 connect(bars, &AdvancedBarGraphControls::HeightChange, this,
                         [this](qint64 height) { AdvancedBarGraphControls1_HeightChange(height); });
                 connect(bars, &AdvancedBarGraphControls::FlagsChanged, this,
                         [this](bool draw, bool rotate, const QString& suffix) {
                             AdvancedBarGraphControls1_FlagsChanged(draw, rotate, suffix);
                         });
             }},

        // ---- Units: the reset link, over the bottom edge of the width
        //      slider ----
        {.name = "ResetPointerLInkLabel",
         .kind = ControlKind::Custom,
         .parent = kGaugeUnitsPage,
         .geometry = {464, 545, 112, 20},
         .enabled = false,
         .tabIndex = 11,
         .fontPixels = kLinkFontPixels,
         .underline = true,
         .textColor = QColor(0x00, 0x00, 0xFF),
         .make = [this](QWidget* parent) -> QWidget* {
             auto* link = new LinkLabel(QStringLiteral("reset pointer settings"), parent);
             link->setAlignment(Qt::AlignCenter);
             link->mouseDown = [this](qint64 x, qint64 y) { return ResetPointerLInkLabel_MouseDown(x, y); };
             link->mouseUp = [this](qint64 x, qint64 y) { ResetPointerLInkLabel_MouseUp(x, y); };
             return link;
         },
         .setup =
             [](QWidget* control) {
                 // Greyed while no series is selected, as a disabled link should be.
                 QPalette palette = control->palette();
                 palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
                 control->setPalette(palette);
             }},
    };
}
