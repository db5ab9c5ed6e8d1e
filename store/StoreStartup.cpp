#include "store/StoreStartup.h"

#include "core/App.h"
#include "platform/cSemaphore.h"
#include "store/diskCache.h"

namespace StoreStartup {

void InstallAppHooks(App& app)
{
    app.startup.createCacheSemaphore = [] { diskCache::cacheAccessSemaphore = std::make_unique<cSemaphore>(1); };
    app.startup.applyCacheSettings = [](bool enableCache, qint64 chunkLimit, bool drawRenderTimes) {
        diskCache::diskCacheEnabled = enableCache;
        diskCache::kChunkLimit = chunkLimit;
        diskCache::drawRenderTimes = drawRenderTimes;
    };
}

}  // namespace StoreStartup
