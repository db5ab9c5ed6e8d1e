#pragma once

#include "chart/TextBox.h"

namespace chart {

// A chart title: until it is moved with setPos it stands at the top edge of
// the chart, left, centred or right by its alignment's column.
class TitleBox : public TextBox {
public:
    TitleBox(BaseChart* chart, const QString& text, const ChartText::Style& style);
    QRectF rect() const override;
};

}  // namespace chart
