// Reshaping a series' values into the levels of its lane: on/off levels,
// logic bands, five-minute motion bands and HVAC state bands. Each works in
// place in one pass and clears DataValidForAdjustment: the arrays no longer
// hold the unit's values, so the next query must load them afresh.
#include "graphs/series/cSavedQuery.h"

#include "core/CXMLErrors.h"
#include "core/TimeHelpers.h"
#include "graphs/layers/SeriesLayerSteps.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"
#include "platform/MemoryBlock.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A value above 0 is on; NaN is not "0 or less", so it counts as on.
bool isOff(double v)
{
    return v <= 0;
}

constexpr double kStepSeconds = 300;
// Motion band half-heights: a step without on-records, each on-record, cap.
constexpr double kMotionBaseHalf = 0.02;
constexpr double kMotionPerRecord = 0.05;
constexpr double kMotionMaxHalf = 0.45;
// Opacities below this (the editor offers 20 to 100) are taken as this, so
// a fill 25 steps fainter than the series never passes fully transparent.
constexpr qint64 kLowestFillOpacity = 10;

}  // namespace

void cSavedQuery::ConformToBinaryData(bool removeOff, bool makeInverted)
{
    DataValidForAdjustment = false;
    const double d = getDiscreteIndex();
    const double onLevel = removeOff ? d : d + SeriesLayers::kLaneHalf;
    const double offLevel = d - SeriesLayers::kLaneHalf;
    const size_t count = ValueCache.size();
    if (makeInverted)
        invertedData.resize(count);
    if (count == 0)
        return;
    if (removeOff) {
        if (DateCache.size() != count)
            throw OutOfBoundsException("cSavedQuery.ConformToBinaryData: " + std::to_string(DateCache.size()) +
                                       " dates for " + std::to_string(count) + " values");
        // Off records leave both arrays; one forward pass keeps the order
        // (removing them one by one would move the tail for each).
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!isOff(ValueCache[i])) {
                ValueCache[kept] = onLevel;
                DateCache[kept] = DateCache[i];
                ++kept;
            }
            YieldToNextThread();
        }
        ValueCache.resize(kept);
        DateCache.resize(kept);
        return;
    }
    for (size_t i = count; i-- > 0;) {
        const bool off = isOff(ValueCache[i]);
        ValueCache[i] = off ? offLevel : d + SeriesLayers::kLaneHalf;
        if (makeInverted)
            invertedData[i] = off ? d + SeriesLayers::kLaneHalf : offLevel;
        YieldToNextThread();
    }
}

void cSavedQuery::makeLogicFilledData()
{
    DataValidForAdjustment = false;
    const double d = getDiscreteIndex();
    invertedData.resize(ValueCache.size());
    const double onUpper = d + 0.45;
    const double offUpper = d - 0.43;
    const double lower = offUpper - 0.04;
    for (size_t i = ValueCache.size(); i-- > 0;) {
        ValueCache[i] = isOff(ValueCache[i]) ? offUpper : onUpper;
        invertedData[i] = lower;
        YieldToNextThread();
    }
}

void cSavedQuery::makeLogicCenteredData()
{
    DataValidForAdjustment = false;
    const double d = getDiscreteIndex();
    invertedData.resize(ValueCache.size());
    const double onUpper = d + 0.45, onLower = d - 0.45;
    const double offUpper = d + 0.02, offLower = d - 0.02;
    for (size_t i = ValueCache.size(); i-- > 0;) {
        const bool off = isOff(ValueCache[i]);
        ValueCache[i] = off ? offUpper : onUpper;
        invertedData[i] = off ? offLower : onLower;
        YieldToNextThread();
    }
}

