#pragma once

#include "chart/ChartTypes.h"

#include <QString>
#include <vector>

namespace chart {

class Layer;
class Axis;

// One series of values of a layer, with its colour and name. The values
// are the layer's own copy.
class DataSet {
public:
    DataSet(Layer* layer, std::vector<double> values, int colour, const QString& name);

    int size() const { return int(m_values.size()); }
    // The value at index i, kNoValue outside the data.
    double getValue(int i) const;
    // Where the point at index i is plotted on its axis (the value itself:
    // layers here do not stack).
    double getPosition(int i) const { return getValue(i); }
    // The y axis the data set is drawn against.
    Axis* getUseYAxis() const;
    int getDataColor() const { return m_colour; }
    QString getDataName() const { return m_name; }
    const std::vector<double>& values() const { return m_values; }
    // The lowest and highest finite value (not kNoValue); false when there
    // is none.
    // Worked out once: the values never change, and every layout of the
    // chart asks for it.
    bool plottableRange(double& lo, double& hi) const;

private:
    Layer* m_layer;
    std::vector<double> m_values;
    int m_colour;
    QString m_name;
    mutable bool m_rangeKnown = false;
    mutable bool m_rangeAny = false;
    mutable double m_lo = 0, m_hi = 0;
};

}  // namespace chart
