#pragma once
// The Qt dialogs behind the program's prompts (platform/Prompts.h), and the
// plain text of a menu item.

#include "platform/Prompts.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace ui {

// The Qt dialogs. The program's own sheets for the yes/no question and the
// name replace the two methods in a subclass when they exist. A pop-up menu
// with more rows than its screen holds comes in groups that fit
// (ui/common/LongMenu.h): the "+" menus of units in both editors, and the
// menu of a series' unit.
class QtPrompts : public Prompts {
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
    // A window-modal box over `parent`, or a box of its own; it deletes
    // itself when closed.
    void tell(QWidget* parent, const QString& message) override;

    QtPrompts() = default;
    QtPrompts(const QtPrompts&) = delete;
    QtPrompts& operator=(const QtPrompts&) = delete;
    // Closes the boxes still open: they go before the application object,
    // as the program's other windows do.
    ~QtPrompts() override;

private:
    std::vector<QPointer<QWidget>> m_told;
};

// The prompts of `inner`, asked over `window` where the asking code names
// no window of its own: a lower layer (the store deleting records a list
// window asked it to) knows no windows, and its questions belong over the
// window that started the work, not alone in the middle of the screen.
class PromptsOver : public Prompts {
public:
    PromptsOver(Prompts& inner, QWidget* window) : m_inner(inner), m_window(window) {}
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

private:
    QWidget* over(QWidget* parent) const { return parent ? parent : m_window.data(); }

    Prompts& m_inner;
    QPointer<QWidget> m_window;
};

// Text for a menu item or action that is shown exactly as given: Qt would
// take "&" as a mnemonic marker and a tab as the start of a shortcut.
QString PlainMenuText(const QString& text);

// The title of a question's or message's window that has no title of its
// own (the yes/no sheet, the range filter sheet, Qt's message box): the
// asking window's, or the program's name without one. A desktop's window manager shows such a
// window with a title bar of its own, and a person looks there for who
// asks.
QString QuestionTitle(const QWidget* asking);

}  // namespace ui
