/*
 * A modal dialog that lets the user turn off automatic graph saving before the program goes on
 * starting. The controls come from a table and are found again by name, both to connect the
 * buttons and to read the check box. Only one of the two buttons writes to the program state;
 * every way out closes the dialog, which returns control to the caller.
 */
#include "ui/menus/StartupOptionsWindow.h"

#include "core/ProgramState.h"
#include "ui/common/ControlTable.h"

#include <QCheckBox>
#include <QPushButton>

using ui::ButtonRole;
using ui::ControlKind;

StartupOptionsWindow::StartupOptionsWindow(ProgramState& state) : mState(state)
{
    setObjectName(QStringLiteral("StartupOptionsWindow"));
    setWindowTitle(QStringLiteral("Startup Options"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setMinimumSize(64, 64);
    resize(600, 188);
    // The button places match the 600 x 188 size set above: 346 + 234 = 580 leaves 20 at the
    // right, and 148 + 20 = 168 leaves 20 at the bottom. The anchors name the edges each control
    // belongs to, so a change of size needs both checked.
    ui::BuildControls(
        this, {
                  {.name = "GroupBox1", .kind = ControlKind::GroupBox, .geometry = {20, 20, 560, 103}, .tabIndex = 0},
                  {.name = "DisableGraphSavesCheckbox",
                   .kind = ControlKind::CheckBox,
                   .parent = "GroupBox1",
                   .geometry = {40, 30, 506, 23},
                   .text = "Disable Automatic Graph Saving",
                   .tabIndex = 0},
                  {.name = "Label1",
                   .kind = ControlKind::MultiLabel,
                   .parent = "GroupBox1",
                   .geometry = {62, 58, 498, 56},
                   .anchors = Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge,
                   .text = kExplanation},
                  {.name = "StartupWithOptionsButton",
                   .kind = ControlKind::PushButton,
                   .geometry = {346, 148, 234, 20},
                   .anchors = Qt::RightEdge | Qt::BottomEdge,
                   .text = "Startup with these options",
                   .tabIndex = 1,
                   .role = ButtonRole::Default},
                  {.name = "StartupNormallyButton",
                   .kind = ControlKind::PushButton,
                   .geometry = {20, 148, 190, 20},
                   .anchors = Qt::LeftEdge | Qt::BottomEdge,
                   .text = "Startup Normally",
                   .tabIndex = 2,
                   .role = ButtonRole::Cancel},
              });
    connect(ui::Control<QPushButton>(this, QStringLiteral("StartupWithOptionsButton")), &QPushButton::clicked, this,
            [this] { StartupWithOptionsButton_Action(); });
    connect(ui::Control<QPushButton>(this, QStringLiteral("StartupNormallyButton")), &QPushButton::clicked, this,
            [this] { StartupNormallyButton_Action(); });
}

void StartupOptionsWindow::ShowModal(ProgramState& state)
{
    // The window lives on the stack, so it must not be given WA_DeleteOnClose. The result of
    // exec() is not needed, as the choice is already in the state.
    StartupOptionsWindow window(state);
    window.exec();
}

void StartupOptionsWindow::StartupWithOptionsButton_Action()
{
    // Written before closing, and in both directions: an unticked box stores false.
    mState.soDisableGraphSaves = ui::Control<QCheckBox>(this, QStringLiteral("DisableGraphSavesCheckbox"))->isChecked();
    close();
}

// Leaves the state as it was, even when the box is ticked, just as the title bar's close button
// does.
void StartupOptionsWindow::StartupNormallyButton_Action()
{
    close();
}
