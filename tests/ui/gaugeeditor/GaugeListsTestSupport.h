#pragma once
// A gauge, its preferences file and units for the gauge editor's list
// tests, and what the tests read back: a series' or zone's key in the
// settings document in memory and in the preferences file as last saved,
// and whether a new preview was asked for.

#include "core/CXML.h"
#include "core/Preferences.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/FolderItem.h"
#include "tests/graphs/GraphTestSupport.h"

#include "ui/common/ListBox.h"
#include "ui/common/SettingUpGuard.h"
#include "ui/gaugeeditor/GaugeListWindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QString>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace gaugelists {

// The drop handler is reached directly: the application hands a drop only
// to the widget that a real drag has entered.
struct DropList : ListBox {
    using ListBox::dropEvent;
};

// What the user does to a list, the way the user does it: clicks (with the
// modifier keys held), typing into a cell, keys, check boxes and drops.
struct ListUser {
    DropList* list = new DropList;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;

    QPoint cellPoint(int row, int column, int fromRight = -1) const
    {
        const QRect r = list->visualRect(list->model()->index(row, column));
        return fromRight < 0 ? r.center() : QPoint(r.right() - fromRight, r.center().y());
    }

    // `fromRight`: that many pixels left of the cell's right edge.
    void click(int row, int column, int fromRight = -1)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cellPoint(row, column, fromRight));
        QApplication::processEvents();
    }

    // Types `text` into the cell: the editor opens, each key is a change,
    // Return ends the edit.
    void type(int row, int column, const QString& text)
    {
        click(row, column);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "no editor in column " << column;
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    // The column of the cell whose editor has the focus; -1 for none.
    int editingColumn() const
    {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor ? list->indexAt(editor->geometry().center()).column() : -1;
    }

    // Clicks the check box of a check-box cell.
    void toggleBox(int row, int column)
    {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(list->model()->index(row, column));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        QApplication::processEvents();
    }

    void key(Qt::Key k)
    {
        list->setFocus();
        QTest::keyClick(list, k);
        QApplication::processEvents();
    }

    // Drops the selected rows before row `before`.
    void dropBefore(int before)
    {
        QMimeData* data = list->model()->mimeData(list->selectionModel()->selectedIndexes());
        const QRect r = list->visualRect(list->model()->index(before, 0));
        QDropEvent drop(QPointF(r.left() + 5, r.top() + 2), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        list->dropEvent(&drop);
        delete data;
    }

    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->cell(r, c);
        return out;
    }
};

// A list's window for the tests: what the editor window gives a list
// (prompts over it, the gauge, the setting-up flag, a preview request that
// is counted and queues the gauge's redraw).
struct ListHarness : ListUser {
    QWidget window;
    ui::SettingUp settingUp;
    int updates = 0;

    void bind(GaugeListWindow& w, const GraphRef& gauge, Prompts& prompts)
    {
        w.widget = &window;
        w.prompts = &prompts;
        w.gauge = [gauge] { return gauge.get(); };
        w.settingUp = &settingUp;
        w.updateDisplay = [this, gauge] {
            ++updates;
            gauge->BuildGraph();
        };
    }

    void showWindow()
    {
        window.show();
        QApplication::processEvents();
    }
};

class GaugeListsTest : public graphtest::GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        gauge = addGraph(QStringLiteral("Dial"), 4242, QStringLiteral("gauge"));
        Globals::SavePreferences(graphModel.state);
    }

    // A series of `unit` appended to the gauge.
    SavedQueryRef addSeries(const IndexSupport::UnitRef& unit)
    {
        auto series = std::make_shared<cSavedQuery>();
        series->SetupForNew(unit);
        gauge->MyQueries.push_back(series);
        gauge->MyXML->InsertContainer(series->MyXML);
        return series;
    }

    CXMLRef addZone()
    {
        auto zone = std::make_shared<CXML>();
        zone->Name = QStringLiteral("zone");
        gauge->MyXML->InsertContainer(zone);
        return zone;
    }

    // The gauge's settings document as the preferences file holds it now.
    CXMLRef savedGauge() const
    {
        auto root = std::make_shared<CXML>();
        root->loadFromFile(graphModel.state.PrefFolder);
        const CXMLRef graphs = root->GetContainer(graphtest::kSavedGraphs, 1);
        return graphs ? graphs->GetContainer(graphtest::kGraphNode, 1) : nullptr;
    }

    // The n-th (from 1) child of that name in the saved file, or null.
    CXMLRef savedChild(const QString& name, qint64 n) const
    {
        const CXMLRef saved = savedGauge();
        return saved ? saved->GetContainer(name, n) : nullptr;
    }

    void forgetRedraws() { graphModel.workSets.RedrawNeededDictionary->clear(); }
    bool redrawAsked() const { return inRedrawSet(gauge); }

    GraphRef gauge;
};

}  // namespace gaugelists
