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
    explicit StorePart(metadata& metaUnits) : mMetaUnits(metaUnits) {}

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
    void initMetaData() override { mMetaUnits.initMetaData(); }
    void validateAndRebuild(std::function<void(bool completed)> finished) override
    {
        IndexSupport::ValidateAndRebuild(std::move(finished));
    }
    void commitAllData() override { IndexSupport::CommitAllData(); }

private:
    metadata& mMetaUnits;
};

}  // namespace

std::unique_ptr<AppStore> Install(metadata& metaUnits)
{
    return std::make_unique<StorePart>(metaUnits);
}

}  // namespace StoreStartup
