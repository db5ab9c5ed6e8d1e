/*
 * Builds the name sheet from a control table and turns its outcome into an optional string. Ask
 * gives SheetModal two callbacks: one fills the field before the sheet shows, the other reads the
 * flag and the field once it has hidden. The button handlers only record the answer and hide,
 * because the field must still exist when the second callback runs; SheetModal deletes the sheet
 * after that.
 */
#include "ui/dialogs/EnterNameWindow.h"

#include "ui/common/ControlTable.h"
#include "ui/dialogs/SheetModal.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

const ui::ControlTable& EnterNameWindow::Controls()
{
    using ui::ControlKind;
    // Places are measured from the sheet's corner, not the group's: OK ends at 389, 20 short of
    // the group's right edge at 409.
    static const ui::ControlTable table{
        {.name = "PromptGroupbox",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 20, 389, 112},
         .text = kPrompt,
         .tabIndex = 4},
        {.name = "StaticText1",
         .kind = ControlKind::Label,
         .parent = "PromptGroupbox",
         .geometry = {40, 56, 55, 20},
         .text = "Name:",
         .tabIndex = 1},
        {.name = "EditField1",
         .kind = ControlKind::TextField,
         .parent = "PromptGroupbox",
         .geometry = {107, 56, 282, 22},
         .tabIndex = 0},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .parent = "PromptGroupbox",
         .geometry = {217, 92, 80, 20},
         .text = "Cancel",
         .tabIndex = 3,
         .role = ui::ButtonRole::Cancel},
        {.name = "OKButton",
         .kind = ControlKind::PushButton,
         .parent = "PromptGroupbox",
         .geometry = {309, 92, 80, 20},
         .text = "OK",
         .tabIndex = 2,
         .role = ui::ButtonRole::Default},
    };
    return table;
}

EnterNameWindow::EnterNameWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EnterNameWindow"));
    setWindowTitle(kPrompt);
    // No close box: OK and Cancel are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);
    ui::BuildControls(this, Controls());
    // Found by object name, so these come after BuildControls and must use the table's names.
    mGroup = ui::Control<QGroupBox>(this, QStringLiteral("PromptGroupbox"));
    mLabel = ui::Control<QLabel>(this, QStringLiteral("StaticText1"));
    mField = ui::Control<QLineEdit>(this, QStringLiteral("EditField1"));
    mCancel = ui::Control<QPushButton>(this, QStringLiteral("CancelButton"));
    mOK = ui::Control<QPushButton>(this, QStringLiteral("OKButton"));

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

void EnterNameWindow::reject()
{
    // ReturnValue starts false, so a sheet dismissed this way without a button press gives no
    // name.
    hide();
}

std::optional<QString> EnterNameWindow::Ask(QWidget* parent, const std::optional<QString>& currentName)
{
    // OK with an empty field returns an empty string, which differs from no value at all.
    return SheetModal::ask<EnterNameWindow>(
        parent,
        [&](EnterNameWindow& d) {
            // An empty current name still counts as a rename.
            if (currentName) {
                d.EditField1()->setText(*currentName);
                d.EditField1()->setFocus();
            }
        },
        [](EnterNameWindow& d) { return d.ReturnValue ? std::optional(d.EditField1()->text()) : std::nullopt; },
        std::optional<QString>());
}
