#pragma once
// The keys of a graph's settings document ("GRAPH", a child of the
// preferences' "SavedGraphs"), in one place for every reader and writer.
// Keys compare with letter case ignored. A missing key reads as the default
// given here; no reader fails on one.
//
// Children: one "SavedQuery" per series, in series order, and one "zone"
// per zone or mark ("zoneStart", "zoneEnd", "zoneColor", "zoneOpacity",
// "zoneMark", "zoneLabel", "zoneLabelColor", "zoneOnTop").

#include <QString>

namespace GraphSettingsKeys {

inline const QString kGraphNode = QStringLiteral("GRAPH");
inline const QString kSavedGraphs = QStringLiteral("SavedGraphs");
inline const QString kSeriesNode = QStringLiteral("SavedQuery");
inline const QString kZoneNode = QStringLiteral("zone");

inline const QString kUniqueID = QStringLiteral("UniqueID");      // double; missing: a fresh id held in memory only
inline const QString kName = QStringLiteral("name");              // text, empty
inline const QString kGraphType = QStringLiteral("graphType");    // "graph" | "gauge", default "graph"
inline const QString kTitle = QStringLiteral("title");            // text; menu text and renderers
inline const QString kReportType = QStringLiteral("ReportType");  // "24" | "LastHour" | "historical", default "24"
inline const QString kReportDate = QStringLiteral("ReportDate");  // date; missing: the current day
inline const QString kStartDate = QStringLiteral("startdate");    // date; long-term drawings only
inline const QString kEndDate = QStringLiteral("EndDate");        // date; long-term drawings only
inline const QString kWidth = QStringLiteral("width");    // "extra" | "long" | "medium" | "compressed", default "long"
inline const QString kHeight = QStringLiteral("height");  // "tall" | "short", default "short"
inline const QString kAutoscale = QStringLiteral("Autoscale");    // + axis 0|1; Boolean, default true
inline const QString kYAxisStart = QStringLiteral("YAxisStart");  // + axis; double, 0
inline const QString kYAxisEnd = QStringLiteral("YAxisEnd");      // + axis; double, renderer's default
inline const QString kSuffix = QStringLiteral("suffix");          // text, empty
inline const QString kSuffix2 = QStringLiteral("suffix2");        // text, empty
inline const QString kFont = QStringLiteral("font");  // text; missing: the preference "font", else "Helvetica"
inline const QString kKeepUpdated = QStringLiteral("keepupdated");  // Boolean, false
inline const QString kImagePath = QStringLiteral("imagepath");      // the chosen file relative to the home folder
inline const QString kImageFormat = QStringLiteral("ImageFormat");  // "png" | "jpeg", default "png"
inline const QString kAppendDate = QStringLiteral("appenddate");    // Boolean, false
inline const QString kVisible = QStringLiteral("visible");          // Boolean, false: window open at the last quit
inline const QString kBounds = QStringLiteral("bounds");            // text, the graph window's
inline const QString kGaugeType = QStringLiteral("GaugeType");      // gauge type name, default "horizMeter"
inline const QString kLegendLocation = QStringLiteral("legendlocation");            // text, "TopLeft"
inline const QString kDrawBackground = QStringLiteral("drawbackground");            // Boolean, false
inline const QString kDebugAddDatapoint = QStringLiteral("DEBUGAddDatapoint");      // "True", or absent
inline const QString kAutoBinaryLabelSize = QStringLiteral("autoBinaryLabelSize");  // Boolean, true
inline const QString kBinaryLabelSize = QStringLiteral("binaryLabelSize");          // integer, 75
inline const QString kDrawLegend = QStringLiteral("drawLegend");                    // Boolean, true
inline const QString kDrawHorizLines = QStringLiteral("DrawHorizLines");            // Boolean, true
inline const QString kDrawVertLines = QStringLiteral("DrawVertLines");              // Boolean, true

// Keys of a "zone" child.
inline const QString kZoneStart = QStringLiteral("zoneStart");            // double, 0
inline const QString kZoneEnd = QStringLiteral("zoneEnd");                // double, 100
inline const QString kZoneColor = QStringLiteral("zoneColor");            // colour, 4455FF
inline const QString kZoneOpacity = QStringLiteral("zoneOpacity");        // integer percent, 100
inline const QString kZoneMark = QStringLiteral("zoneMark");              // Boolean, false: a mark line at the start
inline const QString kZoneLabel = QStringLiteral("zoneLabel");            // text, empty
inline const QString kZoneLabelColor = QStringLiteral("zoneLabelColor");  // colour, black
inline const QString kZoneOnTop = QStringLiteral("zoneOnTop");            // Boolean

inline const QString kDefaultGraphType = QStringLiteral("graph");
inline const QString kGaugeKind = QStringLiteral("gauge");
inline const QString kDefaultReportType = QStringLiteral("24");
inline const QString kLastHour = QStringLiteral("LastHour");
inline const QString kHistorical = QStringLiteral("historical");
inline const QString kDefaultWidth = QStringLiteral("long");
inline const QString kDefaultHeight = QStringLiteral("short");
inline const QString kDefaultLegendLocation = QStringLiteral("TopLeft");
inline const QString kDefaultGaugeType = QStringLiteral("horizMeter");
inline const QString kDefaultImageFormat = QStringLiteral("png");

// Preferences keys the graphs read.
inline const QString kPrefFont = QStringLiteral("font");      // default "Helvetica"
inline const QString kPrefRetina = QStringLiteral("retina");  // Boolean; absent counts as on
inline const QString kDefaultFontName = QStringLiteral("Helvetica");

}  // namespace GraphSettingsKeys
