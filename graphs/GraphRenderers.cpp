/*
 * Keeps one process-wide pointer per renderer kind, null until set. Nothing here deletes a
 * renderer, so its owner must outlive or reset the pointer.
 */
#include "graphs/GraphRenderers.h"

namespace GraphRenderers {

namespace {
LineGraphRenderer* gLine = nullptr;
GaugeRenderer* gGauge = nullptr;
}  // namespace

LineGraphRenderer* lineGraphRenderer()
{
    return gLine;
}
void setLineGraphRenderer(LineGraphRenderer* renderer)
{
    gLine = renderer;
}
GaugeRenderer* gaugeRenderer()
{
    return gGauge;
}
void setGaugeRenderer(GaugeRenderer* renderer)
{
    gGauge = renderer;
}

}  // namespace GraphRenderers
