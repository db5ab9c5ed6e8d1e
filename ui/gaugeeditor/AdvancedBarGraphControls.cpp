/*
 * Builds a settings panel in which three numbers are each edited by a text box and a slider that
 * follow one another, while two check boxes and a suffix field are reported together. setup fills
 * the controls from a document; later changes leave only as signals, and the document is not
 * written here. The handlers share m_settingUp: it is raised while code sets a control, so the
 * handlers this triggers return at once and one user action gives one report. The number pairs go
 * through sliderMoved and boxTyped, the rest through sendFlags.
 */
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"

#include "core/CXML.h"
#include "platform/NumberFormat.h"
#include "platform/Saturate.h"
#include "ui/common/ControlTable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QSlider>

#include <cmath>

using ui::Control;
using ui::ControlKind;

namespace {

// The panel's controls use the system font at 10 pixels; the group box keeps
// the system size.
constexpr int kPanelFontPixels = 10;
// The three notes under the sliders.
const QColor kNoteGrey(0x4C, 0x4C, 0x4C);

// Sliders and their notes are tied to both sides of the panel, the suffix field and its label only
// to the right. Rows that name no anchors keep the table's default.
constexpr Qt::Edges kLeftTop = Qt::LeftEdge | Qt::TopEdge;
constexpr Qt::Edges kLeftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kTopRight = Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kAllEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;

// A slider of the panel: horizontal, no tick marks, reporting every value
// while the thumb is dragged.
std::function<void(QWidget*)> sliderSteps()
{
    // The cast is unchecked, so this setup belongs on Slider rows only. The page step is the same
    // for all three ranges: one page up takes a gap of 20 to 40.
    return [](QWidget* control) {
        auto* slider = static_cast<QSlider*>(control);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setTracking(true);
        slider->setSingleStep(1);
        slider->setPageStep(20);
    };
}

// A grey note lies over the lower edge of its slider: it lets the clicks
// through to the slider and keeps its text at its own bottom edge, below
// the slider's thumb.
std::function<void(QWidget*)> noteOverSlider()
{
    // The height note covers y 28 to 48 and its slider 15 to 38, so they share ten pixels. Without
    // this attribute a click there would land on the note and not move the thumb.
    return [](QWidget* control) { control->setAttribute(Qt::WA_TransparentForMouseEvents); };
}

// The text fields take Tab as a move to the next control, as every
// QLineEdit does, and accept any text.
ui::ControlTable panelControls()
{
    const auto note = Qt::AlignHCenter | Qt::AlignBottom;
    // Each row's name is the key by which the accessors at the end of the file find the control,
    // so a renamed row needs the same change there. Box text and slider value agree within each
    // pair (250, 30 and 20), which keeps the panel consistent before setup has run.
    return {
        {.name = "GroupBox1",
         .kind = ControlKind::GroupBox,
         .geometry = {0, 0, 578, 170},
         .anchors = kAllEdges,
         .tabIndex = 0},
        {.name = "Label1",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {20, 15, 95, 20},
         .text = "Height:",
         .tabIndex = 0,
         .fontPixels = kPanelFontPixels},
        {.name = "HeightSlider",
         .kind = ControlKind::Slider,
         .parent = "GroupBox1",
         .geometry = {211, 15, 347, 23},
         .anchors = kLeftTopRight,
         .tabIndex = 1,
         .fontPixels = kPanelFontPixels,
         .value = 250,
         .minimum = 50,
         .maximum = 400,
         .setup = sliderSteps()},
        {.name = "HeightBox",
         .kind = ControlKind::TextField,
         .parent = "GroupBox1",
         .geometry = {119, 14, 80, 22},
         .text = "250",
         .tabIndex = 2,
         .fontPixels = kPanelFontPixels},
        {.name = "Label2",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {211, 28, 347, 20},
         .anchors = kLeftTopRight,
         .text = "(Default height is 250)",
         .tabIndex = 3,
         .fontPixels = kPanelFontPixels,
         .textColor = kNoteGrey,
         .alignment = note,
         .setup = noteOverSlider()},
        {.name = "BarWidthBox",
         .kind = ControlKind::TextField,
         .parent = "GroupBox1",
         .geometry = {119, 49, 80, 22},
         .text = "30",
         .tabIndex = 4,
         .fontPixels = kPanelFontPixels},
        {.name = "BarWidthSlider",
         .kind = ControlKind::Slider,
         .parent = "GroupBox1",
         .geometry = {211, 50, 347, 23},
         .anchors = kLeftTopRight,
         .tabIndex = 5,
         .fontPixels = kPanelFontPixels,
         .value = 30,
         .minimum = 2,
         .maximum = 100,
         .setup = sliderSteps()},
        {.name = "Label3",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {20, 50, 95, 20},
         .text = "Bar Width:",
         .tabIndex = 6,
         .fontPixels = kPanelFontPixels},
        {.name = "Label4",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {211, 65, 347, 20},
         .anchors = kLeftTopRight,
         .text = "(Default bar width is 30)",
         .tabIndex = 7,
         .fontPixels = kPanelFontPixels,
         .textColor = kNoteGrey,
         .alignment = note,
         .setup = noteOverSlider()},
        {.name = "BarGapBox",
         .kind = ControlKind::TextField,
         .parent = "GroupBox1",
         .geometry = {119, 83, 80, 22},
         .text = "20",
         .tabIndex = 8,
         .fontPixels = kPanelFontPixels},
        {.name = "BarGapSlider",
         .kind = ControlKind::Slider,
         .parent = "GroupBox1",
         .geometry = {211, 84, 347, 23},
         .anchors = kLeftTopRight,
         .tabIndex = 9,
         .fontPixels = kPanelFontPixels,
         .value = 20,
         .minimum = 0,
         .maximum = 100,
         .setup = sliderSteps()},
        {.name = "Label5",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {20, 84, 95, 20},
         .text = "Bar Gap:",
         .tabIndex = 10,
         .fontPixels = kPanelFontPixels},
        {.name = "Label6",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {211, 105, 347, 20},
         .anchors = kLeftTopRight,
         .text = "(percent of bar width that is gap. 0-100 default is 20)",
         .tabIndex = 11,
         .fontPixels = kPanelFontPixels,
         .textColor = kNoteGrey,
         .alignment = note,
         .setup = noteOverSlider()},
        {.name = "DrawValuesCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox1",
         .geometry = {119, 137, 155, 20},
         .text = "Draw Values Above Bar",
         .tabIndex = 12,
         .fontPixels = kPanelFontPixels},
        {.name = "RotateValueCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox1",
         .geometry = {286, 137, 99, 20},
         .text = "Rotate Values",
         .tabIndex = 13,
         .fontPixels = kPanelFontPixels},
        {.name = "SuffixText",
         .kind = ControlKind::TextField,
         .parent = "GroupBox1",
         .geometry = {509, 138, 49, 22},
         .anchors = kTopRight,
         .tabIndex = 14,
         .fontPixels = kPanelFontPixels},
        {.name = "Label7",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {460, 138, 37, 20},
         .anchors = kTopRight,
         .text = "Suffix:",
         .tabIndex = 15,
         .fontPixels = kPanelFontPixels,
         .alignment = Qt::AlignRight | Qt::AlignVCenter},
    };
}

// A number typed into a box: the framework's lenient reading, cut toward
// zero (260.9 gives 260, -0.5 gives 0; no number gives 0).
qint64 typedNumber(const QLineEdit* box)
{
    return Saturate::truncate<qint64>(Val(box->text()));
}

}  // namespace

