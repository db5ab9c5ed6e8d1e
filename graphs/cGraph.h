#pragma once
// One saved graph or gauge. Every setting the user makes lives in the graph's
// settings document (MyXML), a "GRAPH" child of the preferences' container
// "SavedGraphs"; the object reads and writes it directly, so each change is
// in the preferences at once and reaches the file with the next
// SavePreferences. The object adds what exists only while the program runs:
// its series, its Graphs-menu entry, its windows, its last picture and
// mouse-over data, and the host clients subscribed to its pictures.
//
// The settings document's keys, readers' defaults and writers are listed
// in GraphSettingsKeys.h.
//
// Lifetime: the registry (GraphingModule) holds every graph by shared
// reference; a redraw thread keeps its own reference to the graph it draws,
// so a graph deleted meanwhile stays valid until that drawing ends and is
// then dropped (isDeleted()). Calls queued for the main thread hold a graph
// weakly: they can outlive the program's objects, which the graph's menu
// entry needs.
//
// Threads: everything runs on the main thread except BuildGraph on a
// redraw thread, makeLongTermGraphThreaded and SaveImageNow(false), which
// read the settings (the getters, the chart fonts, translateColorAndOpacity)
// and write LastImage, layerPointData and currentHTMLMap. Threads are
// cooperative, so one key's read or write is never interleaved.

#include "core/CXML.h"
#include "platform/DateValue.h"
#include "platform/FolderItem.h"
#include "store/RepeatReport.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class cDatabase;
class cSavedQuery;
class cLayerPointData;
class cTargetCommand;
class GraphingModule;

namespace GraphViews {
class GraphWindowLink;
class GraphEditorLink;
class GraphMenuLink;
}  // namespace GraphViews

class cGraph;
using GraphRef = std::shared_ptr<cGraph>;
using SavedQueryRef = std::shared_ptr<cSavedQuery>;
using LayerPointDataRef = std::shared_ptr<cLayerPointData>;
using UnitPtr = std::shared_ptr<cDatabase>;

class cGraph : public std::enable_shared_from_this<cGraph> {
public:
    // A graph of `graphs`, which outlives it: the registry it enters, the
    // work sets it is queued in and the threads that draw it.
    explicit cGraph(GraphingModule& graphs);
    ~cGraph();
    cGraph(const cGraph&) = delete;
    cGraph& operator=(const cGraph&) = delete;

    // ---- properties ----

    // HTML image map of the last line-graph picture (line renderer).
    QString currentHTMLMap;
    // "graph" (line and state graph) or "gauge"; empty counts as "graph".
    QString graphType;
    // The last rendered picture; null until the first drawing and after
    // clearAllQueryData.
    QImage LastImage;
    // Mouse-over point data of the last line-graph picture, or null.
    LayerPointDataRef layerPointData;
    // The editors open on this graph; set and cleared by the editors.
    GraphViews::GraphEditorLink* myEditGaugeWindow = nullptr;
    GraphViews::GraphEditorLink* MyEditWindow = nullptr;
    // The Graphs-menu entry; made by LoadFromXML or SetName.
    std::unique_ptr<GraphViews::GraphMenuLink> MyMenuitem;
    // The series, in the order of the "SavedQuery" children. The main
    // thread may change the list while a drawing yields, so a drawing walks
    // a copy of it.
    std::vector<SavedQueryRef> MyQueries;
    // The open graph window; cleared by the window when it closes.
    GraphViews::GraphWindowLink* MyWindow = nullptr;
    // The settings document, owned by the preferences document.
    CXMLRef MyXML;
    // The graph's name: its key in the name index.
    QString Name;
    // Open the graph window when the next picture arrives.
    bool openWindowAtNextImage = false;
    // Host clients subscribed to the pictures; each id once.
    std::vector<double> SubscribedIDs;
    // The graph id: its key in the id index.
    double UniqueID = 0;

    // The debug flag (extra log lines about arriving values). Setting it
    // passes it to every series and stores "DEBUGAddDatapoint" (removed when
    // off) when the graph has series.
    bool DEBUGAddDatapoint() const { return mDEBUGAddDatapoint; }
    void setDEBUGAddDatapoint(bool value);

    // Chart font names: the graph's "font" when present (even empty), else
    // the preferences' "font" (default "Helvetica"), then "|0", "|1", "|3".
    QString fontNormal() const;
    QString fontBold() const;
    QString fontBoldItalic() const;

    // True once Delete has run: the graph is out of the registry, the work
    // sets and the preferences, and is drawn and delivered no more.
    bool isDeleted() const { return mDeleted; }

    // The graph model this graph belongs to.
    GraphingModule& graphs() const { return *mGraphs; }

    // ---- operations ----

