#pragma once

#include <vector>

namespace chart {

class XYChart;
class Layer;
class DataSet;
class Axis;
class Mark;

// The line of one data set of a line layer, or the line of a mark: what an
// inter-line layer fills between. Owned by its layer or mark.
class Line {
public:
    Line(const Layer* layer, int dataSet) : m_layer(layer), m_dataSet(dataSet) {}
    explicit Line(const Mark* mark) : m_mark(mark) {}

    // The line's y (logical pixels) at the centre of device columns
    // first .. first + out.size() - 1; NaN where the line is not defined.
    void sampleColumns(const XYChart& chart, int first, std::vector<double>& out) const;

    const Layer* layer() const { return m_layer; }
    const Mark* mark() const { return m_mark; }
    int dataSetIndex() const { return m_dataSet; }

private:
    // sampleColumns for a layer whose x data ascend on an x axis that runs
    // left to right.
    void sampleAscending(const DataSet& ds, const Axis& xa, const Axis& ya, double s, bool stepped, int n, int first,
                         std::vector<double>& out) const;

    const Layer* m_layer = nullptr;
    int m_dataSet = 0;
    const Mark* m_mark = nullptr;
};

}  // namespace chart
