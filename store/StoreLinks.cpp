#include "store/StoreLinks.h"

namespace StoreLinks {

namespace {
GraphRegistry* gGraphs = nullptr;
UnitWindowFactory* gUnitWindows = nullptr;
LoadingProgress* gLoading = nullptr;
VerifyRun* gVerify = nullptr;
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
LoadingProgress* loadingProgress()
{
    return gLoading;
}
void setLoadingProgress(LoadingProgress* progress)
{
    gLoading = progress;
}
VerifyRun* verifyRun()
{
    return gVerify;
}
void setVerifyRun(VerifyRun* run)
{
    gVerify = run;
}

}  // namespace StoreLinks
