#pragma once
// Fixtures of the series tests: a database folder with a catalogue, units
// written directly as record tables, and series bound to them.

#include "graphs/series/NewDatapointsWaiting.h"
#include "graphs/series/SavedQueryKeys.h"
#include "graphs/series/cSavedQuery.h"
#include "tests/store/StoreTestSupport.h"

#include <memory>

namespace seriestest {

using namespace storetest;

class SeriesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        catalogue.ResetCatalogue();
        Globals::NewDatapointsWaiting.clear();
    }
    void TearDown() override
    {
        Globals::NewDatapointsWaiting.clear();
        StoreTest::TearDown();
    }

    // A new series bound to the unit, as a graph adds one.
    static std::shared_ptr<cSavedQuery> seriesFor(const std::shared_ptr<cDatabase>& unit)
    {
        auto series = std::make_shared<cSavedQuery>();
        series->SetupForNew(unit);
        return series;
    }

    static std::vector<Record> pointsOf(const cSavedQuery& series)
    {
        EXPECT_EQ(series.DateCache.size(), series.ValueCache.size());
        std::vector<Record> out;
        for (size_t i = 0; i < qMin(series.DateCache.size(), series.ValueCache.size()); ++i)
            out.emplace_back(series.DateCache[i], series.ValueCache[i]);
        return out;
    }
};

}  // namespace seriestest
