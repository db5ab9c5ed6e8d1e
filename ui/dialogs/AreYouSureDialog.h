#pragma once
// The yes/no sheet asked before an action that cannot be undone: a prompt,
// OK (Return) and Cancel (Escape). It only records which button ended it
// and hides itself; the asking code reads MyReply and then closes it. One
// dialog serves one question, so no answer carries over to the next. The
// user answers for something that cannot be undone and reads all of the
// question first: a prompt longer than the layout's room makes the sheet
// taller, up to the screen's height, and beyond that it scrolls.

#include "ui/common/ControlTable.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

class AreYouSureDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 392;
    static constexpr int kHeight = 143;
    // The prompt label's height in the layout, and the least room it keeps
    // above the buttons when a long prompt makes it taller.
    static constexpr int kPromptHeight = 42;
    static constexpr int kPromptGap = 2;
    // What the sheet leaves of the screen's height for the window manager's
    // title bar and frame around it.
    static constexpr int kScreenMargin = 64;

    explicit AreYouSureDialog(QWidget* parent = nullptr);

    QGroupBox* GroupBox1() const { return mGroup; }
    QPushButton* OKButton() const { return mOK; }
    QPushButton* CancelButton() const { return mCancel; }
    QLabel* PromptText() const { return mPrompt; }

    // False until OK is pressed; Cancel sets it false again.
    bool MyReply = false;

    // The question asked as a sheet over `parent` (modal on its own without
    // one): true for OK, false for Cancel or any other way of dismissing.
    static bool Ask(QWidget* parent, const QString& prompt);

    // The sheet's controls.
    static const ui::ControlTable& Controls();

protected:
    // Closing by any other way than the buttons leaves MyReply as it is.
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void OKButton_Action();
    void CancelButton_Action();
    // Sizes the prompt for its text and the sheet around it.
    void fitPrompt();

    QGroupBox* mGroup;
    QLabel* mPrompt;
    QPushButton* mCancel;
    QPushButton* mOK;
    // Shows the prompt; it scrolls only where the whole prompt would make
    // the sheet taller than the screen.
    QScrollArea* mPromptView;
};
