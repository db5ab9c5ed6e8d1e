#include "chart/DataSet.h"

#include "chart/Layer.h"

#include <cmath>

namespace chart {

DataSet::DataSet(Layer* layer, std::vector<double> values, int colour, const QString& name)
    : m_layer(layer), m_values(std::move(values)), m_colour(colour), m_name(name)
{}

double DataSet::getValue(int i) const
{
    if (i < 0 || i >= int(m_values.size()))
        return kNoValue;
    return m_values[size_t(i)];
}

bool DataSet::plottableRange(double& lo, double& hi) const
{
    if (!m_rangeKnown) {
        m_rangeAny = false;
        for (double v : m_values) {
            // An infinity is drawn at the edge of whatever range the
            // finite values give; it has no place to widen it to.
            if (!isFiniteValue(v))
                continue;
            if (!m_rangeAny) {
                m_lo = m_hi = v;
                m_rangeAny = true;
            }
            if (v < m_lo)
                m_lo = v;
            if (v > m_hi)
                m_hi = v;
        }
        m_rangeKnown = true;
    }
    lo = m_lo;
    hi = m_hi;
    return m_rangeAny;
}

Axis* DataSet::getUseYAxis() const
{
    return m_layer ? m_layer->getYAxis() : nullptr;
}

}  // namespace chart