AdvancedBarGraphControls::AdvancedBarGraphControls(QWidget* parent) : QWidget(parent)
{
    // The window behind shows through; the panel itself never takes focus.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // The window that embeds the panel has controls of the same names
    // ("Label3", ...): its look-ups must not find the panel's.
    ui::KeepControlNamesInside(this);
    // The rows' places are drawn up for the design size, so the panel has that size before they
    // are built.
    resize(kDesignWidth, kDesignHeight);
    ui::BuildControls(this, panelControls());

    // Each handler is connected after its control has its design values, so
    // building the panel raises none of its signals.
    connect(HeightSlider(), &QSlider::valueChanged, this, [this] { HeightSlider_ValueChanged(); });
    // Box and slider are connected both ways, and textChanged is raised by setText as well as by
    // typing. Each would therefore answer the other's change; the m_settingUp test in sliderMoved
    // and boxTyped stops that echo.
    connect(HeightBox(), &QLineEdit::textChanged, this, [this] { HeightBox_TextChange(); });
    connect(BarWidthBox(), &QLineEdit::textChanged, this, [this] { BarWidthBox_TextChange(); });
    connect(BarWidthSlider(), &QSlider::valueChanged, this, [this] { BarWidthSlider_ValueChanged(); });
    connect(BarGapBox(), &QLineEdit::textChanged, this, [this] { BarGapBox_TextChange(); });
    connect(BarGapSlider(), &QSlider::valueChanged, this, [this] { BarGapSlider_ValueChanged(); });
    // toggled is also raised by setChecked, so setup relies on the guard here too.
    connect(DrawValuesCheckbox(), &QCheckBox::toggled, this, [this] { DrawValuesCheckbox_Action(); });
    connect(RotateValueCheckbox(), &QCheckBox::toggled, this, [this] { RotateValueCheckbox_Action(); });
    connect(SuffixText(), &QLineEdit::textChanged, this, [this] { SuffixText_TextChange(); });
}

