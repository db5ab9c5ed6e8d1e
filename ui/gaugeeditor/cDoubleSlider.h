#pragma once
// A slider whose range and value are doubles, laid onto the slider's integer
// positions on a fixed grid of 0.02: position 0 is the minimum and each
// further position adds 0.02. Only the double minimum and maximum are
// stored; the value is worked out from the position whenever it is read.
// The gauge editor's pointer sliders are of this class; the slider's own
// valueChanged signal is its change event.

#include <QSlider>

class cDoubleSlider : public QSlider {
public:
    explicit cDoubleSlider(QWidget* parent = nullptr);

    // The grid step: one position is this much of the double range.
    static constexpr double kStep = 0.02;

    double doubleMinimum() const { return mdoubleMinimum; }
    // Stores the minimum and runs setup; the position does not move.
    void setDoubleMinimum(double value);
    double doubleMaximum() const { return mdoubleMaximum; }
    void setDoubleMaximum(double value);
    // The value at the current position.
    double doubleValue() const;
    // Moves the slider to the position of `value`.
    void setDoubleValue(double value);
    // The position that stands for `value` with the minimum in force.
    int positionFor(double value) const;

    // Gives the slider the integer range of the stored double range:
    // 0 to 50 x (maximum - minimum).
    virtual void setup();

private:
    double mdoubleMinimum = 0;
    double mdoubleMaximum = 0;
};