    // Series membership.
    void AddUnit(const UnitPtr& unit);
    SavedQueryRef GetQueryByUnitID(double id) const;
    void RemoveUnit(double id);
    // Removes this very series (its element leaves MyXML); nothing when the
    // graph does not hold it. For lists that show one unit in two series.
    void RemoveQuery(const SavedQueryRef& series);

    // Render dispatch. On the main thread: queues the graph and wakes a
    // redraw thread, returns false. On a worker: draws with the renderer of
    // the graph's kind; true when a new picture is in LastImage.
    bool BuildGraph();
    void clearAllQueryData();
    // A value was stored for `unit`; null: the timed update.
    void DataHasUpdated(cDatabase* unit);
    void invalidateLocalCache(cDatabase* unit);
    bool isBeingDisplayed() const;
    void logTime(double start);
    QImage RebuildForAlternateDate(const std::optional<DateValue>& date);

    // Registry.
    void Delete();
    GraphRef Duplicate();

    // Settings accessors (one key each).
    bool GetAppendDate() const;
    bool GetAutoscale(qint64 axis) const;
    bool GetDrawBackground() const;
    QString GetHeight() const;
    bool GetKeepUpdated() const;
    QString GetLegendLocation() const;
    std::optional<DateValue> GetReportDate() const;
    QString GetReportType() const;
    QString GetSecondaySuffix() const;
    QString GetSuffix() const;
    QString GetWidth() const;
    void SetAppendDate(bool value);
    void SetAutoscale(bool value, qint64 axis);
    void SetDrawBackground(bool value);
    void SetHeight(const QString& value);
    void SetImageSaveType(const QString& value);
    void SetKeepUpdated(bool value);
    void SetLegendLocation(const QString& value);
    void SetReportDate(const std::optional<DateValue>& date);
    void SetReportType(const QString& value);
    void SetSecondarySuffix(const QString& value);
    void SetSuffix(const QString& value);
    void SetWidth(const QString& value);
    void SetYAxisEnd(double value, qint64 axis);
    void SetYAxisStart(double value, qint64 axis);

    // Binding and naming.
    void LoadFromXML(const CXMLRef& element);
    void SetName(const QString& name);

    // The renderers by kind (GraphRenderers.h); null image: no picture.
    QImage makeGraphTypeGraph();
    QImage makeFullCircleMeter();
    QImage makeHorizontalBarGauge();
    QImage makeHorizontalMeterGauge();
    QImage makeRoundMeter();
    QImage makeSemicircleMeter();
    QImage makeSquareMeter(qint64 orientation);
    QImage makeVerticalBarGraph();
    QImage makeVerticalMeterGauge();
    QImage makeWideMeter();

    // Picture delivery and windows (main thread).
    void RedrawImageNow();
    void ShowEditWindow();
    void ShowWindow();

    // Image files.
    FolderItem GetImageFile() const;
    FolderItem GetRawImageFile() const;
    void SetImageFile(const FolderItem& file);
    // Writes LastImage to GetImageFile(); onMainThread: the editor's call.
    void SaveImageNow(bool onMainThread);

    // Host subscriptions and long-term graphs.
    void SubscribeForUpdates(double client);
    void UnSubscribeForUpdates(double client);
    // Queues the host's request (its keyed "startdate" and "EndDate") for
    // a redraw thread.
    void makeLongTermGraph(const std::shared_ptr<cTargetCommand>& request);
    // What a long-term drawing yields: the picture and its point data.
    struct LongTermPicture {
        QImage picture;
        LayerPointDataRef pointData;
    };
    // On a redraw thread: draws the graph as a line graph over the request's
    // range from a copy of its settings; the graph itself is not changed.
    LongTermPicture makeLongTermGraphThreaded(const cTargetCommand& request);

    // Chart colour 0xAARRGGBB (inverted alpha) of a colour at an opacity in
    // percent.
    qint64 translateColorAndOpacity(CXML::Color color, qint64 opacity) const;

    // The Graphs-menu text for `name`: the name, then " (" + title + ")"
    // when the "title" is not empty and differs from the name (letter case
    // ignored).
    QString menuText(const QString& name) const;

private:
    friend class GraphDrawingCopy;
    void makeOrRetitleMenuItem(const QString& text);
    void loadSeries();
    QString baseFontName() const;

    // Tells a save of the picture file that fails, given how it failed.
    void imageSaveFailed(const QString& line, int kind);
    // A save went through: the failures counted since the last line are told.
    void imageSaveWentThrough();

    GraphingModule* mGraphs;
    // A full or read-only disk fails the picture's save at every redraw, ten
    // seconds apart: told once, then counted.
    static const RepeatReport::Texts& imageSaveFailureTexts();
    RepeatReport mImageSaveFailures{imageSaveFailureTexts()};
    bool mDEBUGAddDatapoint = false;
    bool mDeleted = false;
    // A detached copy for one drawing: not registered, no menu entry.
    bool mDetached = false;
};
