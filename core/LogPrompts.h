#pragma once
// The prompts of code that runs with no windows to ask in (the store's jobs
// in tests and tools, before the program hands in its dialogs): a message
// goes to the log, a question is logged and answered no, so nothing is
// removed without a yes, and every other question is cancelled.

#include "platform/Prompts.h"

class LogPrompts final : public Prompts {
public:
    bool askYesNo(QWidget* parent, const QString& prompt) override;
    std::optional<QString> askName(QWidget* parent, const std::optional<QString>& current) override;
    std::optional<QColor> askColour(QWidget* parent, const QString& prompt, const QColor& start) override;
    std::optional<QString> askSaveFile(QWidget* parent, const QString& typeName, const QString& suffix,
                                       const QString& proposedName) override;
    std::optional<QString> askFolder(QWidget* parent, const QString& title, const QString& prompt,
                                     const QString& actionButton, const QString& startFolder) override;
    std::optional<QVariant> popUp(QWidget* parent, const std::vector<PopupRow>& rows, const QPoint& globalPos) override;
    void showMessage(QWidget* parent, const QString& message) override;
    void tell(QWidget* parent, const QString& message) override;
};
