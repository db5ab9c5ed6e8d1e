#include "ui/dialogs/AreYouSureDialog.h"

#include "platform/Baton.h"
#include "ui/dialogs/SheetModal.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

AreYouSureDialog::AreYouSureDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Untitled"));
    setFixedSize(kWidth, kHeight);
    SheetModal::useSystemFont(*this);

    mGroup = new QGroupBox(this);
    mGroup->setObjectName(QStringLiteral("GroupBox1"));
    mGroup->setGeometry(20, 20, 352, 103);

    mPrompt = new QLabel(QStringLiteral("Are You Sure?"), this);
    mPrompt->setObjectName(QStringLiteral("PromptText"));
    mPrompt->setGeometry(40, 29, 323, 42);
    mPrompt->setWordWrap(true);
    mPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A prompt may carry a unit name from the host: never read as markup.
    mPrompt->setTextFormat(Qt::PlainText);
    mPrompt->setTextInteractionFlags(Qt::NoTextInteraction);

    mCancel = new QPushButton(QStringLiteral("Cancel"), this);
    mCancel->setObjectName(QStringLiteral("CancelButton"));
    mCancel->setGeometry(187, 91, 80, 20);
    mCancel->setAutoDefault(false);

    mOK = new QPushButton(QStringLiteral("OK"), this);
    mOK->setObjectName(QStringLiteral("OKButton"));
    mOK->setGeometry(279, 91, 80, 20);
    mOK->setDefault(true);

    setTabOrder(mOK, mCancel);
    setTabOrder(mCancel, mPrompt);
    setTabOrder(mPrompt, mGroup);

    connect(mOK, &QPushButton::clicked, this, [this] { OKButton_Action(); });
    connect(mCancel, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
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

void AreYouSureDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        mCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AreYouSureDialog::reject()
{
    hide();
}

bool AreYouSureDialog::Ask(QWidget* parent, const QString& prompt)
{
    // Not deleted on close: exec would delete it before its answer is read.
    QPointer<AreYouSureDialog> dialog = new AreYouSureDialog(parent);
    dialog->PromptText()->setText(prompt);
    SheetModal::run(*dialog, parent);
    // A parent closed meanwhile took the sheet with it: no answer is no.
    const bool reply = dialog && dialog->MyReply;
    if (dialog) {
        dialog->close();
        delete dialog.data();
    }
    return reply;
}
