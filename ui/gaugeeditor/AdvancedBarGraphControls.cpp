#include "ui/gaugeeditor/AdvancedBarGraphControls.h"

#include "ui/common/ControlTable.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

namespace {

// The text box's number, truncated toward zero; 0 for no number.
qint64 boxNumber(const QLineEdit* box)
{
    bool ok = false;
    const double value = box->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

}  // namespace

AdvancedBarGraphControls::AdvancedBarGraphControls(QWidget* parent) : QWidget(parent)
{
    resize(kWidth, kHeight);
    using ui::ControlKind;
    ui::BuildControls(this, {
        {.name = "GroupBox1", .kind = ControlKind::GroupBox, .geometry = {0, 0, kWidth, kHeight}},
        {.name = "Label1", .kind = ControlKind::Label, .parent = "GroupBox1", .geometry = {10, 20, 80, 20},
         .text = "Height:"},
        {.name = "HeightBox", .kind = ControlKind::TextField, .parent = "GroupBox1", .geometry = {95, 20, 50, 22},
         .text = "250"},
        {.name = "HeightSlider", .kind = ControlKind::Slider, .parent = "GroupBox1", .geometry = {155, 20, 200, 23},
         .value = 250, .minimum = 50, .maximum = 400},
        {.name = "Label2", .kind = ControlKind::Label, .parent = "GroupBox1", .geometry = {10, 50, 80, 20},
         .text = "Bar Width:"},
        {.name = "BarWidthBox", .kind = ControlKind::TextField, .parent = "GroupBox1", .geometry = {95, 50, 50, 22},
         .text = "30"},
        {.name = "BarWidthSlider", .kind = ControlKind::Slider, .parent = "GroupBox1", .geometry = {155, 50, 200, 23},
         .value = 30, .minimum = 2, .maximum = 100},
        {.name = "Label3", .kind = ControlKind::Label, .parent = "GroupBox1", .geometry = {10, 80, 80, 20},
         .text = "Bar Gap:"},
        {.name = "BarGapBox", .kind = ControlKind::TextField, .parent = "GroupBox1", .geometry = {95, 80, 50, 22},
         .text = "20"},
        {.name = "BarGapSlider", .kind = ControlKind::Slider, .parent = "GroupBox1", .geometry = {155, 80, 200, 23},
         .value = 20, .minimum = 0, .maximum = 100},
        {.name = "DrawValuesCheckbox", .kind = ControlKind::CheckBox, .parent = "GroupBox1",
         .geometry = {10, 112, 200, 20}, .text = "Draw Values Above Bar"},
        {.name = "RotateValueCheckbox", .kind = ControlKind::CheckBox, .parent = "GroupBox1",
         .geometry = {220, 112, 150, 20}, .text = "Rotate Values"},
        {.name = "Label4", .kind = ControlKind::Label, .parent = "GroupBox1", .geometry = {10, 140, 60, 20},
         .text = "Suffix:"},
        {.name = "SuffixText", .kind = ControlKind::TextField, .parent = "GroupBox1", .geometry = {75, 140, 100, 22}},
    });

    // A slider and its box follow each other; the event is raised once.
    const auto pair = [this](QSlider* slider, QLineEdit* box, std::function<void(qint64)> AdvancedBarGraphControls::*event) {
        connect(slider, &QSlider::valueChanged, this, [this, slider, box, event](int value) {
            if (SettingUp)
                return;
            SettingUp = true;
            box->setText(QString::number(value));
            SettingUp = false;
            if (this->*event)
                (this->*event)(value);
            (void)slider;
        });
        connect(box, &QLineEdit::textChanged, this, [this, slider, box, event] {
            if (SettingUp)
                return;
            const qint64 value = boxNumber(box);
            SettingUp = true;
            slider->setValue(int(std::clamp<qint64>(value, slider->minimum(), slider->maximum())));
            SettingUp = false;
            if (this->*event)
                (this->*event)(value);
        });
    };
    pair(HeightSlider(), HeightBox(), &AdvancedBarGraphControls::HeightChange);
    pair(BarWidthSlider(), BarWidthBox(), &AdvancedBarGraphControls::BarWidthChanged);
    pair(BarGapSlider(), BarGapBox(), &AdvancedBarGraphControls::BarGapChanged);
    const auto flags = [this] {
        if (!SettingUp)
            sendFlags();
    };
    connect(DrawValuesCheckbox(), &QCheckBox::clicked, this, flags);
    connect(RotateValueCheckbox(), &QCheckBox::clicked, this, flags);
    connect(SuffixText(), &QLineEdit::textChanged, this, flags);
}

void AdvancedBarGraphControls::setup(const CXML& settings)
{
    SettingUp = true;
    const qint64 height = settings.GetIntegerValue(QStringLiteral("graphHeight"), 250);
    HeightBox()->setText(QString::number(height));
    HeightSlider()->setValue(int(height));
    const qint64 width = settings.GetIntegerValue(QStringLiteral("BarWidth"), 30);
    BarWidthBox()->setText(QString::number(width));
    BarWidthSlider()->setValue(int(width));
    const qint64 gap = qint64(std::trunc(settings.GetDoubleValue(QStringLiteral("barGap"), 0.2) * 100));
    BarGapBox()->setText(QString::number(gap));
    BarGapSlider()->setValue(int(gap));
    DrawValuesCheckbox()->setChecked(settings.getBooleanValue(QStringLiteral("drawValue"), false));
    RotateValueCheckbox()->setChecked(settings.getBooleanValue(QStringLiteral("RotateValue"), false));
    SuffixText()->setText(settings.GetStringValue(QStringLiteral("valueSuffix"), QString()));
    SettingUp = false;
}

void AdvancedBarGraphControls::sendFlags()
{
    if (FlagsChanged)
        FlagsChanged(DrawValuesCheckbox()->isChecked(), RotateValueCheckbox()->isChecked(), SuffixText()->text());
}

QLineEdit* AdvancedBarGraphControls::HeightBox() const { return ui::Control<QLineEdit>(this, QStringLiteral("HeightBox")); }
QSlider* AdvancedBarGraphControls::HeightSlider() const { return ui::Control<QSlider>(this, QStringLiteral("HeightSlider")); }
QLineEdit* AdvancedBarGraphControls::BarWidthBox() const { return ui::Control<QLineEdit>(this, QStringLiteral("BarWidthBox")); }
QSlider* AdvancedBarGraphControls::BarWidthSlider() const { return ui::Control<QSlider>(this, QStringLiteral("BarWidthSlider")); }
QLineEdit* AdvancedBarGraphControls::BarGapBox() const { return ui::Control<QLineEdit>(this, QStringLiteral("BarGapBox")); }
QSlider* AdvancedBarGraphControls::BarGapSlider() const { return ui::Control<QSlider>(this, QStringLiteral("BarGapSlider")); }
QCheckBox* AdvancedBarGraphControls::DrawValuesCheckbox() const { return ui::Control<QCheckBox>(this, QStringLiteral("DrawValuesCheckbox")); }
QCheckBox* AdvancedBarGraphControls::RotateValueCheckbox() const { return ui::Control<QCheckBox>(this, QStringLiteral("RotateValueCheckbox")); }
QLineEdit* AdvancedBarGraphControls::SuffixText() const { return ui::Control<QLineEdit>(this, QStringLiteral("SuffixText")); }
