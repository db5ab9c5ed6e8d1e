#include "ui/dialogs/SheetModal.h"

#include "platform/Baton.h"
#include "ui/common/WindowPlace.h"

#include <QDialog>
#include <QPointer>

namespace SheetModal {

namespace {

// How long a sheet waits for its window to be placed; past it the sheet
// shows wherever that window is then.
constexpr int kPlacingMs = 5000;

}  // namespace

void run(QDialog& dialog, QWidget* parent)
{
    // A sheet is centred over its window as it shows. A window shown a
    // moment ago (an editor that asks for its graph's name as it opens) is
    // not where the window manager will put it until the manager has mapped
    // it: over it only then.
    if (parent) {
        const QPointer<QDialog> sheet(&dialog);
        ui::WaitUntilPlaced(parent->window(), kPlacingMs);
        // Its window went meanwhile, and the sheet with it.
        if (!sheet)
            return;
    }
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.exec();
    // The nested loop let the baton go while it waited.
    Baton::Acquire();
}

}  // namespace SheetModal
