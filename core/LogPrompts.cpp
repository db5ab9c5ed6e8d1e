/*
 * Answers each prompt at once without touching a widget: text for the user goes through WriteLog,
 * so it may come from any thread, and the other questions return empty without logging.
 */
#include "core/LogPrompts.h"

#include "core/Log.h"

bool LogPrompts::askYesNo(QWidget*, const QString& prompt)
{
    Globals::WriteLog(prompt + QStringLiteral(" (no one to answer: nothing was changed)"), Globals::kOrdinary);
    return false;
}

std::optional<QString> LogPrompts::askName(QWidget*, const std::optional<QString>&)
{
    // No value means cancelled; an empty QString would count as an answer.
    return std::nullopt;
}

std::optional<QColor> LogPrompts::askColour(QWidget*, const QString&, const QColor&)
{
    // Returning the start colour instead would look like a choice.
    return std::nullopt;
}

std::optional<QString> LogPrompts::askSaveFile(QWidget*, const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

std::optional<QString> LogPrompts::askFolder(QWidget*, const QString&, const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

std::optional<QVariant> LogPrompts::popUp(QWidget*, const std::vector<PopupRow>&, const QPoint&)
{
    return std::nullopt;
}

void LogPrompts::showMessage(QWidget*, const QString& message)
{
    Globals::WriteLog(message, Globals::kOrdinary);
}

void LogPrompts::tell(QWidget* parent, const QString& message)
{
    // Ends as the same single log line as showMessage.
    showMessage(parent, message);
}
