#pragma once
// The bar-graph panel of the gauge editor's "Advanced" tab: the height of the
// graph, the bar width and the bar gap, each a slider mirrored by a text box,
// and the value labels ("Draw Values Above Bar", "Rotate Values" and a
// suffix).
//
// setup() fills the panel from a gauge's settings document, which it only
// reads. From then on every change the user makes is reported through one of
// the four signals; the window that embeds the panel stores the values. The
// panel keeps no copy of the settings and no reference to the document.
//
// Built from one control table at its design size (578 x 170); an embedding
// window may give it another size, and the controls follow their anchors.

#include "ui/common/SettingUpGuard.h"

#include <QString>
#include <QWidget>

class CXML;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;

class AdvancedBarGraphControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 578;
    static constexpr int kDesignHeight = 170;

    // What setup shows for a key the document does not hold.
    static constexpr qint64 kDefaultHeight = 250;
    static constexpr qint64 kDefaultBarWidth = 30;
    static constexpr double kDefaultBarGap = 0.2;

    explicit AdvancedBarGraphControls(QWidget* parent = nullptr);

    // Fills every control from the gauge's "GRAPH" document: "graphHeight",
    // "BarWidth", "barGap" (a fraction of the bar width, shown in whole
    // percent), "drawValue", "RotateValue" and "valueSuffix". Raises none of
    // the signals; the document is not changed.
    void setup(const CXML& document);

    // The whole-percent form of a stored bar gap fraction: the nearest whole
    // percent, so that a fraction such as 0.29, whose product with 100 falls
    // just below 29 in double arithmetic, shows as 29 and not 28.
    static qint64 gapPercent(double fraction);

    // Raised while setup fills the controls and while a pair's handler writes
    // its partner; every change handler does nothing then.
    bool SettingUp() const { return m_settingUp.raised(); }

    // Control accessors (throw ui::MissingControl when the table and the
    // code disagree).
    QGroupBox* GroupBox1() const;
    QLabel* Label1() const;
    QSlider* HeightSlider() const;
    QLineEdit* HeightBox() const;
    QLabel* Label2() const;
    QLineEdit* BarWidthBox() const;
    QSlider* BarWidthSlider() const;
    QLabel* Label3() const;
    QLabel* Label4() const;
    QLineEdit* BarGapBox() const;
    QSlider* BarGapSlider() const;
    QLabel* Label5() const;
    QLabel* Label6() const;
    QCheckBox* DrawValuesCheckbox() const;
    QCheckBox* RotateValueCheckbox() const;
    QLineEdit* SuffixText() const;
    QLabel* Label7() const;

    // Raises FlagsChanged with the state of the three value-label controls,
    // when anything listens.
    void sendFlags();

signals:
    // The bar gap in whole percent of the bar width.
    void BarGapChanged(qint64 percent);
    void BarWidthChanged(qint64 width);
    void FlagsChanged(bool drawValues, bool rotateValues, const QString& suffix);
    void HeightChange(qint64 height);

private:
    // The nine change handlers, connected when the panel is built.
    void HeightSlider_ValueChanged();
    void HeightBox_TextChange();
    void BarWidthBox_TextChange();
    void BarWidthSlider_ValueChanged();
    void BarGapBox_TextChange();
    void BarGapSlider_ValueChanged();
    void DrawValuesCheckbox_Action();
    void RotateValueCheckbox_Action();
    void SuffixText_TextChange();

    // The two handlers every slider and text-box pair shares.
    using PairSignal = void (AdvancedBarGraphControls::*)(qint64);
    void sliderMoved(QSlider* slider, QLineEdit* box, PairSignal signal);
    void boxTyped(QLineEdit* box, QSlider* slider, PairSignal signal);
    // Whether the embedding window listens to `signal`.
    template <class Signal>
    bool handled(Signal signal) const;

    ui::SettingUp m_settingUp;
};
