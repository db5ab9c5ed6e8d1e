/*
 * Builds the fixed-size, application-modal window of a label above a bar. It holds no progress
 * state of its own: the driver fetches the two controls through the accessors, which look them up
 * by the names in the table, and writes to them.
 */
#include "ui/maintenance/RebuildProgressWindow.h"

#include "ui/common/ControlTable.h"
#include "ui/maintenance/ProgressBars.h"

#include <QLabel>

using ui::ControlKind;

namespace {

ui::ControlTable rebuildControls()
{
    return {
        {.name = "StatusText",
         .kind = ControlKind::Label,
         .geometry = {20, 14, 470, 20},
         .text = RebuildProgressWindow::kInitialText,
         .textColor = Qt::black},
        {.name = "ProgressBar1",
         .kind = ControlKind::ProgressBar,
         .geometry = {20, 46, 470, 20},
         .value = 0,
         .maximum = 100},
    };
}

}  // namespace

RebuildProgressWindow::RebuildProgressWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("RebuildProgressWindow"));
    // A close by the user deletes the window; the driver's QPointer then reads null, and its next
    // write makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(kTitle);
    setFixedSize(510, 86);
    ui::BuildControls(this, rebuildControls());
}

QLabel* RebuildProgressWindow::StatusText() const
{
    return ui::Control<QLabel>(this, QStringLiteral("StatusText"));
}
QProgressBar* RebuildProgressWindow::ProgressBar1() const
{
    return ui::Control<QProgressBar>(this, QStringLiteral("ProgressBar1"));
}
