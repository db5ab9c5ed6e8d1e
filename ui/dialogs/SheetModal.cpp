#include "ui/dialogs/SheetModal.h"

#include "platform/Baton.h"

#include <QDialog>

namespace SheetModal {

namespace {
constexpr int kSystemFontPixels = 13;
}

void run(QDialog& dialog, QWidget* parent)
{
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.exec();
    // The nested loop let the baton go while it waited.
    Baton::Acquire();
}

void useSystemFont(QWidget& window)
{
    QFont font = window.font();
    font.setPixelSize(kSystemFontPixels);
    window.setFont(font);
}

}  // namespace SheetModal
