#pragma once
// The prompts double for tests, handed in where the program hands its
// dialogs (FakeServices carries one): it answers every question at once from the answers a test queued (one queue per
// kind of question), and records every question asked. A question with no queued answer is answered no / cancel /
// dismissed and counted in `unscripted`, so a test can tell that its code asked something it did not expect.

#include "platform/Prompts.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

class ScriptedPrompts : public Prompts {
public:
    // Tell: a message that did not wait (Prompts::tell).
    enum class Kind { YesNo, Name, Colour, SaveFile, Folder, PopUp, Message, Tell };

    // One question as it was asked.
    struct Question {
        Kind kind;
        // The prompt, the current name (renaming), the colour prompt, the
        // proposed file name or the message; empty for a pop-up menu.
        QString text;
        // The asking window's objectName, empty when asked without one.
        QString parentName;
        bool hadParent = false;
        // Pop-up menus: the rows offered, as shown ("-" for a separator).
        QStringList rows;
        std::vector<QVariant> tags;
    };

    ScriptedPrompts() = default;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // Queue the next answer of each kind; nullopt means cancel / dismiss.
    void answerYesNo(bool yes) { m_yesNo.push_back(yes); }
    void answerName(std::optional<QString> name) { m_names.push_back(std::move(name)); }
    void answerColour(std::optional<QColor> colour) { m_colours.push_back(colour); }
    void answerSaveFile(std::optional<QString> path) { m_files.push_back(std::move(path)); }
    void answerFolder(std::optional<QString> path) { m_folders.push_back(std::move(path)); }
    void answerPopUp(std::optional<QVariant> tag) { m_popUps.push_back(std::move(tag)); }
    // Drops the answers no question took, and what was asked: a table of
    // cases starts each case afresh.
    void forget()
    {
        m_yesNo.clear();
        m_names.clear();
        m_colours.clear();
        m_files.clear();
        m_folders.clear();
        m_popUps.clear();
        asked.clear();
        unscripted = 0;
    }

    std::vector<Question> asked;
    int unscripted = 0;
    // Runs while a question is "open", before it is answered: lets a test
    // look at the program's state at that moment.
    std::function<void(const Question&)> onAsk;

    bool askYesNo(QWidget* parent, const QString& prompt) override;
    std::optional<QString> askName(QWidget* parent, const std::optional<QString>& current) override;
    std::optional<QColor> askColour(QWidget* parent, const QString& prompt, const QColor& start) override;
    std::optional<QString> askSaveFile(QWidget* parent, const QString& typeName, const QString& suffix,
                                       const QString& proposedName) override;
    // Records the title.
    std::optional<QString> askFolder(QWidget* parent, const QString& title, const QString& prompt,
                                     const QString& actionButton, const QString& startFolder) override;
    std::optional<QVariant> popUp(QWidget* parent, const std::vector<PopupRow>& rows, const QPoint& globalPos) override;
    void showMessage(QWidget* parent, const QString& message) override;
    void tell(QWidget* parent, const QString& message) override;

private:
    Question record(Kind kind, QWidget* parent, const QString& text);
    // GCC 12 takes a moved-from optional<QString> for uninitialized here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    template <class T>
    T next(std::deque<T>& queue, T fallback)
    {
        if (queue.empty()) {
            ++unscripted;
            return fallback;
        }
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
#pragma GCC diagnostic pop

    std::deque<bool> m_yesNo;
    std::deque<std::optional<QString>> m_names;
    std::deque<std::optional<QColor>> m_colours;
    std::deque<std::optional<QString>> m_files;
    std::deque<std::optional<QString>> m_folders;
    std::deque<std::optional<QVariant>> m_popUps;
};

}  // namespace testsupport
