#include "ui/common/PopupMenuButton.h"

namespace ui {

PopupMenuButton::PopupMenuButton(QWidget* parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QToolButton::clicked, this, [this] { popUpMenu(); });
}

QString PopupMenuButton::menuText() const
{
    return m_menuValue >= 0 && m_menuValue < int(rows.size()) ? rows[size_t(m_menuValue)].text : QString();
}

void PopupMenuButton::popUpMenu()
{
    if (!prompts)
        return;
    // The rows carry their index as the tag, whatever the window put there.
    std::vector<PopupRow> shown = rows;
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i].tag = int(i);
    const std::optional<QVariant> chosen = prompts->popUp(window(), shown, mapToGlobal(QPoint(0, height())));
    if (!chosen)
        return;
    bool ok = false;
    const int index = chosen->toInt(&ok);
    if (!ok || index < 0 || index >= int(rows.size()))
        return;
    m_menuValue = index;
    if (onAction)
        onAction();
}

}  // namespace ui
