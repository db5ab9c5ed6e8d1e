#pragma once
// Small window, dialog and menu operations that windows of many kinds share:
// a window's position as text, the screen that shows a window, a pop-up row
// chosen by its tag, the yes/no question and the order of the Graphs menu.
// Main thread only.

#include "ui/common/Prompts.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class MenuBar1;
class QComboBox;
class QScreen;
class QWidget;

namespace Globals {

// "left,top" of the window, in whole screen points: "120,45", "-8,30".
// The place is the window's own area, inside the frame the window manager
// draws (ui::WindowTopLeft), the one SetWindowLocation sets.
QString GetWindowLocation(const QWidget* window);
// Moves the window to a position text. The empty text leaves it; a field
// that is missing or not a number counts as 0, a fraction is cut toward
// zero. The window moves even off every screen (see isOnScreen).
void SetWindowLocation(QWidget* window, const QString& position);
// The first screen whose available area holds the window's top-left corner
// (of its own area, as above; edges included), or null.
QScreen* isOnScreen(const QWidget* window);

// A pop-up row with the given text, for building a context menu.
PopupRow MakeMenuWithName(const QString& text);
// Selects the first row whose tag (item data) equals `value`: numbers by
// value, texts as texts without regard to letter case. False, and the
// selection left, when no row matches.
bool SetupPopupByRowtag(QComboBox* popup, const QVariant& value);

// The yes/no question through `prompts`; true for OK.
bool ShowAreYouSureDialog(Prompts& prompts, QWidget* parent, const QString& prompt);

// Sorts the Graphs menu's graph entries (after "Edit Graph" and its
// separator) of `bar` by their titles; with fewer than two entries nothing
// moves.
void SortGraphMenu(MenuBar1& bar);

}  // namespace Globals