// The document keeps the gap as a fraction, the panel shows whole percent. Rounding comes before
// the cut because 0.29 * 100 is slightly below 29 in floating point and would otherwise become 28.
// Halves go away from zero: 0.125 gives 13.
qint64 AdvancedBarGraphControls::gapPercent(double fraction)
{
    return Saturate::truncate<qint64>(std::round(fraction * 100.0));
}

// Sets every control on each call, so no value stays behind from an earlier document.
void AdvancedBarGraphControls::setup(const CXML& document)
{
    // Held to the end of the function. Without it, loading would be reported as a user's edit, and
    // a slider stopped at its end would rewrite its box: a stored height of 600 shows 600 in the
    // box while the slider stands at 400, and both must stay so.
    ui::SettingUpGuard guard(m_settingUp);
    // Each text box before its slider; the values go to the controls as they
    // are (a slider holds an out-of-range value at its nearer end).
    const qint64 height = document.GetIntegerValue(QStringLiteral("graphHeight"), kDefaultHeight);
    HeightBox()->setText(QString::number(height));
    // A plain cast from 64 bits to int could wrap to an unrelated number; the value is narrowed
    // first, and the slider then holds it between 50 and 400.
    HeightSlider()->setValue(Saturate::truncate<int>(double(height)));

    const qint64 width = document.GetIntegerValue(QStringLiteral("BarWidth"), kDefaultBarWidth);
    BarWidthBox()->setText(QString::number(width));
    BarWidthSlider()->setValue(Saturate::truncate<int>(double(width)));

    // A stored 0.35 becomes 35 here, and box and slider both work from that whole number.
    const qint64 gap = gapPercent(document.GetDoubleValue(QStringLiteral("barGap"), kDefaultBarGap));
    BarGapBox()->setText(QString::number(gap));
    BarGapSlider()->setValue(Saturate::truncate<int>(double(gap)));

    DrawValuesCheckbox()->setChecked(document.getBooleanValue(QStringLiteral("drawValue"), false));
    RotateValueCheckbox()->setChecked(document.getBooleanValue(QStringLiteral("RotateValue"), false));
    SuffixText()->setText(document.GetStringValue(QStringLiteral("valueSuffix")));
}

