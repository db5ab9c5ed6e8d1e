#pragma once
// A slider whose range and value are doubles, laid onto the slider's integer
// positions on a grid of 0.02: position 0 is the minimum and each further
// position adds 0.02. Only the double range is stored; the double value is
// read from the position and written by moving it, so the slider's own
// valueChanged signal reports every change, whether the user drags the
// thumb or code writes doubleValue.
//
// The gauge editor's pointer sliders (start, end and width of the selected
// series' pointer) are of this class.

#include <QSlider>

class cDoubleSlider : public QSlider {
    Q_OBJECT
    // Published by name, so that a layout can set them when it makes the
    // control; such a write goes through the same setter as one in code.
    Q_PROPERTY(double doubleMaximum READ doubleMaximum WRITE setDoubleMaximum)
    Q_PROPERTY(double doubleMinimum READ doubleMinimum WRITE setDoubleMinimum)
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)

public:
    // The grid: one position per step; one unit of the range spans 50.
    static constexpr double kStep = 0.02;
    static constexpr double kPositionsPerUnit = 50.0;

    explicit cDoubleSlider(QWidget* parent = nullptr);

    // Gives the slider the integer range 0 .. positions of the stored range.
    virtual void setup();

    double doubleMaximum() const { return mdoubleMaximum; }
    // Stores the top of the range, then runs setup; the position stays.
    void setDoubleMaximum(double value);
    double doubleMinimum() const { return mdoubleMinimum; }
    // Stores the bottom of the range, then runs setup; the position stays,
    // so the value it reads shifts with the minimum.
    void setDoubleMinimum(double value);
    // The value at the current position.
    double doubleValue() const;
    // Moves the slider to the grid position of `value` (positionFor).
    void setDoubleValue(double value);

    // The grid position of `value` over `minimum`: the quotient by the step,
    // cut toward zero, so a value between two steps shows at the step on the
    // minimum's side (-0.15 over -2 is 92, which reads -0.16). The quotient
    // of many values that lie on the grid falls just short of a whole number
    // in double arithmetic (-1.8 over -2 gives 9.999999999999998); one that
    // close to a whole number counts as it, or such values would land one
    // step low.
    static qint64 positionFor(double value, double minimum);
    // The number of whole steps the range holds. A range that is a whole
    // number of steps gives exactly that number, however the products round;
    // any other range gives the steps that fit inside it, so that the top
    // position never reads above the maximum.
    static qint64 positionsIn(double minimum, double maximum);

private:
    double mdoubleMaximum = 0;
    double mdoubleMinimum = 0;
};
