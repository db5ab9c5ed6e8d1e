/*
 * Keeps one process-wide, unowned pointer to the graph registry, null until set.
 */
#include "store/StoreLinks.h"

namespace StoreLinks {

namespace {
GraphRegistry* gGraphs = nullptr;
}  // namespace

GraphRegistry* graphRegistry()
{
    return gGraphs;
}
void setGraphRegistry(GraphRegistry* registry)
{
    gGraphs = registry;
}

}  // namespace StoreLinks
