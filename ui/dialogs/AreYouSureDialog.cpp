#include "ui/dialogs/AreYouSureDialog.h"

#include "ui/common/ControlTable.h"
#include "ui/dialogs/SheetModal.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

const ui::ControlTable& AreYouSureDialog::Controls()
{
    using ui::ControlKind;
    static const ui::ControlTable table{
        {.name = "GroupBox1", .kind = ControlKind::GroupBox, .geometry = {20, 20, 352, 103}, .tabIndex = 3},
        // A prompt may carry a unit name from the host: the label shows
        // plain text, never markup, in the system font at its own size.
        {.name = "PromptText",
         .kind = ControlKind::MultiLabel,
         .parent = "GroupBox1",
         .geometry = {40, 29, 323, kPromptHeight},
         .text = "Are You Sure?",
         .tabIndex = 2,
         .textColor = Qt::black},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox1",
         .geometry = {187, 91, 80, 20},
         .text = "Cancel",
         .tabIndex = 1,
         .role = ui::ButtonRole::Cancel},
        {.name = "OKButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox1",
         .geometry = {279, 91, 80, 20},
         .text = "OK",
         .tabIndex = 0,
         .role = ui::ButtonRole::Default},
    };
    return table;
}

AreYouSureDialog::AreYouSureDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AreYouSureDialog"));
    setWindowTitle(QStringLiteral("Untitled"));
    setFixedSize(kWidth, kHeight);
    ui::BuildControls(this, Controls());
    mGroup = ui::Control<QGroupBox>(this, QStringLiteral("GroupBox1"));
    mPrompt = ui::Control<QLabel>(this, QStringLiteral("PromptText"));
    mCancel = ui::Control<QPushButton>(this, QStringLiteral("CancelButton"));
    mOK = ui::Control<QPushButton>(this, QStringLiteral("OKButton"));

    connect(mOK, &QPushButton::clicked, this, [this] { OKButton_Action(); });
    connect(mCancel, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
}

void AreYouSureDialog::showEvent(QShowEvent* event)
{
    // A prompt longer than the label's two lines (a long unit name) takes
    // the free room above the buttons rather than lose its last line: the
    // user answers a question that cannot be undone and reads all of it.
    const int needed = mPrompt->heightForWidth(mPrompt->width());
    const int room = mCancel->y() - kPromptGap - mPrompt->y();
    mPrompt->resize(mPrompt->width(), std::clamp(needed, kPromptHeight, std::max(kPromptHeight, room)));
    QDialog::showEvent(event);
}

void AreYouSureDialog::OKButton_Action()
{
    MyReply = true;
    hide();
}

void AreYouSureDialog::CancelButton_Action()
{
    MyReply = false;
    hide();
}

void AreYouSureDialog::reject()
{
    hide();
}

bool AreYouSureDialog::Ask(QWidget* parent, const QString& prompt)
{
    return SheetModal::ask<AreYouSureDialog>(
        parent, [&](AreYouSureDialog& d) { d.PromptText()->setText(prompt); },
        [](AreYouSureDialog& d) { return d.MyReply; }, false);
}
