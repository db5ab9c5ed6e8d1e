#include "chart/DataSet.h"

#include "chart/Layer.h"

namespace chart {

DataSet::DataSet(Layer* layer, std::vector<double> values, int colour, const QString& name)
    : m_layer(layer), m_values(std::move(values)), m_colour(colour), m_name(name) {}

double DataSet::getValue(int i) const {
    if (i < 0 || i >= int(m_values.size()))
        return kNoValue;
    return m_values[size_t(i)];
}

Axis* DataSet::getUseYAxis() const {
    return m_layer ? m_layer->getYAxis() : nullptr;
}

} // namespace chart