// Tells whether anything is connected to a signal, so the callers can skip reading the controls
// and emitting when nobody listens. isSignalConnected is a protected member of QObject, which is
// why the test is made inside the class.
template <class Signal>
bool AdvancedBarGraphControls::handled(Signal signal) const
{
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

// The common path of the three sliders; the signal comes as a member pointer. Dragging the height
// to 300 writes "300" into the box, whose handler returns because the guard is up, and then
// HeightChange(300) is sent once. The guard lasts through the emit, so a receiver that sets one of
// these controls directly in its slot causes no further report.
void AdvancedBarGraphControls::sliderMoved(QSlider* slider, QLineEdit* box, PairSignal signal)
{
    if (m_settingUp)
        return;
    // Raised through the signal as well: the box's own handler must not
    // report the change a second time.
    ui::SettingUpGuard guard(m_settingUp);
    // Replaces whatever was typed: with 600 in the box and the slider at 400, moving the thumb to
    // 390 leaves 390 in both.
    box->setText(QString::number(slider->value()));
    if (handled(signal))
        emit(this->*signal)(slider->value());
}

// The common path of the three boxes, run at each change of the text: typing 120 into an empty box
// reports 1, 12 and then 120. Typing 600 as the height puts the slider at 400 but reports 600. An
// empty box or one without a number reads as 0, which is reported as 0 while the height slider
// goes to 50.
void AdvancedBarGraphControls::boxTyped(QLineEdit* box, QSlider* slider, PairSignal signal)
{
    if (m_settingUp)
        return;
    {
        // Keeps the slider's handler from writing its limited value back into the box under the
        // user's typing. The block ends the guard before the emit, so here, unlike in sliderMoved,
        // a receiver that changes a control of the panel does set off its handler.
        ui::SettingUpGuard guard(m_settingUp);
        slider->setValue(Saturate::truncate<int>(double(typedNumber(box))));
    }
    // The number typed, not the slider's value: a number beyond the slider's
    // range is reported as typed. The box keeps its text.
    if (handled(signal))
        emit(this->*signal)(typedNumber(box));
}

// The six handlers of the number pairs differ only in the controls and the signal they pass. Both
// handlers of a pair must name the same signal, or the receiver would see just one way of editing.
void AdvancedBarGraphControls::HeightSlider_ValueChanged()
{
    sliderMoved(HeightSlider(), HeightBox(), &AdvancedBarGraphControls::HeightChange);
}

void AdvancedBarGraphControls::HeightBox_TextChange()
{
    boxTyped(HeightBox(), HeightSlider(), &AdvancedBarGraphControls::HeightChange);
}

void AdvancedBarGraphControls::BarWidthBox_TextChange()
{
    boxTyped(BarWidthBox(), BarWidthSlider(), &AdvancedBarGraphControls::BarWidthChanged);
}

void AdvancedBarGraphControls::BarWidthSlider_ValueChanged()
{
    sliderMoved(BarWidthSlider(), BarWidthBox(), &AdvancedBarGraphControls::BarWidthChanged);
}

// The number sent is percent, as shown in the box: 20 stands for 0.2 in the document, so a
// receiver that stores it has to divide by 100.
void AdvancedBarGraphControls::BarGapBox_TextChange()
{
    boxTyped(BarGapBox(), BarGapSlider(), &AdvancedBarGraphControls::BarGapChanged);
}

void AdvancedBarGraphControls::BarGapSlider_ValueChanged()
{
    sliderMoved(BarGapSlider(), BarGapBox(), &AdvancedBarGraphControls::BarGapChanged);
}

// The box already has its new state when toggled arrives, so sendFlags can read it from the
// control.
void AdvancedBarGraphControls::DrawValuesCheckbox_Action()
{
    if (!m_settingUp)
        sendFlags();
}

void AdvancedBarGraphControls::RotateValueCheckbox_Action()
{
    if (!m_settingUp)
        sendFlags();
}

void AdvancedBarGraphControls::SuffixText_TextChange()
{
    // Runs at each keystroke, so a suffix of three typed letters is sent three times, growing by
    // one letter.
    if (!m_settingUp)
        sendFlags();
}

// Sends the complete state, so a receiver needs no memory of earlier reports. Ticking the rotate
// box while values are not drawn and the suffix is "F" sends false, true and "F".
void AdvancedBarGraphControls::sendFlags()
{
    if (!handled(&AdvancedBarGraphControls::FlagsChanged))
        return;
    // All three together, whichever changed; the suffix as typed.
    emit FlagsChanged(DrawValuesCheckbox()->isChecked(), RotateValueCheckbox()->isChecked(), SuffixText()->text());
}

// This and the accessors below look the control up by name at each call and store no pointer. They
// work only once BuildControls has run, and both the name and the widget type must match the
// control's row in panelControls.
QGroupBox* AdvancedBarGraphControls::GroupBox1() const
{
    return Control<QGroupBox>(this, "GroupBox1");
}
QLabel* AdvancedBarGraphControls::Label1() const
{
    return Control<QLabel>(this, "Label1");
}
QSlider* AdvancedBarGraphControls::HeightSlider() const
{
    return Control<QSlider>(this, "HeightSlider");
}
QLineEdit* AdvancedBarGraphControls::HeightBox() const
{
    return Control<QLineEdit>(this, "HeightBox");
}
QLabel* AdvancedBarGraphControls::Label2() const
{
    return Control<QLabel>(this, "Label2");
}
QLineEdit* AdvancedBarGraphControls::BarWidthBox() const
{
    return Control<QLineEdit>(this, "BarWidthBox");
}
QSlider* AdvancedBarGraphControls::BarWidthSlider() const
{
    return Control<QSlider>(this, "BarWidthSlider");
}
QLabel* AdvancedBarGraphControls::Label3() const
{
    return Control<QLabel>(this, "Label3");
}
QLabel* AdvancedBarGraphControls::Label4() const
{
    return Control<QLabel>(this, "Label4");
}
QLineEdit* AdvancedBarGraphControls::BarGapBox() const
{
    return Control<QLineEdit>(this, "BarGapBox");
}
QSlider* AdvancedBarGraphControls::BarGapSlider() const
{
    return Control<QSlider>(this, "BarGapSlider");
}
QLabel* AdvancedBarGraphControls::Label5() const
{
    return Control<QLabel>(this, "Label5");
}
QLabel* AdvancedBarGraphControls::Label6() const
{
    return Control<QLabel>(this, "Label6");
}
QCheckBox* AdvancedBarGraphControls::DrawValuesCheckbox() const
{
    return Control<QCheckBox>(this, "DrawValuesCheckbox");
}
QCheckBox* AdvancedBarGraphControls::RotateValueCheckbox() const
{
    return Control<QCheckBox>(this, "RotateValueCheckbox");
}
// Unlike the three number boxes, this field is never read as a number: a typed "05" is sent as
// those two characters.
QLineEdit* AdvancedBarGraphControls::SuffixText() const
{
    return Control<QLineEdit>(this, "SuffixText");
}
QLabel* AdvancedBarGraphControls::Label7() const
{
    return Control<QLabel>(this, "Label7");
}
