/*
 * Adapts the application's start-up and shut-down calls to the catalogue, its block cache and the
 * meta units. Install binds these into one object, which passes each call on and owns none of
 * them. The cache is reached through the catalogue, so its settings go to the very cache the
 * catalogue uses.
 */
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
    StorePart(IndexSupport& catalogue, metadata& metaUnits, StoreLinks::LoadingProgress* loading,
              StoreLinks::VerifyRun* verify)
        : mCatalogue(catalogue), mMetaUnits(metaUnits), loading(loading), verify(verify)
    {}
    // A count of 1 admits one holder at a time. A second call would replace the semaphore, so this
    // must run before any thread uses the cache.
    void createCacheSemaphore() override { mCatalogue.cache().cacheAccessSemaphore = std::make_unique<cSemaphore>(1); }
    void applyCacheSettings(bool enableCache, qint64 chunkLimit, bool drawRenderTimes) override
    {
        diskCache& cache = mCatalogue.cache();
        cache.diskCacheEnabled = enableCache;
        cache.kChunkLimit = chunkLimit;
        cache.drawRenderTimes = drawRenderTimes;
    }
    void loadDatabase() override
    {
        mCatalogue.RemoveLeftoverTempFiles();
        mCatalogue.LoadDatabase(loading);
    }
    void loadReapIndex() override { mCatalogue.LoadReapIndex(); }
    void initMetaData() override { mMetaUnits.initMetaData(); }
    void validateAndRebuild(std::function<void(bool completed)> finished) override
    {
        // A static call: the run gets `verify`, which may be null, and the callback, but not this
        // part's catalogue.
        IndexSupport::ValidateAndRebuild(verify, std::move(finished));
    }
    void commitAllData() override { mCatalogue.CommitAllData(); }

private:
    IndexSupport& mCatalogue;
    metadata& mMetaUnits;
    StoreLinks::LoadingProgress* loading;
    StoreLinks::VerifyRun* verify;
};

}  // namespace

std::unique_ptr<AppStore> Install(IndexSupport& catalogue, metadata& metaUnits, StoreLinks::LoadingProgress* loading,
                                  StoreLinks::VerifyRun* verify)
{
    return std::make_unique<StorePart>(catalogue, metaUnits, loading, verify);
}

}  // namespace StoreStartup
