#pragma once
// The sheet that asks for a display's name, for a new graph or gauge and
// for "Rename...": a framed prompt, one field, OK (Return) and Cancel
// (Escape). It records only which button ended it; the asking window reads
// the field. The name is taken as typed: not trimmed, not checked, empty
// and duplicate names included.

#include "ui/common/ControlTable.h"

#include <QDialog>
#include <QString>

#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class EnterNameWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 429;
    static constexpr int kHeight = 152;
    static inline const QString kPrompt = QStringLiteral("Give this display a name:");

    explicit EnterNameWindow(QWidget* parent = nullptr);

    QGroupBox* PromptGroupbox() const { return mGroup; }
    QLineEdit* EditField1() const { return mField; }
    QLabel* StaticText1() const { return mLabel; }
    QPushButton* OKButton() const { return mOK; }
    QPushButton* CancelButton() const { return mCancel; }

    // False until OK is pressed; Cancel sets it false again.
    bool ReturnValue = false;

    // The calling protocol: a fresh sheet over `parent`, the field holding
    // `currentName` and focused when renaming (empty for a new display);
    // the typed name on OK, nothing on Cancel or any other dismissal.
    static std::optional<QString> Ask(QWidget* parent, const std::optional<QString>& currentName);

    // The sheet's controls.
    static const ui::ControlTable& Controls();

protected:
    // Closing by any other way than the buttons leaves ReturnValue as it is.
    void reject() override;

private:
    void OKButton_Action();
    void CancelButton_Action();

    QGroupBox* mGroup;
    QLabel* mLabel;
    QLineEdit* mField;
    QPushButton* mCancel;
    QPushButton* mOK;
};
