// The store's start-up steps: the cache settings in the preferences reach
// the block cache, and its lock exists before anything loads a unit.

#include "core/CXML.h"
#include "platform/cSemaphore.h"
#include "store/IndexSupport.h"
#include "store/StoreStartup.h"
#include "store/diskCache.h"
#include "store/metadata.h"
#include "tests/core/AppTestFixture.h"
#include "tests/support/FakeServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The block cache's settings go back to their defaults with the rest of the
// program state after each test.
class StoreStartupTest : public coretest::AppFixture {
protected:
    IndexSupport catalogue;
    testsupport::FakeClock clock;
    metadata metaUnits{clock, catalogue};
};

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
        catalogue.cache().cacheAccessSemaphore.reset();
        catalogue.cache().diskCacheEnabled = !c.enabled;
        catalogue.cache().kChunkLimit = -1;
        catalogue.cache().drawRenderTimes = !c.drawTimes;

        const auto store = StoreStartup::Install(catalogue, metaUnits, nullptr, nullptr);
        App::Parts parts = fake.parts();
        parts.store = store.get();
        // Sharing the catalogue's state, as in the program.
        App withStore(parts, catalogue.state());
        withStore.Event_Open();

        ASSERT_TRUE(catalogue.cache().cacheAccessSemaphore);
        EXPECT_TRUE(catalogue.cache().cacheAccessSemaphore->TrySignal());
        catalogue.cache().cacheAccessSemaphore->Release();
        EXPECT_EQ(catalogue.cache().diskCacheEnabled, c.enabled);
        EXPECT_EQ(catalogue.cache().kChunkLimit, c.limit);
        EXPECT_EQ(catalogue.cache().drawRenderTimes, c.drawTimes);
    }
}

TEST_F(StoreStartupTest, LeftoverTemporaryFilesOfInterruptedSavesAreRemovedAndLookAlikesStay)
{
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"working_1717171717171717._Vemo Index.Vemoi", true},
        {"working_1717171717171718._Vemo ReapIndex.Vemoi", true},
        {"working_1717171717171719_startup cache", true},
        {"working_1717171717171720._Preferences", true},
        {"working_1717171717171721._1717000000000000.vemd", true},
        // Not shapes a save gives: the user's, or another program's.
        {"working_notes.txt", false},
        {"working_._Vemo Index.Vemoi", false},
        {"working_1717171717171722_Vemo Index.Vemoi", false},
        {"working_17x._Preferences", false},
        {"working_1717171717171724.", false},
        {"my working_1717171717171725._Preferences", false},
        {"working_1717171717171726_startup cache.bak", false},
        {"Working_1717171717171727_startup cache", false},
    };
    startAgainWithPreferences([](CXML&) {});
    for (const auto& f : files)
        writeFile(defaultFolder() + QLatin1Char('/') + QLatin1String(f.name), "left");
    // A folder is never removed, whatever its name.
    ASSERT_TRUE(QDir().mkpath(defaultFolder() + QStringLiteral("/working_1717171717171728_startup cache")));
    // Nor a link to one.
    ASSERT_TRUE(QFile::link(defaultFolder() + QStringLiteral("/working_1717171717171728_startup cache"),
                            defaultFolder() + QStringLiteral("/working_1717171717171729_startup cache")));

    LogCapture log;
    const auto store = StoreStartup::Install(catalogue, metaUnits, nullptr, nullptr);
    App::Parts parts = fake.parts();
    parts.store = store.get();
    // Sharing the catalogue's state, as in the program.
    App withStore(parts, catalogue.state());
    withStore.Event_Open();

    for (const auto& f : files) {
        EXPECT_EQ(QFile::exists(defaultFolder() + QLatin1Char('/') + QLatin1String(f.name)), !f.removed) << f.name;
        EXPECT_EQ(log.containsPart(QStringLiteral("removed the temporary file left by an interrupted save: ") +
                                   QLatin1String(f.name)),
                  f.removed)
            << f.name;
    }
    EXPECT_TRUE(QDir(defaultFolder() + QStringLiteral("/working_1717171717171728_startup cache")).exists());
    EXPECT_TRUE(QFileInfo(defaultFolder() + QStringLiteral("/working_1717171717171729_startup cache")).isSymLink());
    // The preferences themselves were read, not taken for a leftover.
    EXPECT_TRUE(QFile::exists(defaultFolder() + QStringLiteral("/Preferences")));
}

}  // namespace
