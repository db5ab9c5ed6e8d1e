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
    explicit StorePart(IndexSupport& catalogue) : mCatalogue(catalogue) {}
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
        mCatalogue.LoadDatabase();
    }
    void loadReapIndex() override { mCatalogue.LoadReapIndex(); }
    void initMetaData() override { metadata::initMetaData(); }
    void validateAndRebuild(std::function<void(bool completed)> finished) override
    {
        IndexSupport::ValidateAndRebuild(std::move(finished));
    }
    void commitAllData() override { mCatalogue.CommitAllData(); }

private:
    IndexSupport& mCatalogue;
};

}  // namespace

std::unique_ptr<AppStore> Install(IndexSupport& catalogue)
{
    return std::make_unique<StorePart>(catalogue);
}

}  // namespace StoreStartup
