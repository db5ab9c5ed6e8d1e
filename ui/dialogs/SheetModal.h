#pragma once
// How the small question sheets are shown: window-modal over the asking
// window (modal on their own without one), waiting in a nested loop until
// a button hides them.

class QDialog;
class QWidget;

namespace SheetModal {

// Returns when the dialog has been hidden; the caller holds the baton
// again.
void run(QDialog& dialog, QWidget* parent);

}  // namespace SheetModal