void cSavedQuery::makeMotionReportSteps(std::optional<double> start, std::optional<double> end)
{
    DataValidForAdjustment = false;
    if (!start || !end)
        throw NilObjectException("cSavedQuery.makeMotionReportSteps: the range of " + getUnitName().toStdString() +
                                 " has no " + (start ? "end" : "start"));
    if (!std::isfinite(*start) || !std::isfinite(*end))
        throw OutOfBoundsException("cSavedQuery.makeMotionReportSteps: the range of " + getUnitName().toStdString() +
                                   " is not a date range");
    const qint64 n = qint64(std::trunc(*end - *start)) / qint64(kStepSeconds);
    if (n < 0)
        throw OutOfBoundsException("cSavedQuery.makeMotionReportSteps: the range of " + getUnitName().toStdString() +
                                   " ends before it starts");

    // The grid ends on the five-minute mark of the range's end, or of now
    // when the range runs past now: a range that ends now has its last mark
    // within 300 s of its end, and a past day keeps its steps inside the day
    // instead of sliding them to today's clock.
    DateValue mark(std::min(*end, DateValue::Now().TotalSeconds()));
    Globals::MostRecent5Minutes(mark);
    const double m = mark.TotalSeconds();
    adjustedDateCache.assign(size_t(n) + 1, 0.0);
    for (qint64 i = n; i >= 0; --i) {
        adjustedDateCache[size_t(i)] = m - kStepSeconds * double(n - i);
        YieldToNextThread();
    }
    if (adjustedDateCache.front() > *start) {
        adjustedDateCache.insert(adjustedDateCache.begin(), adjustedDateCache.front() - kStepSeconds);
        StartDataInfered = true;
    }
    if (*end > adjustedDateCache.back()) {
        adjustedDateCache.push_back(adjustedDateCache.back() + kStepSeconds);
        EndDataInferred = true;
    }
    const size_t last = adjustedDateCache.size() - 1;

    // Entry k >= 1 counts the on-records of [first + 300 (k - 1), first + 300 k);
    // entry 0 those of the step before the first.
    std::vector<qint64> counts(last + 2, 0);
    const size_t records = std::min(ValueCache.size(), DateCache.size());
    for (size_t i = 0; i < records; ++i) {
        if (ValueCache[i] > 0) {
            if (!QueryStartDate)
                throw NilObjectException("cSavedQuery.makeMotionReportSteps: " + getUnitName().toStdString() +
                                         " has no loaded range");
            const double step = std::trunc((DateCache[i] - *QueryStartDate) / kStepSeconds + 1);
            // A date that is not a number counts nowhere.
            if (step >= 0 && step <= double(last + 1))
                ++counts[size_t(step)];
        }
        YieldToNextThread();
    }

    if (!QueryStartDate || !QueryEndDate)
        throw NilObjectException("cSavedQuery.makeMotionReportSteps: " + getUnitName().toStdString() +
                                 " has no loaded range");
    adjustedDateCache.front() = *QueryStartDate;
    adjustedDateCache.back() = *QueryEndDate;

    invertedData.resize(last + 2);
    ValueCache.resize(last + 2);
    const double d = getDiscreteIndex();
    for (size_t j = 0; j < last + 2; ++j) {
        const double h = std::min(kMotionPerRecord * double(counts[j]) + kMotionBaseHalf, kMotionMaxHalf);
        invertedData[j] = d - h;
        ValueCache[j] = h + d;
        YieldToNextThread();
    }
}

void cSavedQuery::makeHVACData()
{
    DataValidForAdjustment = false;
    const size_t count = ValueCache.size();
    invertedData.resize(count);
    HVACValue.resize(count);
    const double d = getDiscreteIndex();
    if (count == 0)
        return;
    const double upper = d + 0.45;
    const double lower = d + -0.45;
    const double outerUpper = upper + 0.2;
    const double outerLower = lower + -0.2;
    for (size_t i = 0; i < count; ++i) {
        const double v = ValueCache[i];
        // Data set 0 above 1 fills red (grey below), 2 above 0 fills blue;
        // equal lines fill nothing, so each state shows one band.
        if (v == 0) {
            ValueCache[i] = lower, invertedData[i] = upper, HVACValue[i] = lower;
        } else if (v == 1) {
            ValueCache[i] = upper, invertedData[i] = lower, HVACValue[i] = lower;
        } else if (v == 2) {
            ValueCache[i] = lower, invertedData[i] = lower, HVACValue[i] = upper;
        } else {
            ValueCache[i] = outerUpper, invertedData[i] = outerLower, HVACValue[i] = lower;
        }
        YieldToNextThread();
    }
}

int cSavedQuery::laneFillColour(int rgb, int extraAlpha)
{
    const qint64 opacity = std::max(getTransparency(), kLowestFillOpacity);
    const int alpha = (chartAlpha(opacity) + extraAlpha) & 0xFF;
    return int((quint32(alpha) << 24) | (quint32(rgb) & 0xFFFFFFu));
}
