#include "ui/graphwindow/cGraphMenuitem.h"

#include "graphs/cGraph.h"
#include "ui/menus/MenuBar1.h"

cGraphMenuitem::cGraphMenuitem(cGraph& graph, const QString& text, MenuBar1& bar) : MyGraph(&graph), mBar(bar)
{
    ui::MenuItem& menu = mBar.GraphsMenuItem();
    m_item = menu.append(ui::MenuItemSpec{.name = QStringLiteral("cGraphMenuitem"), .title = QStringLiteral("Graph")});
    m_item->setPlainTitle(text);
    m_item->setHandler([this] { return Event_Action(); });
}

cGraphMenuitem::~cGraphMenuitem()
{
    // The sorting takes entries out and puts the same objects back, so the
    // entry is found wherever it stands now.
    ui::MenuItem& menu = mBar.GraphsMenuItem();
    if (menu.indexOf(m_item) >= 0)
        menu.remove(m_item);
}

void cGraphMenuitem::SetText(const QString& text)
{
    m_item->setPlainTitle(text);
}

bool cGraphMenuitem::Event_Action()
{
    MyGraph->ShowWindow();
    return true;
}
