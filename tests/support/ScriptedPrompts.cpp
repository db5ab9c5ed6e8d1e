/*
 * Each question passes through three steps in a fixed order: it is appended to `asked`, `onAsk`
 * runs if set, and next() takes an answer from the queue of its kind. Because the answer is taken
 * last, `onAsk` can still queue the answer to the very question it is looking at. The two message
 * calls stop after `onAsk`, having nothing to return.
 */
#include "tests/support/ScriptedPrompts.h"

#include <QWidget>

namespace testsupport {

ScriptedPrompts::Question ScriptedPrompts::record(Kind kind, QWidget* parent, const QString& text)
{
    // The flag keeps a window with an empty objectName apart from no window at all.
    Question question{kind, text, parent ? parent->objectName() : QString(), parent != nullptr, {}, {}};
    asked.push_back(question);
    // A copy: a handler that asks again must not see this one move.
    return question;
}

bool ScriptedPrompts::askYesNo(QWidget* parent, const QString& prompt)
{
    const Question q = record(Kind::YesNo, parent, prompt);
    if (onAsk)
        onAsk(q);
    return next(m_yesNo, false);
}

std::optional<QString> ScriptedPrompts::askName(QWidget* parent, const std::optional<QString>& current)
{
    // No current name and an empty one are both recorded as empty text.
    const Question q = record(Kind::Name, parent, current.value_or(QString()));
    if (onAsk)
        onAsk(q);
    return next(m_names, std::optional<QString>());
}

std::optional<QColor> ScriptedPrompts::askColour(QWidget* parent, const QString& prompt, const QColor&)
{
    const Question q = record(Kind::Colour, parent, prompt);
    if (onAsk)
        onAsk(q);
    return next(m_colours, std::optional<QColor>());
}

std::optional<QString> ScriptedPrompts::askFolder(QWidget* parent, const QString& title, const QString&, const QString&,
                                                  const QString&)
{
    const Question q = record(Kind::Folder, parent, title);
    if (onAsk)
        onAsk(q);
    return next(m_folders, std::optional<QString>());
}

std::optional<QString> ScriptedPrompts::askSaveFile(QWidget* parent, const QString&, const QString&,
                                                    const QString& proposedName)
{
    const Question q = record(Kind::SaveFile, parent, proposedName);
    if (onAsk)
        onAsk(q);
    return next(m_files, std::optional<QString>());
}

std::optional<QVariant> ScriptedPrompts::popUp(QWidget* parent, const std::vector<PopupRow>& rows, const QPoint&)
{
    // Built here instead of in record(), since the rows and tags must be filled in before the copy
    // goes into `asked`.
    Question q{Kind::PopUp, QString(), parent ? parent->objectName() : QString(), parent != nullptr, {}, {}};
    for (const PopupRow& row : rows) {
        q.rows << (row.separator ? QStringLiteral("-") : row.text);
        // A separator takes an invalid tag so that both lists stay in step: for "A", separator,
        // "B", the tag of "B" is tags[2].
        q.tags.push_back(row.separator ? QVariant() : row.tag);
    }
    asked.push_back(q);
    if (onAsk)
        onAsk(q);
    return next(m_popUps, std::optional<QVariant>());
}

void ScriptedPrompts::showMessage(QWidget* parent, const QString& message)
{
    const Question q = record(Kind::Message, parent, message);
    if (onAsk)
        onAsk(q);
}

void ScriptedPrompts::tell(QWidget* parent, const QString& message)
{
    const Question q = record(Kind::Tell, parent, message);
    if (onAsk)
        onAsk(q);
}

}  // namespace testsupport
