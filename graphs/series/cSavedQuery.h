#pragma once
// One series of a graph or gauge: the values of one unit drawn in one style.
//
// A series is bound to a unit of the catalogue (by its element's
// "UniqueID") and to its "SavedQuery" element inside the graph's "GRAPH"
// element; the element's keys and their accessors are listed below. It
// holds the points of the last report range it loaded (RunQuery), the live
// values queued for it between drawings (hasNewLiveDatapoint) and merged on
// a redraw thread (AddWaitingDatapointsThreaded), and the chart layer of
// its last drawing, from which the mouse-over point data is taken
// (makeLayerPointData).
//
// Ownership: the graph owns its series through shared references (make
// them with std::make_shared: the live-values set holds a queued series
// until a redraw thread takes it out, so a series removed from its graph
// meanwhile stays valid). A series holds shared references to its unit and
// its element.
//
// Threads: binding and the settings run on the main thread, loading and
// merging on a redraw thread. DataAccessSemaphore guards DateCache,
// ValueCache, EndDataInferred and the derived arrays between the merge and
// the drawing; nobody changes them without holding it.

#include "core/CXML.h"
#include "graphs/series/SeriesArray.h"
#include "platform/cSemaphore.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

class IndexSupport;
class cDatabase;
class cLayerPointData;
class QPainter;
namespace chart {
class Layer;
class XYChart;
class Axis;
}  // namespace chart

class cSavedQuery : public std::enable_shared_from_this<cSavedQuery> {
public:
    using Color = CXML::Color;

    cSavedQuery();
    virtual ~cSavedQuery();
    cSavedQuery(const cSavedQuery&) = delete;
    cSavedQuery& operator=(const cSavedQuery&) = delete;

    // ---- fields (dates are seconds since 1904-01-01, local wall time) ----
    // Emptied with the other arrays when a graph drops its data.
    std::vector<double> adjustedDateCache;
    // One permit; guards the arrays below between merge and drawing.
    std::unique_ptr<cSemaphore> DataAccessSemaphore;
    // The arrays hold a complete, unaltered load of the report range: live
    // values may be queued and the next live load rolls instead of reading.
    bool DataValidForAdjustment = false;
    // Loaded points, ascending, parallel arrays of equal length (a live
    // graph drops points from their front every minute: SeriesArray.h).
    SeriesArray<double> DateCache;
    SeriesArray<double> ValueCache;
    // The last point was appended by the drawing to carry the last value to
    // the end of the range; the first merged live value takes its place.
    bool EndDataInferred = false;
    // The first point was placed at the start of the drawn range by the
    // drawing, not read from the store.
    bool StartDataInfered = false;
    std::vector<double> HVACValue;
    std::vector<double> invertedData;
    // Set by the drawing: the layer it made carries a legend entry.
    bool includeInLegend = false;
    double MaxValue = 0;
    double MinValue = 0;
    bool mDEBUGAddDatapoint = false;
    // The layer made for this series by the current drawing; null until the
    // drawing makes one. Owned by the chart; cleared by RunQuery at the start
    // of every drawing so a drawing never sees the previous chart's layer.
    chart::Layer* myLayer = nullptr;
    // Report type of the last RunQuery: "24", "LastHour" or "historical".
    QString myReportType;
    std::shared_ptr<cDatabase> MyUnit;
    CXMLRef MyXML;
    // Live values waiting to be merged, oldest first: (date, value).
    QList<QPair<double, double>> newDataPoints;
    std::optional<double> QueryStartDate;
    std::optional<double> QueryEndDate;
    qint64 recordCount = 0;
    QString timingString;
    double xMultiplier = 0;
    double yMultiplier = 0;
    double yAxisOffset = 0;

