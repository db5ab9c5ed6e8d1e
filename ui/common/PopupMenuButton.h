#pragma once
// A bevel button with a pop-up menu: pressing it shows its rows through the
// prompts its window hands it and, when the user chooses a row, records its
// index (menuValue) and runs the action hook. The window fills the rows (when
// it builds its controls, and again whenever they go stale).
// A dismissed menu runs nothing. Going through the prompts lets tests choose
// a row without a modal menu loop.

#include "ui/common/Prompts.h"

#include <QToolButton>

#include <functional>
#include <vector>

namespace ui {

class PopupMenuButton : public QToolButton {
public:
    explicit PopupMenuButton(QWidget* parent = nullptr);

    // The menu's rows; a row's tag is ignored (the index identifies it).
    std::vector<PopupRow> rows;
    void deleteAllRows() { rows.clear(); }
    void addRow(const QString& text) { rows.push_back(PopupRow{text, QVariant(int(rows.size()))}); }
    int rowCount() const { return int(rows.size()); }

    // Index of the row chosen last; -1 before any choice.
    int menuValue() const { return m_menuValue; }
    QString menuText() const;

    // Run after a row was chosen.
    std::function<void()> onAction;
    // Where the menu is shown; set by the window with the rows. Until then a
    // press shows nothing.
    Prompts* prompts = nullptr;

    // What a press does: show the rows, record the choice, act. Tests call it
    // too.
    void popUpMenu();

private:
    int m_menuValue = -1;
};

}  // namespace ui
