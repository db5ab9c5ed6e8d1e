#include "store/StoreStartup.h"

#include "core/App.h"
#include "platform/cSemaphore.h"
#include "store/IndexSupport.h"
#include "store/diskCache.h"
#include "store/metadata.h"

namespace StoreStartup {

namespace {

class StorePart : public AppStore {
public:
    void createCacheSemaphore() override { diskCache::cacheAccessSemaphore = std::make_unique<cSemaphore>(1); }
    void applyCacheSettings(bool enableCache, qint64 chunkLimit, bool drawRenderTimes) override
    {
        diskCache::diskCacheEnabled = enableCache;
        diskCache::kChunkLimit = chunkLimit;
        diskCache::drawRenderTimes = drawRenderTimes;
    }
    void loadDatabase() override
    {
        IndexSupport::RemoveLeftoverTempFiles();
        IndexSupport::LoadDatabase();
    }
    void loadReapIndex() override { IndexSupport::LoadReapIndex(); }
    void initMetaData() override { metadata::initMetaData(); }
    void validateAndRebuild(std::function<void(bool completed)> finished) override
    {
        IndexSupport::ValidateAndRebuild(std::move(finished));
    }
    void commitAllData() override { IndexSupport::CommitAllData(); }
};

}  // namespace

std::unique_ptr<AppStore> Install()
{
    return std::make_unique<StorePart>();
}

}  // namespace StoreStartup
