#pragma once
// The list every list window uses: rows of cells, each cell with a text and
// a tag, headings that sort when pressed, several selectable rows, editable
// text columns, rows dragged to a new order, and type-ahead.
//
// The owning window reacts through the hooks below. Each hook that answers
// a bool answers true to consume the event (a click that opened a menu, a
// key acted on, a cell whose text the hook painted) and false to leave it
// to the list's own handling.
//
// Only the user raises events: filling, changing and sorting rows from code
// raises no cell edit, no cell click and no reorder, so a window can fill
// its list from its model without the change handlers writing the model
// back. The selection-change hook follows every change of the selection,
// whoever made it.
//
// Rows are counted from 0; columns from 0. Top-level rows only: the list
// is flat.

#include "platform/Services.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <vector>

class QKeyEvent;
class QPainter;

class ListBox : public QTreeWidget {
    Q_OBJECT
public:
    struct Hooks {
        // A double click anywhere in the list.
        std::function<void()> doubleClick;
        // Every key press before the list sees it. Keys the hook leaves go
        // to the type-ahead (printable text) or to the list's own handling
        // (navigation, Return, editing keys).
        std::function<bool(QKeyEvent& key)> keyDown;
        // A mouse press on a cell; x, y in the cell's own coordinates. True
        // stops the press there (no selection change, no editing, no drag).
        // False leaves it to the list, and a row may be dragged from it,
        // also when the hook opened the cell's editor.
        std::function<bool(int row, int column, int x, int y)> cellClick;
        // Each keystroke of the user's editing of a cell; the cell already
        // holds the new text.
        std::function<void(int row, int column)> cellTextChange;
        // The user's editing of the cell ended (Return, Tab, focus lost or
        // Escape; the typed text stays).
        std::function<void(int row, int column)> cellAction;
        std::function<void()> selectionChange;
        // Painting, in the cell's own coordinates (origin at its top-left
        // corner, clipped to it). The background hook is also called for
        // the rows below the last one, down to the list's bottom edge, so
        // that shading can run on over the empty part; `row` is then past
        // rowCount(). False: the list draws its own background (the
        // selection highlight) over what the hook drew.
        std::function<bool(QPainter& painter, int row, int column, const QSize& cell)> cellBackgroundPaint;
        // (x, y): where the list would draw the text (left end, baseline),
        // in the cell's own coordinates like the painter. The painter holds
        // the list's font and text colour. True: the list draws no text in
        // that cell.
        std::function<bool(QPainter& painter, int row, int column, const QSize& cell, int x, int y)> cellTextPaint;
        // Order of two rows for a heading sort: true when `result` (-1, 0,
        // 1) is set; false lets the list compare the texts itself.
        std::function<bool(int row1, int row2, int column, int& result)> compareRows;
        // The user dropped dragged rows; `newPosition` is the row where the
        // first moved row now stands. Raised for every drop, also one that
        // leaves the rows in their order.
        std::function<void(int newPosition)> rowsReordered;
        // The user ticked or cleared a check box cell; the cell already
        // holds the new state.
        std::function<void(int row, int column)> cellCheckChange;
    };
    Hooks hooks;

    // The type-ahead pause: keys that follow each other within this many
    // ticks (1/60 s) are one search.
    static constexpr qint64 kTypeAheadTicks = 45;

    explicit ListBox(QWidget* parent = nullptr);
    ~ListBox() override;

    // ---- columns ----
    // The number of columns, each with an empty heading.
    void setColumns(int count);
    void setHeading(int column, const QString& text);
    QString heading(int column) const;
    // Widths as a comma list of pixels and "*" (a share of what the fixed
    // columns leave): "*, 100", "25, 50, 50, *". Missing entries count as
    // "*". Applied again whenever the list is resized.
    void setColumnWidths(const QString& widths);
    // Whether the user may drag a heading's edge to change a column's
    // width (the default); either way the widths above are applied.
    void setResizableColumns(bool resizable);
    // Editable text columns: a click on a selected row's cell, or
    // editCell, opens an editor.
    void setColumnEditable(int column, bool editable);
    bool columnEditable(int column) const;
    // Check box columns: each cell of the column shows a box the user
    // ticks and clears (raising cellCheckChange); its text is not shown.
    void setColumnCheckBox(int column, bool checkBox);
    bool columnCheckBox(int column) const;
    void setVerticalGridLines(bool on);
    // Fixed row height in pixels; 0 follows the font.
    void setDefaultRowHeight(int pixels);
    int rowHeight() const;
    void setMultipleSelection(bool multiple);
    // Rows the user drags to another place within the list; no drop
    // indicator shows where they will land.
    void setDragReorder(bool on);

