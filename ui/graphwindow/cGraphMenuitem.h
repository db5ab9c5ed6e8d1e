#pragma once
// A graph's entry in the Graphs menu: the graph's name, with its title in
// brackets when it has one of its own. Choosing it shows the graph's window.
// The graph owns its entry (cGraph::MyMenuitem); destroying the entry takes
// it out of the menu.

#include "graphs/GraphViews.h"

#include <QString>

class MenuBar1;
class cGraph;

namespace ui {
class MenuItem;
}

class cGraphMenuitem : public GraphViews::GraphMenuLink {
public:
    // Appended at the end of the Graphs menu of `bar`, which outlives it.
    cGraphMenuitem(cGraph& graph, const QString& text, MenuBar1& bar);
    ~cGraphMenuitem() override;
    cGraphMenuitem(const cGraphMenuitem&) = delete;
    cGraphMenuitem& operator=(const cGraphMenuitem&) = delete;

    void SetText(const QString& text) override;
    // Shows the graph's window (or brings it to the front); true.
    bool Event_Action();

    ui::MenuItem* item() const { return m_item; }

private:
    // The graph owns this entry, so it outlives it.
    cGraph* MyGraph;
    MenuBar1& mBar;
    ui::MenuItem* m_item = nullptr;
};