    // ---- object and binding ----
    // Makes the data semaphore (the C++ constructor already calls it; a
    // second call replaces the semaphore, so call it only before first use).
    void constructor();
    // Binds to an existing "SavedQuery" element and to the unit its
    // "UniqueID" names in `catalogue` (none when the catalogue lacks it, or
    // is null); a found unit's current name is written back under "Name".
    // Raises NilObjectException for a null element (after storing it).
    virtual void LoadFromXML(const CXMLRef& element, IndexSupport* catalogue);
    // Binds to the unit, making the element when there is none; writes
    // "UniqueID" and "Name" and clears DataValidForAdjustment. Other keys
    // stay. Raises NilObjectException for a null unit (after storing it).
    virtual void SetupForNew(const std::shared_ptr<cDatabase>& unit);
    // Widens [min, max] by ValueCache and stores its own range in
    // MaxValue/MinValue (unchanged when ValueCache is empty).
    virtual void CalculateRanges(double& max, double& min);
    virtual void SetMultipliers(double xMultiplier, double yMultiplier, double yAxisOffset);

    bool DEBUGAddDatapoint() const { return mDEBUGAddDatapoint; }
    // Also sets the bound unit's own flag.
    void setDEBUGAddDatapoint(bool on);

    // ---- settings of the element (keys and defaults in SavedQueryKeys.h) ----
    // Raise NilObjectException when the series has no element.
    virtual Color GetColor();
    // ChartDirector's AARRGGBB (top byte transparency) from "color" and
    // "Trans". A colour of fewer than three parts gives the default colour
    // (GetColor's) with the series' transparency, logged once per series.
    virtual qint64 GetColorInteger();
    virtual double getDiscreteIndex();
    // The legend name: "DisplayName" (tags expanded when asked), else the
    // unit's name, else "unit not found"; "no unit data" without element.
    virtual QString GetDisplayName(bool expandTags);
    virtual bool getDrawOutline();
    virtual bool getMouseData();
    virtual QString GetPlotType();
    virtual qint64 getPointer();
    virtual QString GetPointType();
    virtual qint64 GetScaleIndex();
    virtual qint64 getTransparency();
    virtual QString getUnitName();
    // Expands "<value>" and "<label>" (letter case ignored) from the bound
    // unit; unchanged without a unit.
    virtual QString parseDisplayTags(const QString& text);
    virtual void SetColor(Color colour);
    virtual void SetDiscreteIndex(qint64 index);
    virtual void SetDisplayName(const QString& name);
    virtual void setDrawOutline(bool on);
    virtual void setMouseData(bool on);
    virtual void SetPlotType(const QString& plotType);
    virtual void setPointer(qint64 shape);
    virtual void SetPointType(const QString& pointType);
    virtual void SetScaleIndex(qint64 index);
    virtual void setTransparency(qint64 opacityPercent);

    // ---- loading a report range ----
    // Fills DateCache/ValueCache for the window [startDate, endDate] (now
    // and start + 1 day when missing): the last record before the start,
    // every record inside, the first record after the end. A live report
    // ("24", "LastHour") with valid data only rolls the cached points
    // forward. The caller holds DataAccessSemaphore.
    virtual void RunQuery(const QString& reportType, std::optional<double> startDate, std::optional<double> endDate);

    // ---- live values ----
    // Takes DataAccessSemaphore, trying again a few times over about a
    // second while another thread holds it; an empty permit when it stayed
    // taken. The drawing waits no longer than this, so it cannot hang a
    // redraw thread on a lock that is never given back.
    SemaphorePermit TakeDataLockBounded();
    // Main thread: queues (date, value) when the loaded range is valid and
    // live, and enters the series in the live-values set.
    virtual void hasNewLiveDatapoint(double date, double value);
    // Redraw thread: merges the queued values into the arrays under
    // DataAccessSemaphore and rolls off the points the window has left.
    // Catches everything. The lock is tried once: when a drawing holds it,
    // the queue is left for the next cycle and the series entered in the
    // live-values set again.
    virtual void AddWaitingDatapointsThreaded();

