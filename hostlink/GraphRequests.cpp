/*
 * Keeps one process-wide pointer to the graph service, null until set and not owned here.
 */
#include "hostlink/GraphRequests.h"

namespace HostLinkGraphs {

namespace {
GraphRequests* gService = nullptr;
}

GraphRequests* graphRequests()
{
    return gService;
}
void setGraphRequests(GraphRequests* service)
{
    gService = service;
}

}  // namespace HostLinkGraphs
