#pragma once
// Every modal question the program asks the user goes through this one
// interface: the yes/no question before an action that cannot be undone, the
// name of a new or renamed display, a colour, a file to save to, a pop-up
// menu of choices, and a plain message. The program installs the Qt dialogs
// (QtPrompts); tests install a scripted double that answers at once, so no
// test ever waits on a modal loop.
//
// Each call waits until the user has answered and then returns the answer;
// the dialog made for one question is gone afterwards, so nothing carries
// over to the next one.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class QWidget;

namespace ui {

// One row of a pop-up menu. The text is shown as it is (no mnemonics, no
// markup); the tag identifies the row and is what the menu answers.
struct PopupRow {
    QString text;
    QVariant tag;
    bool enabled = true;
    bool checked = false;
    // A separator line in place of a row; text and tag are ignored.
    bool separator = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // The yes/no question: true when the user answered OK. A dismissal by
    // any other means answers no. Shown over `parent` (a sheet) or alone.
    virtual bool askYesNo(QWidget* parent, const QString& prompt) = 0;

    // The name of a display: `current` is put in the field (renaming, with
    // the focus in the field) or the field starts empty (a new display).
    // The text typed, unchanged (not trimmed, may be empty), or nothing when
    // the user cancelled.
    virtual std::optional<QString> askName(QWidget* parent, const std::optional<QString>& current) = 0;

    // A colour, starting from `start`; nothing when cancelled.
    virtual std::optional<QColor> askColour(QWidget* parent, const QString& prompt, const QColor& start) = 0;

    // A file to save to: `typeName` names the kind of file ("PNG image"),
    // `suffix` its file name ending without the dot, `proposedName` the file
    // name offered. The chosen absolute path, or nothing when cancelled.
    virtual std::optional<QString> askSaveFile(QWidget* parent, const QString& typeName, const QString& suffix,
                                               const QString& proposedName) = 0;

    // A folder: the dialog's title, its prompt, its action button and the
    // folder it starts in. The chosen folder's absolute path, or nothing
    // when cancelled.
    virtual std::optional<QString> askFolder(QWidget* parent, const QString& title, const QString& prompt,
                                             const QString& actionButton, const QString& startFolder) = 0;
    // A pop-up menu of `rows` at `globalPos`: the tag of the chosen row, or
    // nothing when the menu was dismissed.
    virtual std::optional<QVariant> popUp(QWidget* parent, const std::vector<PopupRow>& rows,
                                          const QPoint& globalPos) = 0;

    // A message the user acknowledges.
    virtual void showMessage(QWidget* parent, const QString& message) = 0;

    // The installed prompts: those given to Install, else the Qt dialogs.
    static Prompts& Current();
    // Makes `prompts` the installed prompts (null: the Qt dialogs again) and
    // returns the ones it replaced. The caller keeps ownership.
    static Prompts* Install(Prompts* prompts);
};

// The Qt dialogs. The program's own sheets for the yes/no question and the
// name replace the two methods in a subclass when they exist.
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
};

// Text for a menu item or action that is shown exactly as given: Qt would
// take "&" as a mnemonic marker and a tab as the start of a shortcut.
QString PlainMenuText(const QString& text);

}  // namespace ui