    // ---- rows ----
    int rowCount() const { return topLevelItemCount(); }
    // Appends a row with these cell texts and tags (missing ones empty);
    // returns its index.
    int addRow(const QStringList& texts, const QList<QVariant>& tags = {});
    int addRow(const QString& text) { return addRow(QStringList{text}); }
    void insertRow(int row, const QStringList& texts, const QList<QVariant>& tags = {});
    // The other rows keep their selection; no row becomes selected.
    void removeRow(int row);
    void deleteAllRows();
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant& tag);
    // The state of a check box cell (false in other columns). Setting it
    // from code raises no cellCheckChange.
    bool cellCheck(int row, int column) const;
    void setCellCheck(int row, int column, bool checked);
    // A tag of the row as a whole, shown nowhere, that moves with the row
    // (a drag, a sort) like its cells' tags.
    QVariant rowTag(int row) const;
    void setRowTag(int row, const QVariant& tag);
    // The first row whose tag in `column` equals `tag`; -1 when none. With
    // an index on that column (indexTagsOf) it does not walk the rows.
    int rowWithTag(int column, const QVariant& tag) const;
    // Keeps an index from the tags of `column` to their rows, for windows
    // that find rows by tag on every update (ids). Only number tags of that
    // column are indexed; two rows with one tag are found in row order.
    void indexTagsOf(int column);
    // Redraws one cell; column -1 redraws the whole row.
    void invalidateCell(int row, int column);
    // Opens the editor of an editable cell from code.
    void editCell(int row, int column);

    // ---- selection ----
    bool isSelected(int row) const;
    void setSelected(int row, bool selected);
    // Selects exactly these rows (one selection change).
    void selectRows(const std::vector<int>& rows);
    // The selected rows in ascending order.
    std::vector<int> selectedRows() const;
    int selectedCount() const;
    // The first selected row, -1 for none; setting it selects that row
    // alone and scrolls it into view (-1 clears the selection).
    int listIndex() const;
    void setListIndex(int row);

    // ---- sorting ----
    // Sorts by the column (stable); the heading shows the column and
    // direction.
    void sortRows(int column, Qt::SortOrder order);
    // As a click on the heading: ascending on a new column, the other way
    // on the column already sorted.
    void pressHeader(int column);
    // -1 while no heading has been pressed.
    int sortedColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // ---- type-ahead ----
    // The column whose texts typed letters are matched against (prefix,
    // letter case ignored); -1 turns type-ahead off (the default).
    void setTypeAheadColumn(int column) { m_typeAheadColumn = column; }
    QString typeAheadBuffer() const { return m_typeAheadBuffer; }
    // The clock of the type-ahead pause (the system clock until set); it
    // outlives the list.
    void setClock(Clock& clock) { m_clock = &clock; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class Delegate;
    friend class Delegate;
    class Item;
    friend class Item;
    // The heading sort's order of two rows (ascending).
    bool lessForSort(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;

    QTreeWidgetItem* makeItem(const QStringList& texts, const QList<QVariant>& tags) const;
    QTreeWidgetItem* rowItem(int row) const;
    int rowOf(const QTreeWidgetItem* item) const;
    Qt::ItemFlags itemFlags() const;
    void applyItemFlags();
    void applyColumnWidths();
    void typeAhead(const QString& text);
    void userEdited(const QPersistentModelIndex& index, const QString& text);
    void editorOpened(const QModelIndex& index);
    void moveRows(std::vector<int> rows, int before);
    // Keeps the tag index in step with one item.
    void indexItem(QTreeWidgetItem* item);
    void unindexItem(QTreeWidgetItem* item);
    void paintBelowLastRow(QPainter& painter);
    void paintGridLines(QPainter& painter);

    Delegate* m_delegate;
    QSet<int> m_editableColumns;
    QSet<int> m_checkBoxColumns;
    QStringList m_columnWidths;
    bool m_gridLines = false;
    int m_rowHeight = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_typeAheadColumn = -1;
    QString m_typeAheadBuffer;
    qint64 m_lastKeypress = 0;
    SystemClock m_systemClock;
    Clock* m_clock = &m_systemClock;
    int m_tagIndexColumn = -1;
    QMultiHash<double, QTreeWidgetItem*> m_tagIndex;
    // Selection changes made inside the list's own reshuffles (sorting,
    // reordering) are not reported: the same rows stay selected.
    int m_quietSelection = 0;
    bool m_dragReorder = false;
    // What a sort reads while the model sorts the rows.
    struct SortState {
        bool active = false;
        int column = 0;
        std::vector<QString> texts;
        QHash<const QTreeWidgetItem*, int> rows;
    } m_sort;
    QPersistentModelIndex m_editing;
    // A press on a cell whose editor the click hook opened, from which the
    // row may still be dragged, and where it was.
    QPersistentModelIndex m_editPress;
    QPoint m_editPressAt;
    bool m_swallowRelease = false;
};
