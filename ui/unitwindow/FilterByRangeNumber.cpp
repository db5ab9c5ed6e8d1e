/*
 * Asks for a maximum and a minimum and passes both, as typed, to
 * RangeDeleteFields::DeleteOutOfRange for the unit of the parent window. The parent is held in a
 * QPointer, which turns null if that window is destroyed while the sheet is up. Both buttons drop
 * the parent first and then close the sheet.
 */
#include "ui/unitwindow/FilterByRangeNumber.h"

#include "store/cDatabase.h"
#include "store/maintenance/RangeDeleteFields.h"
#include "ui/common/Prompts.h"
#include "ui/unitwindow/UnitWindow.h"

#include <QLineEdit>
#include <QPushButton>

const ui::ControlTable& FilterByRangeNumber::Controls()
{
    using ui::ControlKind;
    const Qt::Edges bottomRight = Qt::RightEdge | Qt::BottomEdge;
    static const ui::ControlTable table{
        {.name = "StaticText1",
         .geometry = {20, 14, 475, 20},
         .text = "This will delete all datapoints that dont fall between the range you enter:"},
        {.name = "StaticText2", .geometry = {86, 45, 39, 20}, .text = "Max:"},
        {.name = "MaxField", .kind = ControlKind::TextField, .geometry = {137, 44, 80, 22}, .tabIndex = 0},
        {.name = "StaticText3", .geometry = {276, 46, 39, 20}, .text = "Min:"},
        {.name = "MinField", .kind = ControlKind::TextField, .geometry = {327, 45, 80, 22}, .tabIndex = 1},
        {.name = "cancelButton",
         .kind = ControlKind::PushButton,
         .geometry = {302, 84, 80, 20},
         .anchors = bottomRight,
         .text = "Cancel",
         .tabIndex = 2,
         .role = ui::ButtonRole::Cancel},
        {.name = "OKButton",
         .kind = ControlKind::PushButton,
         .geometry = {403, 84, 80, 20},
         .anchors = bottomRight,
         .text = "OK",
         .tabIndex = 3,
         .role = ui::ButtonRole::Default},
    };
    return table;
}

FilterByRangeNumber::FilterByRangeNumber(UnitWindow* parent, Prompts& prompts)
    : QDialog(parent, Qt::Sheet), m_parent(parent), m_prompts(prompts)
{
    // The sheet deletes itself when it closes, so it must be created with new and not deleted
    // again by its creator.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FilterByRangeNumber"));
    // Shown in a title bar of its own here, where the question comes from.
    setWindowTitle(ui::QuestionTitle(parent));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    ui::BuildControls(this, Controls());
    m_max = ui::Control<QLineEdit>(this, QStringLiteral("MaxField"));
    m_min = ui::Control<QLineEdit>(this, QStringLiteral("MinField"));
    connect(ui::Control<QPushButton>(this, QStringLiteral("OKButton")), &QPushButton::clicked, this,
            [this] { OKButton_Action(); });
    connect(ui::Control<QPushButton>(this, QStringLiteral("cancelButton")), &QPushButton::clicked, this,
            [this] { cancelButton_Action(); });
    m_max->setFocus();
}

FilterByRangeNumber::~FilterByRangeNumber() = default;

void FilterByRangeNumber::OKButton_Action()
{
    if (m_parent) {
        // The store knows no windows: its questions about the typed fields
        // come over this sheet, not alone in the middle of the screen.
        // Its questions wait in an event loop, where the unit may go.
        ui::PromptsWhileHeld overThisSheet(m_prompts, this, m_parent->heldUnit());
        // The shared pointer keeps the unit object alive while questions are open. With no unit to
        // act on, nothing is deleted and the sheet just closes. A false result alone shows no
        // message: the parent is tested again, as it may have vanished during the wait, and the
        // person is told only when the unit is gone.
        if (const std::shared_ptr<cDatabase> unit = m_parent->UnitToActOn())
            if (!RangeDeleteFields::DeleteOutOfRange(*unit, m_max->text(), m_min->text(), overThisSheet) &&
                m_parent && m_parent->heldUnit().gone())
                m_prompts.showMessage(this, m_parent->heldUnit().GoneMessage());
    }
    // Reached whatever the outcome, so OK closes the sheet even when nothing was deleted. Code
    // that reacts to the dialog finishing finds MyParent() null.
    m_parent.clear();
    accept();
}

void FilterByRangeNumber::cancelButton_Action()
{
    // Cleared before reject() for the same reason as in OKButton_Action; the typed fields are
    // never read on this path.
    m_parent.clear();
    reject();
}
