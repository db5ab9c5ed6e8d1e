/*
 * Holds one process-wide factory pointer, null until set and never deleted here.
 */
#include "graphs/GraphViews.h"

namespace GraphViews {

namespace {
Factory* gFactory = nullptr;
}

Factory* factory()
{
    return gFactory;
}
void setFactory(Factory* views)
{
    gFactory = views;
}

}  // namespace GraphViews
