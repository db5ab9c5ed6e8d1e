// The three tab pages of the gauge editor: controls 7 to 30 of the creation
// order, each row wiring its control's events to the window's handlers.
// Positions are window coordinates at the design size; the builder makes
// them relative to the page.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "ui/common/ControlTable.h"
#include "ui/common/ListBox.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace {

const QString kUnitsPage = QStringLiteral("TabPanel1#0");
const QString kRangePage = QStringLiteral("TabPanel1#1");
const QString kAdvancedPage = QStringLiteral("TabPanel1#2");

// The reset link: a label that reports its mouse press and release.
class LinkLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<bool(qint64 x, qint64 y)> mouseDown;
    std::function<void(qint64 x, qint64 y)> mouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_accepted = mouseDown && mouseDown(event->position().x(), event->position().y());
        event->setAccepted(m_accepted);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_accepted && mouseUp)
            mouseUp(event->position().x(), event->position().y());
        m_accepted = false;
    }

private:
    bool m_accepted = false;
};

cDoubleSlider* makeSlider(QWidget* parent)
{
    auto* slider = new cDoubleSlider(parent);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(20);
    slider->setTracking(true);
    return slider;
}

}  // namespace

ui::ControlTable GaugeSetupWindow::PageControls()
{
    using ui::ControlKind;
    const Qt::Edges leftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
    const auto listBox = [](QWidget* parent) -> QWidget* { return new ListBox(parent); };
    const auto slider = [](QWidget* parent) -> QWidget* { return makeSlider(parent); };
    const auto checkBox = [this](void (GaugeSetupWindow::*handler)()) {
        return [this, handler](QWidget* control) {
            connect(static_cast<QCheckBox*>(control), &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
        };
    };
    const auto textField = [this](void (GaugeSetupWindow::*handler)()) {
        return [this, handler](QWidget* control) {
            connect(static_cast<QLineEdit*>(control), &QLineEdit::textChanged, this,
                    [this, handler] { (this->*handler)(); });
        };
    };
    const auto button = [this](void (GaugeSetupWindow::*handler)()) {
        return [this, handler](QWidget* control) {
            connect(static_cast<QToolButton*>(control), &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        };
    };
    const auto sliderChange = [this](void (GaugeSetupWindow::*handler)()) {
        return [this, handler](QWidget* control) {
            connect(static_cast<cDoubleSlider*>(control), &QSlider::valueChanged, this,
                    [this, handler] { (this->*handler)(); });
        };
    };
    return {
        {.name = "unitListbox", .kind = ControlKind::Custom, .parent = kUnitsPage, .geometry = {28, 385, 650, 116},
         .anchors = leftTopRight, .tabIndex = 0, .make = listBox,
         .setup = [this](QWidget* control) {
             auto* list = static_cast<ListBox*>(control);
             list->hooks.selectionChange = [this] { unitListbox_Change(); };
             unitListbox_Open();
         }},
        {.name = "RemoveUnitButton", .kind = ControlKind::BevelButton, .parent = kUnitsPage,
         .geometry = {60, 505, 30, 26}, .text = "-", .enabled = false, .tabIndex = 2,
         .setup = button(&GaugeSetupWindow::RemoveUnitButton_Action)},
        {.name = "AddUnitbutton", .kind = ControlKind::BevelButton, .parent = kUnitsPage,
         .geometry = {31, 505, 30, 26}, .text = "+", .tabIndex = 3},
        {.name = "AddZoneButton", .kind = ControlKind::BevelButton, .parent = kRangePage,
         .geometry = {28, 385, 30, 26}, .text = "+", .tabIndex = 6,
         .setup = button(&GaugeSetupWindow::AddZoneButton_Action)},
        {.name = "RemoveZoneButton", .kind = ControlKind::BevelButton, .parent = kRangePage,
         .geometry = {28, 410, 30, 26}, .text = "-", .enabled = false, .tabIndex = 7,
         .setup = button(&GaugeSetupWindow::RemoveZoneButton_Action)},
        {.name = "ZoneListbox", .kind = ControlKind::Custom, .parent = kRangePage, .geometry = {66, 385, 594, 116},
         .anchors = leftTopRight, .tabIndex = 8, .make = listBox,
         .setup = [this](QWidget*) { ZoneListbox_Open(); }},
        {.name = "Label3", .kind = ControlKind::Label, .parent = kRangePage, .geometry = {64, 506, 78, 20},
         .text = "Scale start:", .tabIndex = 9},
        {.name = "ScaleStartField", .kind = ControlKind::TextField, .parent = kRangePage,
         .geometry = {152, 505, 45, 22}, .text = "0", .tabIndex = 10,
         .setup = textField(&GaugeSetupWindow::ScaleStartField_TextChange)},
        {.name = "Label4", .kind = ControlKind::Label, .parent = kRangePage, .geometry = {232, 507, 78, 20},
         .text = "Scale end:", .tabIndex = 11},
        {.name = "ScaleEndField", .kind = ControlKind::TextField, .parent = kRangePage,
         .geometry = {320, 506, 45, 22}, .text = "100", .tabIndex = 12,
         .setup = textField(&GaugeSetupWindow::ScaleEndField_TextChange)},
        {.name = "Label5", .kind = ControlKind::Label, .parent = kRangePage, .geometry = {418, 507, 85, 20},
         .text = "Tick Interval:", .tabIndex = 13},
        {.name = "TickIntervalField", .kind = ControlKind::TextField, .parent = kRangePage,
         .geometry = {513, 506, 45, 22}, .text = "10", .tabIndex = 14,
         .setup = textField(&GaugeSetupWindow::TickIntervalField_TextChange)},
        {.name = "DrawLegendChecbox", .kind = ControlKind::CheckBox, .parent = kUnitsPage,
         .geometry = {28, 543, 164, 20}, .text = "Draw Legend", .tabIndex = 4, .checked = true,
         .setup = checkBox(&GaugeSetupWindow::DrawLegendChecbox_Action)},
        {.name = "DrawRaisedCheckbox", .kind = ControlKind::CheckBox, .parent = kRangePage,
         .geometry = {66, 538, 154, 20}, .text = "Draw Raised", .tabIndex = 15, .checked = true,
         .setup = checkBox(&GaugeSetupWindow::DrawRaisedCheckbox_Action)},
        {.name = "StartSlider", .kind = ControlKind::Custom, .parent = kUnitsPage, .geometry = {151, 528, 125, 23},
         .enabled = false, .tabIndex = 5, .make = slider, .setup = sliderChange(&GaugeSetupWindow::StartSlider_ValueChanged)},
        {.name = "EndSlider", .kind = ControlKind::Custom, .parent = kUnitsPage, .geometry = {288, 528, 125, 23},
         .enabled = false, .tabIndex = 6, .make = slider, .setup = sliderChange(&GaugeSetupWindow::EndSlider_ValueChanged)},
        {.name = "WidthSlider", .kind = ControlKind::Custom, .parent = kUnitsPage, .geometry = {425, 528, 125, 23},
         .enabled = false, .tabIndex = 7, .make = slider, .setup = sliderChange(&GaugeSetupWindow::WidthSlider_ValueChanged)},
        {.name = "Label6", .kind = ControlKind::Label, .parent = kUnitsPage, .geometry = {168, 505, 100, 20},
         .text = "Pointer Start", .tabIndex = 8, .alignment = Qt::AlignCenter},
        {.name = "Label7", .kind = ControlKind::Label, .parent = kUnitsPage, .geometry = {306, 505, 100, 20},
         .text = "Pointer End", .tabIndex = 9, .alignment = Qt::AlignCenter},
        {.name = "Label8", .kind = ControlKind::Label, .parent = kUnitsPage, .geometry = {441, 505, 100, 20},
         .text = "Pointer Width", .tabIndex = 10, .alignment = Qt::AlignCenter},
        {.name = "AddSpecialButton", .kind = ControlKind::BevelButton, .parent = kRangePage,
         .geometry = {28, 475, 30, 26}, .text = "+", .tabIndex = 16, .toolTip = "Select from a list of special zones"},
        {.name = "DrawSmoothCheckbox", .kind = ControlKind::CheckBox, .parent = kRangePage,
         .geometry = {252, 538, 154, 20}, .text = "Smooth Gradient", .tabIndex = 17,
         .setup = checkBox(&GaugeSetupWindow::DrawSmoothCheckbox_Action)},
        {.name = "AdvancedBarGraphControls1", .kind = ControlKind::Custom, .parent = kAdvancedPage,
         .geometry = {32, 384, 537, 176}, .visible = false, .tabIndex = 0,
         .make = [](QWidget* parent) -> QWidget* { return new AdvancedBarGraphControls(parent); },
         .setup = [this](QWidget* control) {
             auto* bar = static_cast<AdvancedBarGraphControls*>(control);
             connect(bar, &AdvancedBarGraphControls::HeightChange, this,
                     [this](qint64 value) { AdvancedBarGraphControls1_HeightChange(value); });
             connect(bar, &AdvancedBarGraphControls::BarWidthChanged, this,
                     [this](qint64 value) { AdvancedBarGraphControls1_BarWidthChanged(value); });
             connect(bar, &AdvancedBarGraphControls::BarGapChanged, this,
                     [this](qint64 value) { AdvancedBarGraphControls1_BarGapChanged(value); });
             connect(bar, &AdvancedBarGraphControls::FlagsChanged, this,
                     [this](bool draw, bool rotate, const QString& suffix) {
                         AdvancedBarGraphControls1_FlagsChanged(draw, rotate, suffix);
                     });
         }},
        {.name = "ResetPointerLInkLabel", .kind = ControlKind::Custom, .parent = kUnitsPage,
         .geometry = {464, 545, 112, 20}, .enabled = false, .tabIndex = 11, .fontPixels = 9, .underline = true,
         .textColor = QColor(0x00, 0x00, 0xFF),
         .make = [this](QWidget* parent) -> QWidget* {
             auto* link = new LinkLabel(QStringLiteral("reset pointer settings"), parent);
             link->setAlignment(Qt::AlignCenter);
             link->mouseDown = [this](qint64 x, qint64 y) { return ResetPointerLInkLabel_MouseDown(x, y); };
             link->mouseUp = [this](qint64 x, qint64 y) { ResetPointerLInkLabel_MouseUp(x, y); };
             return link;
         }},
    };
}
