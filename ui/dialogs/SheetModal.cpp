#include "ui/dialogs/SheetModal.h"

#include "platform/Baton.h"

#include <QDialog>

namespace SheetModal {

void run(QDialog& dialog, QWidget* parent)
{
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.exec();
    // The nested loop let the baton go while it waited.
    Baton::Acquire();
}

}  // namespace SheetModal
