#include "ui/gaugeeditor/GaugeSetupPages.h"

#include "ui/common/ListBox.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QMenu>
#include <QPalette>
#include <QToolButton>

using ui::ControlKind;

namespace GaugeSetupPages {

namespace {

constexpr Qt::Edges kLeftTop = Qt::LeftEdge | Qt::TopEdge;
constexpr Qt::Edges kLeftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kLeftBottom = Qt::LeftEdge | Qt::BottomEdge;

// A small square push button with a bold one-character caption that never
// takes the keyboard focus; with `menu`, pressing it opens a pop-up menu
// whose rows the window adds.
std::function<void(QWidget*)> bevelButton(bool menu)
{
    return [menu](QWidget* control) {
        auto* button = static_cast<QToolButton*>(control);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        if (menu) {
            button->setMenu(new QMenu(button));
            button->setPopupMode(QToolButton::InstantPopup);
            // The caption stays centred: the pop-up marker would push it aside.
            button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        }
    };
}

ui::ControlSpec bevel(const QString& name, const QString& page, QRect geometry, const QString& caption,
                      int tabIndex, bool enabled = true, bool menu = false, const QString& toolTip = QString())
{
    return {.name = name, .kind = ControlKind::BevelButton, .parent = page, .geometry = geometry,
            .text = caption, .enabled = enabled, .tabIndex = tabIndex, .fontPixels = kBevelFontPixels,
            .bold = true, .textColor = Qt::black, .toolTip = toolTip, .setup = bevelButton(menu)};
}

// A list of `columns` columns at 10 pixels with a header and 16-pixel rows,
// whose rows the user may drag into another order.
ui::ControlSpec list(const QString& name, const QString& page, QRect geometry, int columns,
                     const QString& widths, bool multipleSelection, int tabIndex)
{
    return {.name = name, .kind = ControlKind::Custom, .parent = page, .geometry = geometry,
            .anchors = kLeftTopRight, .tabIndex = tabIndex, .fontPixels = kListFontPixels,
            .make = [](QWidget* parent) -> QWidget* { return new ListBox(parent); },
            .setup = [columns, widths, multipleSelection](QWidget* control) {
                auto* box = static_cast<ListBox*>(control);
                box->setColumns(columns);
                box->setColumnWidths(widths);
                box->setDefaultRowHeight(kListRowHeight);
                box->setMultipleSelection(multipleSelection);
                box->setDragReorder(true);
                box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }};
}

ui::ControlSpec label(const QString& name, const QString& page, QRect geometry, const QString& text, int tabIndex,
                      Qt::Alignment alignment, Qt::Edges anchors = kLeftTop)
{
    return {.name = name, .kind = ControlKind::Label, .parent = page, .geometry = geometry, .anchors = anchors,
            .text = text, .tabIndex = tabIndex, .textColor = Qt::black, .alignment = alignment};
}

ui::ControlSpec field(const QString& name, QRect geometry, const QString& text, int tabIndex)
{
    return {.name = name, .kind = ControlKind::TextField, .parent = kRangeAndZonesPage, .geometry = geometry,
            .text = text, .tabIndex = tabIndex};
}

ui::ControlSpec checkBox(const QString& name, const QString& page, QRect geometry, const QString& caption,
                         bool checked, int tabIndex)
{
    return {.name = name, .kind = ControlKind::CheckBox, .parent = page, .geometry = geometry, .text = caption,
            .tabIndex = tabIndex, .checked = checked};
}

// A pointer slider as the layout makes it: disabled, its three published
// doubles at 0 (maximum, minimum, value), then the integer position 0 in
// the range 0 to 100. Its double range comes when a series row is selected.
ui::ControlSpec pointerSlider(const QString& name, QRect geometry, int tabIndex)
{
    return {.name = name, .kind = ControlKind::Custom, .parent = kUnitsPage, .geometry = geometry,
            .enabled = false, .tabIndex = tabIndex,
            .make = [](QWidget* parent) -> QWidget* { return new cDoubleSlider(parent); },
            .setup = [](QWidget* control) {
                auto* slider = static_cast<cDoubleSlider*>(control);
                slider->setDoubleMaximum(0);
                slider->setDoubleMinimum(0);
                slider->setDoubleValue(0);
                slider->setValue(0);
                slider->setRange(0, 100);
            }};
}

}  // namespace

ui::ControlTable controls()
{
    const auto centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        // Units: the series list and its buttons; "+" lies over "-" where
        // the two overlap by one pixel.
        list("unitListbox", kUnitsPage, {28, 385, 650, 116}, kUnitColumns, kUnitColumnWidths, false, 0),
        bevel("RemoveUnitButton", kUnitsPage, {60, 505, 30, 26}, "-", 2, false),
        bevel("AddUnitbutton", kUnitsPage, {31, 505, 30, 26}, "+", 3, true, true),
        // Range and Zones
        bevel("AddZoneButton", kRangeAndZonesPage, {28, 385, 30, 26}, "+", 6),
        bevel("RemoveZoneButton", kRangeAndZonesPage, {28, 410, 30, 26}, "-", 7, false),
        // No widths: the seven columns share the list's width equally.
        list("ZoneListbox", kRangeAndZonesPage, {66, 385, 594, 116}, kZoneColumns, QString(), true, 8),
        label("Label3", kRangeAndZonesPage, {64, 506, 78, 20}, "Scale start:", 9, right, kLeftBottom),
        field("ScaleStartField", {152, 505, 45, 22}, "0", 10),
        label("Label4", kRangeAndZonesPage, {232, 507, 78, 20}, "Scale end:", 11, right, kLeftBottom),
        field("ScaleEndField", {320, 506, 45, 22}, "100", 12),
        label("Label5", kRangeAndZonesPage, {418, 507, 85, 20}, "Tick Interval:", 13, right, kLeftBottom),
        field("TickIntervalField", {513, 506, 45, 22}, "10", 14),
        // Units: the legend box
        checkBox("DrawLegendChecbox", kUnitsPage, {28, 543, 164, 20}, "Draw Legend", true, 4),
        // Range and Zones
        checkBox("DrawRaisedCheckbox", kRangeAndZonesPage, {66, 538, 154, 20}, "Draw Raised", true, 15),
        // Units: the pointer sliders under their captions
        pointerSlider("StartSlider", {151, 528, 125, 23}, 5),
        pointerSlider("EndSlider", {288, 528, 125, 23}, 6),
        pointerSlider("WidthSlider", {425, 528, 125, 23}, 7),
        label("Label6", kUnitsPage, {168, 505, 100, 20}, "Pointer Start", 8, centred),
        label("Label7", kUnitsPage, {306, 505, 100, 20}, "Pointer End", 9, centred),
        label("Label8", kUnitsPage, {441, 505, 100, 20}, "Pointer Width", 10, centred),
        // Range and Zones
        bevel("AddSpecialButton", kRangeAndZonesPage, {28, 475, 30, 26}, "+", 16, true, true,
              "Select from a list of special zones"),
        checkBox("DrawSmoothCheckbox", kRangeAndZonesPage, {252, 538, 154, 20}, "Smooth Gradient", false, 17),
        // Advanced: the bar-graph panel, shown only for the "Vertical Bars"
        // type; it takes no focus itself.
        {.name = "AdvancedBarGraphControls1", .kind = ControlKind::Custom, .parent = kAdvancedPage,
         .geometry = {32, 384, 537, 176}, .visible = false, .tabIndex = 0,
         .make = [](QWidget* parent) -> QWidget* { return new AdvancedBarGraphControls(parent); }},
        // Units: the reset link, over the bottom edge of the width slider
        {.name = "ResetPointerLInkLabel", .kind = ControlKind::Label, .parent = kUnitsPage,
         .geometry = {464, 545, 112, 20}, .text = "reset pointer settings", .enabled = false, .tabIndex = 11,
         .fontPixels = kLinkFontPixels, .underline = true, .textColor = QColor(0x00, 0x00, 0xFF),
         .alignment = centred, .setup = [](QWidget* control) {
             // Greyed while no series is selected, as a disabled link should be.
             QPalette palette = control->palette();
             palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
             control->setPalette(palette);
         }},
    };
}

}  // namespace GaugeSetupPages
