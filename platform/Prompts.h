#pragma once
// Every modal question the program asks the user goes through this one
// interface: the yes/no question before an action that cannot be undone, the
// name of a new or renamed display, a colour, a file to save to, a pop-up
// menu of choices, and a plain message. It is one of the services the
// program hands down (Services::prompts): the program hands in its dialogs,
// a test a scripted double that answers at once, so no test ever waits on a
// modal loop; code that runs with no windows answers through LogPrompts.
//
// Each call waits until the user has answered and then returns the answer;
// the dialog made for one question is gone afterwards, so nothing carries
// over to the next one. The one exception is `tell`, which returns at once.
// Main thread only.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class QWidget;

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

    // A message the user acknowledges later: shown, and the call returns at
    // once, running no event loop of its own. For code that must not wait
    // for an answer, such as start-up, or where no one may be there to give
    // one (the offscreen platform).
    virtual void tell(QWidget* parent, const QString& message) = 0;
};
