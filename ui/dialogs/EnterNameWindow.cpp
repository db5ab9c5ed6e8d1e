#include "ui/dialogs/EnterNameWindow.h"

#include "ui/dialogs/SheetModal.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

EnterNameWindow::EnterNameWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(kPrompt);
    // No close box: OK and Cancel are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);
    SheetModal::useSystemFont(*this);

    mGroup = new QGroupBox(kPrompt, this);
    mGroup->setObjectName(QStringLiteral("PromptGroupbox"));
    mGroup->setGeometry(20, 20, 389, 112);

    mLabel = new QLabel(QStringLiteral("Name:"), this);
    mLabel->setObjectName(QStringLiteral("StaticText1"));
    mLabel->setGeometry(40, 56, 55, 20);
    mLabel->setTextFormat(Qt::PlainText);

    mField = new QLineEdit(this);
    mField->setObjectName(QStringLiteral("EditField1"));
    mField->setGeometry(107, 56, 282, 22);

    mCancel = new QPushButton(QStringLiteral("Cancel"), this);
    mCancel->setObjectName(QStringLiteral("CancelButton"));
    mCancel->setGeometry(217, 92, 80, 20);
    mCancel->setAutoDefault(false);

    mOK = new QPushButton(QStringLiteral("OK"), this);
    mOK->setObjectName(QStringLiteral("OKButton"));
    mOK->setGeometry(309, 92, 80, 20);
    mOK->setDefault(true);

    setTabOrder(mField, mLabel);
    setTabOrder(mLabel, mOK);
    setTabOrder(mOK, mCancel);
    setTabOrder(mCancel, mGroup);

    connect(mOK, &QPushButton::clicked, this, [this] { OKButton_Action(); });
    connect(mCancel, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
}

void EnterNameWindow::OKButton_Action()
{
    ReturnValue = true;
    hide();
}

void EnterNameWindow::CancelButton_Action()
{
    ReturnValue = false;
    hide();
}

void EnterNameWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        mCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EnterNameWindow::reject()
{
    hide();
}

std::optional<QString> EnterNameWindow::Ask(QWidget* parent, const std::optional<QString>& currentName)
{
    // Not deleted on close: exec would delete it before its answer is read.
    QPointer<EnterNameWindow> dialog = new EnterNameWindow(parent);
    if (currentName) {
        dialog->EditField1()->setText(*currentName);
        dialog->EditField1()->setFocus();
    }
    SheetModal::run(*dialog, parent);
    std::optional<QString> name;
    if (dialog && dialog->ReturnValue)
        name = dialog->EditField1()->text();
    if (dialog) {
        dialog->close();
        delete dialog.data();
    }
    return name;
}
