// The arrays charts copy in are kept between charts: a new chart must see
// only its own values in memory an old chart gave back, and the pool must
// stay within its bounds.

#include "ChartTestSupport.h"

#include "chart/ArrayPool.h"
#include "chart/Layer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <span>

using namespace chart;
using namespace charttest;

namespace {

class ArrayPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ArrayPool::clear(); }
    void TearDown() override { ArrayPool::clear(); }
};

std::vector<double> ramp(size_t n, double from)
{
    std::vector<double> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

}  // namespace

// A chart built after a larger one went gets that chart's memory for its
// copies, holding exactly its own values (none left from the old chart),
// and the x data shifted as it is copied.
TEST_F(ArrayPoolTest, ACopyInMemoryAnOldChartGaveBackHoldsOnlyTheNewValues)
{
    const size_t big = 3 * ArrayPool::kMinKeptValues;
    const double* oldValues = nullptr;
    const double* oldX = nullptr;
    {
        auto c = std::make_unique<XYChart>(600, 300);
        const std::vector<double> y = ramp(big, 1000), x = ramp(big, 0);
        LineLayer* layer = c->addLineLayer(std::span<const double>(y), 0xFF0000, QString(), 0);
        layer->setXData(std::span<const double>(x), 0);
        oldValues = layer->getDataSet(0)->values().data();
        oldX = layer->xData().data();
    }
    EXPECT_GE(ArrayPool::keptBytes(), 2 * big * sizeof(double));

    const size_t smaller = big - 100;
    const std::vector<double> y = ramp(smaller, -5), x = ramp(smaller, 10);
    auto c = std::make_unique<XYChart>(600, 300);
    LineLayer* layer = c->addLineLayer(std::span<const double>(y), 0xFF0000, QString(), 0);
    layer->setXData(std::span<const double>(x), 0.5);
    const std::vector<double>& values = layer->getDataSet(0)->values();
    const std::vector<double>& xs = layer->xData();
    EXPECT_TRUE(values.data() == oldValues || values.data() == oldX);
    EXPECT_TRUE(xs.data() == oldValues || xs.data() == oldX);
    EXPECT_EQ(values, y);
    ASSERT_EQ(xs.size(), smaller);
    for (size_t i = 0; i < smaller; ++i)
        ASSERT_EQ(xs[i], x[i] + 0.5) << i;
    double lo = 0, hi = 0;
    ASSERT_TRUE(layer->yRange(lo, hi));
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, -5 + double(smaller - 1));

    // Replacing the x data gives the old copy back and takes another.
    const std::vector<double> x2 = ramp(smaller, 20);
    layer->setXData(std::span<const double>(x2), 0);
    EXPECT_EQ(layer->xData(), x2);
    EXPECT_EQ(layer->getDataSet(0)->values(), y);
}

// Small arrays are left to the allocator, a take finds the smallest array
// large enough, and the pool never keeps more than its bound, letting its
// smallest arrays go first.
TEST_F(ArrayPoolTest, KeepsWithinItsBoundsAndFitsBestFirst)
{
    std::vector<double> small(ArrayPool::kMinKeptValues - 1);
    ArrayPool::give(small);
    EXPECT_TRUE(small.empty());
    EXPECT_EQ(ArrayPool::keptBytes(), 0u);

    std::vector<double> a(ArrayPool::kMinKeptValues), b(4 * ArrayPool::kMinKeptValues);
    const double* aData = a.data();
    const double* bData = b.data();
    ArrayPool::give(b);
    ArrayPool::give(a);
    EXPECT_EQ(ArrayPool::keptBytes(), 5 * ArrayPool::kMinKeptValues * sizeof(double));
    std::vector<double> fit = ArrayPool::take(2 * ArrayPool::kMinKeptValues);
    EXPECT_EQ(fit.data(), bData);
    EXPECT_EQ(fit.size(), 2 * ArrayPool::kMinKeptValues);
    std::vector<double> tooBig = ArrayPool::take(5 * ArrayPool::kMinKeptValues);
    EXPECT_NE(tooBig.data(), aData);
    EXPECT_EQ(tooBig.size(), 5 * ArrayPool::kMinKeptValues);
    EXPECT_EQ(ArrayPool::keptBytes(), ArrayPool::kMinKeptValues * sizeof(double));
    // Far smaller than any kept array: not worth one.
    ArrayPool::give(fit);
    std::vector<double> farSmaller = ArrayPool::take(ArrayPool::kMinKeptValues + 1);
    EXPECT_NE(farSmaller.data(), bData);
    EXPECT_EQ(ArrayPool::keptBytes(), 5 * ArrayPool::kMinKeptValues * sizeof(double));
    ArrayPool::clear();

    // Arrays of a quarter of the bound each: the fifth pushes out the
    // smallest kept ones, never past the bound.
    const size_t quarter = ArrayPool::kMaxKeptBytes / 4 / sizeof(double);
    for (int i = 0; i < 5; ++i) {
        std::vector<double> v(quarter);
        ArrayPool::give(v);
        EXPECT_LE(ArrayPool::keptBytes(), ArrayPool::kMaxKeptBytes);
    }
    EXPECT_EQ(ArrayPool::keptBytes(), 4 * quarter * sizeof(double));
    // One array larger than the whole bound is not kept.
    std::vector<double> huge(ArrayPool::kMaxKeptBytes / sizeof(double) + 1);
    ArrayPool::give(huge);
    EXPECT_EQ(ArrayPool::keptBytes(), 4 * quarter * sizeof(double));
}
