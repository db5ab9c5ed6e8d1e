#pragma once
// The program's prompts: its own sheets for the yes/no question
// (AreYouSureDialog) and the display name (EnterNameWindow), the Qt dialogs
// for the rest. The program makes them and hands them down in its services.

#include "ui/common/Prompts.h"

class SheetPrompts : public ui::QtPrompts {
public:
    bool askYesNo(QWidget* parent, const QString& prompt) override;
    std::optional<QString> askName(QWidget* parent, const std::optional<QString>& current) override;
};
