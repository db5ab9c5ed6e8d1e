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
    // The rows carry their index as the tag, whatever the window put there
    // (addRow puts it there: a copy of thousands of rows is made only for
    // rows set otherwise).
    std::vector<PopupRow> retagged;
    for (size_t i = 0; i < rows.size() && retagged.empty(); ++i)
        if (rows[i].tag != QVariant(int(i))) {
            retagged = rows;
            for (size_t j = 0; j < retagged.size(); ++j)
                retagged[j].tag = int(j);
        }
    const std::optional<QVariant> chosen =
        prompts->popUp(window(), retagged.empty() ? rows : retagged, mapToGlobal(QPoint(0, height())));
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
