#include "app/CompositionRoot.h"

#include "core/App.h"
#include "hostlink/HostLinkStartup.h"
#include "platform/appleevents/AppleEventServer.h"
#include "store/AppleScriptSupport.h"
#include "store/StoreStartup.h"

namespace CompositionRoot {

void InstallSubsystems(App& app)
{
    App::InstallUnhandledErrorPolicy();
    StoreStartup::Install(app);
    HostLinkStartup::Install(app);
    AppleScriptSupport::Install(app);
}

std::unique_ptr<AppleEventServer> OpenScriptAccess(App& app)
{
    return AppleScriptSupport::StartScriptAccess(app);
}

}  // namespace CompositionRoot
