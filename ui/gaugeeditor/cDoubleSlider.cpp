#include "ui/gaugeeditor/cDoubleSlider.h"

#include <cmath>

cDoubleSlider::cDoubleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
}

void cDoubleSlider::setDoubleMinimum(double value)
{
    mdoubleMinimum = value;
    setup();
}

void cDoubleSlider::setDoubleMaximum(double value)
{
    mdoubleMaximum = value;
    setup();
}

double cDoubleSlider::doubleValue() const
{
    return double(value()) * kStep + mdoubleMinimum;
}

int cDoubleSlider::positionFor(double value) const
{
    return int(std::trunc((value - mdoubleMinimum) / kStep));
}

void cDoubleSlider::setDoubleValue(double value)
{
    setValue(positionFor(value));
}

void cDoubleSlider::setup()
{
    setMinimum(0);
    setMaximum(int(std::trunc(mdoubleMaximum * 50 - mdoubleMinimum * 50)));
}