    // ---- drawing on a line graph (graphs/layers/) ----
    // Turns the loaded points into the layers of this series' plot type on
    // `chart`; `start` and `end` are the plotted range (the range RunQuery
    // loaded), `yAxis` the lane axis for a series drawn in the binary lanes
    // (scale index 2), null otherwise. Fits the first and last points to the
    // range, reshapes lane plot types in place, sets includeInLegend and
    // myLayer as the plot type says. Returns the main layer or null. Errors
    // pass to the caller, which holds DataAccessSemaphore for the whole call
    // and adds the legend key afterwards from includeInLegend.
    virtual chart::Layer* DrawChart(chart::XYChart* chart, std::optional<double> start, std::optional<double> end,
                                    chart::Axis* yAxis);
    // One scatter layer of the point type's symbols (none for "none"), put
    // in myLayer; inferred first and last points get no symbol.
    virtual void DrawScatterChart(chart::XYChart* chart, chart::Axis* yAxis);
    // The point type's marker at (x, y) in the painter's current pen/brush;
    // the painter is not touched for "none" or an unknown type.
    virtual void DrawDot(QPainter* g, int x, int y);

    // Lane reshaping: overwrite ValueCache in place (and fill invertedData,
    // HVACValue or adjustedDateCache), clear DataValidForAdjustment so the
    // next query reloads. Lane number d = getDiscreteIndex().
    // On (> 0, NaN too) -> d + 0.45, off -> d - 0.45; with removeOff, off
    // points are dropped from both caches and on points become d; with
    // makeInverted invertedData gets the mirror level.
    void ConformToBinaryData(bool removeOff, bool makeInverted);
    // Upper edge in ValueCache, lower edge in invertedData.
    void makeLogicFilledData();
    void makeLogicCenteredData();
    // Five-minute motion band: adjustedDateCache gets the step dates,
    // ValueCache/invertedData the upper/lower edges (one more entry than
    // adjustedDateCache). Raises NilObjectException without start or end,
    // OutOfBoundsException when end lies 300 s or more before start.
    void makeMotionReportSteps(std::optional<double> start, std::optional<double> end);
    // HVAC state codes 0, 1, 2, other -> three lane-level series.
    void makeHVACData();
    // A lane fill colour "&hAA" + rgb: the series' alpha for its opacity
    // plus `extraAlpha` (the grey off-fill is 25 steps fainter), opacities
    // below 10 taken as 10 so the sum never wraps past 255.
    int laneFillColour(int rgb, int extraAlpha);

    // ---- point data ----
    // Adds this series' colour and its laid-out points (from myLayer) to the
    // point data; nothing without a layer.
    virtual void makeLayerPointData(chart::XYChart& chart, cLayerPointData& pointData);

    // Report types that keep their data between drawings.
    static bool isLiveReportType(const QString& reportType);
    // The chart colour's transparency byte for an opacity in percent:
    // 255 - 2.55 * opacity, rounded half away from zero (the odd steps 90,
    // 70, 50, 30, 10 give 26, 77, 128, 179, 230), low 8 bits. Every series
    // colour and every layer fill uses this one rule.
    static int chartAlpha(qint64 opacityPercent);

private:
    CXML& element(const char* operation) const;
    void rollForward(double windowStart);
    void readFromStore(double windowStart, double windowEnd, double& firstDuration);
    void mergeQueued(double windowStart, bool& lockHeld);
    qint64 rollOff(double windowStart);
    QString unitNameForLog() const;
    void logDebug(const QString& line) const;

    // A malformed "color" was reported for this series already.
    bool m_loggedBadColour = false;
    // The last merge found the data lock taken and said so; cleared by the
    // next merge that gets it.
    bool m_mergeDeferred = false;

    // Date of the last record the most recent store read took; queued live
    // values older than it were stored before that read and are in the
    // arrays already. None until a store read completes.
    std::optional<double> m_loadedThrough;
};

using cSavedQueryRef = std::shared_ptr<cSavedQuery>;
