#pragma once
// What the graph editor's and the gauge editor's zone lists do alike: one
// row per "zone" child of the edited graph's settings document, in document
// order; start, end and label edited in place, the zone and label colours
// from the colour chooser, the opacity from its menu; "+" and the special
// "+" menu append zones, "-" and Backspace remove the selected ones, Return
// edits the remembered column again. Every change goes into the zone
// element at once and asks for a new preview; all but the additions also
// save the preferences (the additions reach the file with the next save).
//
// Row binding: the tag of a row's column-0 cell holds its zone element
// itself, the very child of the document, so every edit reaches its zone
// whatever order the user dragged the rows into (a drag changes only the
// list, never the document).
//
// What sets one editor's list apart is its Layout: where each kind of cell
// stands (the graph's list has a mark column in front, the gauge's a "drawn
// above" check box behind), the headings, the rows of the special menu, and
// whether start and end edits are checked.
//
// Shift and Option (Alt) clicks only change the selection. The keys' live
// state counts, read when the click is handled, not the state recorded with
// the last event: a key pressed or released while the program was busy
// counts as the user holds it now.
//
// Everything runs on the main thread; the list rebuild and the removal
// yield after each row like the program's other loops.

#include "core/CXML.h"

#include <QString>
#include <QStringList>
#include <qnamespace.h>

#include <functional>
#include <optional>
#include <vector>

class cGraph;
class ListBox;
class ModifierKeys;
class Prompts;
class QAbstractButton;
class QPainter;
class QSize;
class QToolButton;
class QWidget;

namespace ui {
class SettingUp;
}

class ZoneListOps {
public:
    // Where each kind of cell stands, counted from 0; -1 for a kind the
    // list does not have.
    struct Columns {
        int mark = -1;  // "M" for a mark, else one space
        int start = -1;
        int end = -1;
        int colour = -1;
        int opacity = -1;
        int label = -1;
        int labelColour = -1;
        int onTop = -1;  // a check box
    };

    // What a row of the special "+" menu appends.
    enum class Addition { PlainZone, Mark, FahrenheitSet, CelsiusSet };

    struct Layout {
        Columns columns;
        // One per column, in column order; their number is the list's
        // column count.
        QStringList headings;
        // The special menu's rows, in order.
        std::vector<Addition> specials;
        // Start and end edits are checked: a text that is no number, a start
        // above its zone's end or an end below its start stores nothing;
        // when the edit ends on such a text the zone gets back what it held
        // before the edit, the cell shows it again and the user is told why.
        // Unchecked, each text stores the number it reads as (0 for none).
        bool checkBounds = false;
    };

    // What the list needs of its window.
    struct Window {
        // The window the menus, choosers and messages are shown over.
        QWidget* widget = nullptr;
        // The edited graph; null (or a graph without its settings document)
        // raises NilObjectException in the operations that need one.
        std::function<cGraph*()> graph;
        // The setting-up flag: while it is raised the check box stores
        // nothing.
        ui::SettingUp* settingUp = nullptr;
        // Queues the preview's redraw.
        std::function<void()> updateDisplay;
        // The window's remembered column, when it keeps it itself.
        qint64* lastEditedColumn = nullptr;
        // "-": follows the selection.
        QAbstractButton* removeButton = nullptr;
        // The keys as held at a click (Shift and Option there change the
        // selection of several rows); outlives the list.
        ModifierKeys* keys = nullptr;
        // Where the colour chooser and the messages are shown; outlives the
        // list.
        Prompts* prompts = nullptr;
    };

    ZoneListOps(Layout layout, Window window, ListBox& list);
    ZoneListOps(const ZoneListOps&) = delete;
    ZoneListOps& operator=(const ZoneListOps&) = delete;

    // The texts of the special menu's rows.
    static QString AdditionText(Addition addition);

    const Layout& layout() const { return m_layout; }
    // The column whose cell editing ended last (1 at first); Return edits
    // it again.
    qint64 lastEditedColumn() const { return lastColumn(); }

    // The zone element row `row` holds; NilObjectException when none.
    CXMLRef ZoneOfRow(int row) const;

    // ---- rows ----
    // The headings and the cell kinds (the column count only when it
    // differs from the headings').
    void Open();
    // Every row anew from the document; no row stays selected.
    void Build();
    // Even rows shaded; always false.
    bool PaintBackground(QPainter& painter, int row, const QSize& cell);
    // The colour swatches and the choice marks; true where the cell's text
    // is not to be drawn.
    bool PaintText(QPainter& painter, int row, int column, const QSize& cell);

    // ---- clicks, edits and keys ----
    // True when the click was dealt with (the list then leaves it alone).
    bool Click(int row, int column);
    // The check box of the "drawn above" column changed.
    void CheckChanged(int row, int column);
    // Each change of an edited cell's text.
    void TextChanged(int row, int column);
    // The end of a cell's edit: its column is remembered, its row selected,
    // the list takes the focus back (and a refused bound is taken back).
    void EditEnded(int row, int column);
    // Return (13) and Backspace (8), by the first character's code.
    bool KeyDown(const QString& key);
    void SelectionChanged();

    // ---- adding and removing ----
    // Removes the selected rows and their zones, then redraws and saves
    // (also when nothing was selected).
    void RemoveSelected();
    // Appends, asks for a new preview and rebuilds the list; saves nothing.
    void Add(Addition addition);
    // The special menu's rows as texts.
    QStringList SpecialMenu() const;
    // A row of the special menu chosen, by its index; any other does
    // nothing.
    void AddSpecial(int menuValue);
    // Fills a menu button with the special menu's rows (a plain button
    // gets nothing: the window pops the menu up itself).
    void FillSpecialButton(QToolButton* button) const;
    // Pops the special menu up at the mouse pointer and acts on the choice.
    void PopUpSpecialMenu();

private:
    qint64& lastColumn() const { return m_window.lastEditedColumn ? *m_window.lastEditedColumn : m_lastColumn; }
    cGraph& graph() const;
    void changed();
    void pickColour(int row, int column);
    bool isBound(int column) const;
    const QString& boundKey(int column) const;
    const QString& shownBound(int column) const;
    // What an edit of a start or end cell would store; a message instead
    // when the text is refused.
    struct Bound {
        std::optional<double> value;
        QString refusal;
    };
    Bound checkBound(const CXML& zone, int column, const QString& text) const;
    void storeBound(const CXMLRef& zone, int row, int column, const QString& text);
    void endBoundEdit(int row, int column);

    Layout m_layout;
    Window m_window;
    ListBox& m_list;
    mutable qint64 m_lastColumn = 1;
    // The start or end cell being edited, and what its key held before.
    struct PendingEdit {
        CXMLRef zone;
        int column = -1;
        std::optional<QString> before;
    };
    std::optional<PendingEdit> m_pending;
};
