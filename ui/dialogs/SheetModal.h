#pragma once
// How the small question sheets are shown: window-modal over the asking
// window (modal on their own without one), waiting in a nested loop until
// a button hides them.

#include <QDialog>
#include <QPointer>

class QWidget;

namespace SheetModal {

// Returns when the dialog has been hidden, or at once when `parent` went
// (and the dialog with it) while it waited for `parent` to be placed on
// screen; the caller holds the baton again.
void run(QDialog& dialog, QWidget* parent);

// One question: a fresh sheet over `parent`, filled by `fill`, shown until
// a button hides it, its answer taken by `read`, then closed and deleted.
// A sheet that its parent took with it answers `none`.
template <class Sheet, class Fill, class Read, class Answer>
Answer ask(QWidget* parent, Fill fill, Read read, const Answer& none)
{
    // Not deleted on close: exec would delete it before its answer is read.
    QPointer<Sheet> sheet = new Sheet(parent);
    fill(*sheet);
    run(*sheet, parent);
    if (!sheet)
        return none;
    Answer answer = read(*sheet);
    sheet->close();
    delete sheet.data();
    return answer;
}

}  // namespace SheetModal
