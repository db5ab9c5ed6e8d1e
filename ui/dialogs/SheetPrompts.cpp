/*
 * Passes the two overridden prompts on to the static Ask of their sheets, which return the user's
 * answer.
 */
#include "ui/dialogs/SheetPrompts.h"

#include "ui/dialogs/AreYouSureDialog.h"
#include "ui/dialogs/EnterNameWindow.h"

bool SheetPrompts::askYesNo(QWidget* parent, const QString& prompt)
{
    return AreYouSureDialog::Ask(parent, prompt);
}

std::optional<QString> SheetPrompts::askName(QWidget* parent, const std::optional<QString>& current)
{
    return EnterNameWindow::Ask(parent, current);
}
