#pragma once
// The "Advanced" page of the gauge editor: the vertical bar gauge's chart
// height, bar width and bar gap (each a slider with a text box that follow
// each other), value labels above the bars, their rotation and a suffix.
// The container never touches the gauge: it raises its events, which the
// editor binds, and raises none while setup fills it.

#include "core/CXML.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QSlider;

class AdvancedBarGraphControls : public QWidget {
public:
    explicit AdvancedBarGraphControls(QWidget* parent = nullptr);

    // The container's design size.
    static constexpr int kWidth = 578;
    static constexpr int kHeight = 170;

    // Events (empty: not bound).
    std::function<void(qint64 height)> HeightChange;
    std::function<void(qint64 width)> BarWidthChanged;
    std::function<void(qint64 percent)> BarGapChanged;
    std::function<void(bool drawValues, bool rotateValues, const QString& suffix)> FlagsChanged;

    // Fills the controls from a gauge's settings document without raising
    // an event or writing anything.
    void setup(const CXML& settings);
    // Raises FlagsChanged with the two check boxes and the suffix.
    void sendFlags();

    bool SettingUp = false;

    QLineEdit* HeightBox() const;
    QSlider* HeightSlider() const;
    QLineEdit* BarWidthBox() const;
    QSlider* BarWidthSlider() const;
    QLineEdit* BarGapBox() const;
    QSlider* BarGapSlider() const;
    QCheckBox* DrawValuesCheckbox() const;
    QCheckBox* RotateValueCheckbox() const;
    QLineEdit* SuffixText() const;
};
