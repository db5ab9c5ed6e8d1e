// The store's start-up steps: the cache settings in the preferences reach
// the block cache, and its lock exists before anything loads a unit.

#include "core/CXML.h"
#include "platform/cSemaphore.h"
#include "store/StoreStartup.h"
#include "store/diskCache.h"
#include "tests/core/AppTestFixture.h"

namespace {

// The block cache's settings go back to their defaults with the rest of the
// program state after each test.
class StoreStartupTest : public coretest::AppFixture {};

struct CacheCase {
    const char* what;
    std::function<void(CXML&)> prefs;
    bool enabled;
    qint64 limit;
    bool drawTimes;
};

TEST_F(StoreStartupTest, PreferencesSetTheCacheAtStartUp)
{
    const CacheCase cases[] = {
        {"keys absent: defaults", [](CXML&) {}, true, 400, false},
        {"keys present",
         [](CXML& p) {
             p.SetBooleanValue(QStringLiteral("enableCache"), false);
             p.SetIntegervalue(QStringLiteral("cacheNodeSize"), 7);
             p.SetBooleanValue(QStringLiteral("DrawBuildTimes"), true);
         },
         false, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAgainWithPreferences(c.prefs);
        diskCache::cacheAccessSemaphore.reset();
        diskCache::diskCacheEnabled = !c.enabled;
        diskCache::kChunkLimit = -1;
        diskCache::drawRenderTimes = !c.drawTimes;

        StoreStartup::Install(app);
        app.Event_Open();

        ASSERT_TRUE(diskCache::cacheAccessSemaphore);
        EXPECT_TRUE(diskCache::cacheAccessSemaphore->TrySignal());
        diskCache::cacheAccessSemaphore->Release();
        EXPECT_EQ(diskCache::diskCacheEnabled, c.enabled);
        EXPECT_EQ(diskCache::kChunkLimit, c.limit);
        EXPECT_EQ(diskCache::drawRenderTimes, c.drawTimes);
    }
}

}  // namespace
