#pragma once
// A pop-up menu of any number of rows that fits the screen: a menu taller
// than the screen would be laid out by Qt in columns running off its right
// edge (a home of 3,000 units showed about 490 of them, and nothing
// scrolls). Rows that do not fit one menu are grouped, in their order, into
// submenus of consecutive rows, and those again, each menu no taller than
// the screen; each group is titled by the starts of its first and last
// rows ("Ba – Bed"), as far as they tell it from the groups beside it. The
// rows up to the last separator (a current choice above the list) stay at
// the top. A group's rows are made when it first opens, so a menu of 30,000
// rows opens as fast as one of a few dozen.

#include "platform/Prompts.h"

#include <QRect>

#include <vector>

class QMenu;

namespace ui {

// How many rows of `menu`'s look fit one above the other in `area`; at
// least 2.
int MenuRowsThatFit(const QMenu& menu, const QRect& area);

// Fills the empty `menu` with `rows`, no menu holding more than
// `rowsPerMenu` (at least 2). Each row's action carries its tag as data;
// the menu's exec answers the action of a row chosen in any submenu.
// `rows` must outlive the menu's use: the groups read them when they open.
void FillLongMenu(QMenu& menu, const std::vector<PopupRow>& rows, int rowsPerMenu);

}  // namespace ui
