/*
 * Builds the unit list's toolbar in two steps: the constructor makes three buttons, then Open
 * gives each its menu and wires the rows to one callback. Until Open has run, a press has no menu
 * to show. The callback gets nothing but the row's text, so the receiver must tell commands apart
 * by it.
 */
#include "ui/unitlist/UnitLIstToolbar.h"

#include <QMenu>
#include <QToolButton>

#include <span>

UnitLIstToolbar::UnitLIstToolbar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    // Labels only: there is no icon to show.
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    EnableItem = addDropDownButton(QStringLiteral("EnableItem"), QStringLiteral("Enable/Disable Selection"));
    SetReapTimeItem = addDropDownButton(QStringLiteral("SetReapTimeItem"), QStringLiteral("Set Reap Timer"));
    IgnoreOffItem = addDropDownButton(QStringLiteral("IgnoreOffItem"), QStringLiteral("Set/Clear Ignore Offs"));
}

QToolButton* UnitLIstToolbar::addDropDownButton(const QString& name, const QString& caption)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(QString());
    button->setEnabled(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A press opens the menu; the button itself runs no command.
    button->setPopupMode(QToolButton::InstantPopup);
    addWidget(button);
    return button;
}

void UnitLIstToolbar::Open(const std::function<void(const QString& rowText)>& chosen)
{
    const std::pair<QToolButton*, std::span<const QStringView>> menus[] = {
        {EnableItem, kEnableRows}, {SetReapTimeItem, kReapRows}, {IgnoreOffItem, kIgnoreOffRows}};
    for (const auto& [button, rows] : menus) {
        // setMenu takes no ownership; as the menu's parent, the button deletes it.
        auto* menu = new QMenu(button);
        for (const QStringView rowView : rows) {
            const QString row = rowView.toString();
            QAction* action = menu->addAction(row);
            // Callback and text are captured as copies, since a row is chosen long after Open has
            // returned.
            connect(action, &QAction::triggered, this, [chosen, row] { chosen(row); });
        }
        button->setMenu(menu);
    }
}
