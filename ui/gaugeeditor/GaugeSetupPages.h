#pragma once
// The controls on the three pages of the gauge editor's tab panel
// (TabPanel1): on "Units" the series list with its "+" and "-" buttons, the
// legend box, the three pointer sliders with their captions and the reset
// link; on "Range and Zones" the zone list with its buttons, the scale and
// tick fields and the two drawing boxes; on "Advanced" the bar-graph panel.
//
// The rows are in the window's creation order and follow the tab panel's
// row in the window's control table; geometry is in window coordinates at
// the window's design size (702 x 592).

#include "ui/common/ControlTable.h"

namespace GaugeSetupPages {

// The tab panel's pages, as control-table parents.
inline const QString kUnitsPage = QStringLiteral("TabPanel1#0");
inline const QString kRangeAndZonesPage = QStringLiteral("TabPanel1#1");
inline const QString kAdvancedPage = QStringLiteral("TabPanel1#2");

// Font sizes of the pages' controls, in pixels.
inline constexpr int kListFontPixels = 10;
inline constexpr int kBevelFontPixels = 16;
inline constexpr int kLinkFontPixels = 9;

// The series list's columns: widths (pixels, "*" an equal share of the rest).
inline const QString kUnitColumnWidths = QStringLiteral("*, *, 75, 50, 40, 50, 44, 44, 44");
inline constexpr int kUnitColumns = 9;
inline constexpr int kZoneColumns = 7;
inline constexpr int kListRowHeight = 16;

// The rows of the 24 page controls, from unitListbox to
// ResetPointerLInkLabel, in creation order.
ui::ControlTable controls();

}  // namespace GaugeSetupPages
