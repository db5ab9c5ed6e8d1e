#include "store/StoreLinks.h"

namespace StoreLinks {

namespace {
GraphRegistry* gGraphs = nullptr;
UnitWindowFactory* gUnitWindows = nullptr;
}  // namespace

GraphRegistry* graphRegistry()
{
    return gGraphs;
}
void setGraphRegistry(GraphRegistry* registry)
{
    gGraphs = registry;
}
UnitWindowFactory* unitWindowFactory()
{
    return gUnitWindows;
}
void setUnitWindowFactory(UnitWindowFactory* factory)
{
    gUnitWindows = factory;
}

}  // namespace StoreLinks
