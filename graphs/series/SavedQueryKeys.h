#pragma once
// The keys of a series' "SavedQuery" element and the defaults its readers
// pass. The element lives inside its graph's "GRAPH" element, so saving the
// preferences persists it. Values are the keyed document's text forms.

#include <QString>

namespace SavedQueryKeys {

inline const QString kElementName = QStringLiteral("SavedQuery");

inline const QString kUniqueID = QStringLiteral("UniqueID");            // number, 0: the bound unit's id
inline const QString kName = QStringLiteral("Name");                    // text: the unit's name as last seen
inline const QString kColor = QStringLiteral("color");                  // colour "r, g, b"
inline const QString kTrans = QStringLiteral("Trans");                  // integer, opacity in percent
inline const QString kPlotType = QStringLiteral("PlotType");            // text
inline const QString kPointType = QStringLiteral("PointType");          // text
inline const QString kScaleIndex = QStringLiteral("ScaleIndex");        // 0 primary, 1 secondary, 2 binary lanes
inline const QString kDiscreteIndex = QStringLiteral("discreteIndex");  // binary lane
inline const QString kDrawOutline = QStringLiteral("drawOutline");      // Boolean, gauge pointer edge
inline const QString kMouseOver = QStringLiteral("mouseOver");          // Boolean, contributes point data
inline const QString kPointerType = QStringLiteral("pointerType");      // integer, meter pointer shape 0..7
inline const QString kDisplayName = QStringLiteral("DisplayName");      // text, may hold <value> and <label>
// Gauge pointer geometry, read and written on the element directly.
inline const QString kStartOffset = QStringLiteral("startOffset");
inline const QString kEndOffset = QStringLiteral("endOffset");
inline const QString kWidthRatio = QStringLiteral("widthRatio");

constexpr qint64 kDefaultTrans = 100;
inline const QString kDefaultPlotType = QStringLiteral("smooth");
inline const QString kDefaultPointType = QStringLiteral("none");
constexpr qint64 kDefaultScaleIndex = 0;
constexpr double kDefaultDiscreteIndex = 1;
constexpr bool kDefaultDrawOutline = false;
constexpr bool kDefaultMouseOver = false;
constexpr qint64 kDefaultPointerType = 5;
// Pointer geometry as the gauge renderers draw a series without the keys,
// and as the gauge editor's list shows and resets it.
constexpr double kRendererStartOffset = -0.15;
constexpr double kRendererEndOffset = 0.95;
constexpr double kEditorStartOffset = -0.2;
constexpr double kEditorEndOffset = 1;
constexpr double kDefaultWidthRatio = 1;

}  // namespace SavedQueryKeys
