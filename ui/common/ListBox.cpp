/*
 * Turns a QTreeWidget into a flat list of rows with tags, check boxes, in-place editing,
 * type-ahead, heading sort and reordering by drag. The owner steers it through the hooks member:
 * the delegate asks the paint hooks, key presses and clicks are offered to their hooks before Qt
 * handles them, and edits, selection changes and drops are reported through others. Tags are
 * stored as item data, and m_tagIndex keeps raw item pointers beside them, so code that adds,
 * retags or deletes an item must keep both in step. m_quietSelection silences the selection hook
 * while rows are being rearranged.
 */
#include "ui/common/ListBox.h"

#include "platform/Baton.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <numeric>

namespace {

// Both kinds of tag live as item data: a cell's tag in its own column under this role, the row's
// tag in column 0 under the next one, so neither overwrites the other.
constexpr int kTagRole = Qt::UserRole;
constexpr int kRowTagRole = Qt::UserRole + 1;

// Keys that type-ahead takes: printable text without Ctrl or Meta. Arrow,
// page and edge keys carry no text and always reach the list's navigation.
bool isTypeAheadKey(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    // std::all_of is true for an empty string, so without this test the arrow keys would count as
    // text.
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

// A row: orders itself through the list's comparison (the heading sort
// asks it).
class ListBox::Item : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto* list = static_cast<const ListBox*>(treeWidget());
        // An item that is in no list has nobody to ask and falls back to Qt's own order.
        return list ? list->lessForSort(*this, other) : QTreeWidgetItem::operator<(other);
    }
};

// Paints through the list's hooks and opens line editors for its editable
// columns.
class ListBox::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(ListBox* list) : QStyledItemDelegate(list), mList(list) {}

    // Paints in up to four steps: the background hook, the style's panel, the text hook, the
    // style's text. A hook returns true when it did its part itself; the style then leaves out its
    // highlight and brush, or its text. With no text hook the style draws panel and text in one
    // call.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QRect cell = opt.rect;
        const int row = index.row();
        const int column = index.column();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // A check box keeps its own light face in a selected row: its mark
        // in the highlight's text colour (white) was all but invisible.
        if (mList->columnCheckBox(column))
            opt.palette.setColor(QPalette::HighlightedText, opt.palette.color(QPalette::Text));

        if (mList->hooks.cellBackgroundPaint) {
            painter->save();
            // The hook draws in cell coordinates, with (0, 0) at the cell's top left, and the clip
            // keeps it off the neighbouring cells. The save and restore around it keep its pen,
            // font and offset out of the drawing that follows.
            painter->translate(cell.topLeft());
            painter->setClipRect(QRect(QPoint(0, 0), cell.size()));
            const bool own = mList->hooks.cellBackgroundPaint(*painter, row, column, cell.size());
            painter->restore();
            if (own) {
                // The style draws its panel after the hook and would cover what the hook painted,
                // so highlight and brush are taken off. The text further down then uses the normal
                // text colour too, because `selected` is read from this same state.
                opt.state &= ~QStyle::State_Selected;
                opt.backgroundBrush = Qt::NoBrush;
            }
        }

        if (!mList->hooks.cellTextPaint) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }

        // Background and highlight first, then the text over them.
        QStyleOptionViewItem background(opt);
        // Without the text the style still draws the panel, the check box and the focus frame. The
        // work is done on a copy because opt must keep its text for measuring the text area.
        background.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const QFontMetrics metrics(opt.font);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int x = textRect.left() + margin - cell.left();
        // This is the baseline of vertically centred text, relative to the cell. With a text area
        // 20 high that starts at the cell's top, a font 14 high and an ascent of 11, it is (20 -
        // 14) / 2 + 11 = 14.
        const int y = textRect.top() + (textRect.height() - metrics.height()) / 2 + metrics.ascent() - cell.top();
        const bool selected = opt.state & QStyle::State_Selected;

        painter->save();
        painter->translate(cell.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), cell.size()));
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const bool own = mList->hooks.cellTextPaint(*painter, row, column, cell.size(), x, y);
        painter->restore();
        if (own)
            return;

        QStyleOptionViewItem text(opt);
        text.state &= ~QStyle::State_HasFocus;
        text.backgroundBrush = Qt::NoBrush;
        text.state &= ~QStyle::State_Selected;
        // The selected state was taken off so that no second highlight covers the first. The style
        // then picks its ordinary text colour, so the colour wanted for a selected row has to be
        // put into that role.
        text.palette.setColor(QPalette::Text, opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
    }

    // The box of a check box cell toggles here (click, Space); the hook
    // hears it after the cell holds the new state.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Read before the base class acts, since that writes the new state straight into the
        // model. Comparing afterwards tells a real toggle from an event that was merely handled.
        const QVariant before = index.data(Qt::CheckStateRole);
        const bool handled = QStyledItemDelegate::editorEvent(event, model, option, index);
        if (handled && before.isValid() && index.data(Qt::CheckStateRole) != before &&
            mList->columnCheckBox(index.column()) && mList->hooks.cellCheckChange)
            mList->hooks.cellCheckChange(index.row(), index.column());
        return handled;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A stored height of 0 leaves the style's own height in force.
        if (mList->m_rowHeight > 0)
            size.setHeight(mList->m_rowHeight);
        return size;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Qt may ask for an editor in any column of an editable row; returning null is what keeps
        // the other columns read-only.
        if (!mList->columnEditable(index.column()))
            return nullptr;
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // A persistent index keeps pointing at its cell when rows above it come or go while the
        // editor is open, and turns invalid when its own row is removed.
        const QPersistentModelIndex at(index);
        ListBox* list = mList;
        // textEdited, not textChanged: only the user's keystrokes count.
        QObject::connect(editor, &QLineEdit::textEdited, list,
                         [list, at](const QString& text) { list->userEdited(at, text); });
        // Records the cell in m_editing, on which closeEditor and the drag out of an open editor
        // depend.
        mList->editorOpened(index);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* line = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::DisplayRole).toString();
        // Each keystroke writes the cell, which comes back here: leave the
        // editor (and its cursor) alone when it already shows the text.
        if (line->text() != text)
            line->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        // The keystrokes have normally put the text into the cell already; skipping an equal write
        // avoids a needless data change.
        if (index.data(Qt::DisplayRole).toString() != text)
            model->setData(index, text, Qt::DisplayRole);
    }

private:
    ListBox* mList;
};

ListBox::ListBox(QWidget* parent) : QTreeWidget(parent), m_delegate(new Delegate(this))
{
    // A view does not take ownership of its delegate. The list is the delegate's parent and
    // deletes it.
    setItemDelegate(m_delegate);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Qt's automatic sorting would move rows as they are added or changed. Here a row stays where
    // it is put until sortRows is called, which a heading click does through pressHeader.
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideRight);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionsMovable(false);
    // Rows dragged to a new place show no line where they will land.
    setDropIndicatorShown(false);
    setColumns(1);

    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_quietSelection == 0 && hooks.selectionChange)
            hooks.selectionChange();
    });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { pressHeader(column); });
}

ListBox::~ListBox() = default;

// ---- columns ----

void ListBox::setColumns(int count)
{
    setColumnCount(count);
    QTreeWidgetItem* head = headerItem();
    // Qt shows column numbers in a header that has no labels, so empty texts are set. Headings
    // given earlier are lost too: set the columns first, then the headings.
    for (int c = 0; c < count; ++c)
        head->setText(c, QString());
    applyColumnWidths();
}

void ListBox::setHeading(int column, const QString& text)
{
    headerItem()->setText(column, text);
}

QString ListBox::heading(int column) const
{
    return headerItem()->text(column);
}

void ListBox::setColumnWidths(const QString& widths)
{
    m_columnWidths.clear();
    // Empty parts hold no place: "50,,80" gives the first two columns 50 and 80. A column that is
    // to share the remaining width needs an entry that is no number, such as "*", unless it stands
    // after the last entry.
    for (const QString& part : widths.split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_columnWidths.append(part.trimmed());
    applyColumnWidths();
}

void ListBox::applyColumnWidths()
{
    // Columns with a number of 0 or more get that width; those with no entry, another text or a
    // negative number split the rest evenly. For a viewport 300 wide, "60,*,*" gives 60 and twice
    // (300 - 60) / 2 = 120.
    const int columns = columnCount();
    const int available = viewport()->width();
    int fixed = 0;
    int stars = 0;
    std::vector<int> widths(size_t(columns), -1);
    for (int c = 0; c < columns; ++c) {
        bool ok = false;
        const int w = c < m_columnWidths.size() ? m_columnWidths[c].toInt(&ok) : 0;
        if (ok && w >= 0) {
            widths[size_t(c)] = w;
            fixed += w;
        } else {
            ++stars;
        }
    }
    // Sharing columns never go below 20 pixels, so in a narrow list the sections can be wider than
    // the viewport together. With fixed widths of 290 out of 300, one sharing column gets 20, not
    // 10.
    const int share = stars > 0 ? std::max(20, (available - fixed) / stars) : 0;
    for (int c = 0; c < columns; ++c)
        header()->resizeSection(c, widths[size_t(c)] >= 0 ? widths[size_t(c)] : share);
}

void ListBox::setResizableColumns(bool resizable)
{
    // The widths stay the list's own either way: fixed sections still take
    // the sizes applyColumnWidths gives them.
    header()->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void ListBox::setColumnEditable(int column, bool editable)
{
    const bool was = m_editableColumns.contains(column);
    if (editable)
        m_editableColumns.insert(column);
    else
        m_editableColumns.remove(column);
    if (was != editable)
        applyItemFlags();
}

bool ListBox::columnEditable(int column) const
{
    return m_editableColumns.contains(column);
}

void ListBox::setColumnCheckBox(int column, bool checkBox)
{
    // A repeated call has to stop here: going on would clear the marks the cells already hold.
    if (m_checkBoxColumns.contains(column) == checkBox)
        return;
    if (checkBox)
        m_checkBoxColumns.insert(column);
    else
        m_checkBoxColumns.remove(column);
    for (int r = 0; r < rowCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        // Having a check state at all is what makes Qt show a box in the cell, so each existing
        // row is given one. Switching the column back writes an invalid value, which takes the box
        // away.
        if (checkBox)
            item->setCheckState(column, Qt::Unchecked);
        else
            item->setData(column, Qt::CheckStateRole, QVariant());
    }
    applyItemFlags();
}

bool ListBox::columnCheckBox(int column) const
{
    return m_checkBoxColumns.contains(column);
}

void ListBox::setVerticalGridLines(bool on)
{
    m_gridLines = on;
    viewport()->update();
}

void ListBox::setDefaultRowHeight(int pixels)
{
    // A negative height counts as 0, which means the style's own.
    m_rowHeight = std::max(0, pixels);
    // The view caches the uniform height: make it ask again.
    doItemsLayout();
}

int ListBox::rowHeight() const
{
    if (m_rowHeight > 0)
        return m_rowHeight;
    // A real row is measured when there is one. An empty list asks the delegate about a sample
    // text instead, so that paintBelowLastRow still has a height to step by.
    if (rowCount() > 0)
        return visualRect(model()->index(0, 0)).height();
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.font = font();
    option.text = QStringLiteral("Xg");
    option.features |= QStyleOptionViewItem::HasDisplay;
    return m_delegate->sizeHint(option, QModelIndex()).height();
}

void ListBox::setMultipleSelection(bool multiple)
{
    setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ListBox::setDragReorder(bool on)
{
    m_dragReorder = on;
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Rows are dropped between rows, never onto one: the list is flat.
    QTreeWidgetItem* root = invisibleRootItem();
    root->setFlags(on ? (root->flags() | Qt::ItemIsDropEnabled) : (root->flags() & ~Qt::ItemIsDropEnabled));
    applyItemFlags();
}

Qt::ItemFlags ListBox::itemFlags() const
{
    // Item flags cover a whole row, not a cell: a single editable column marks every row editable,
    // and the delegate then decides column by column. New rows take these flags in makeItem;
    // existing ones get them from applyItemFlags after a change.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!m_editableColumns.isEmpty())
        flags |= Qt::ItemIsEditable;
    if (!m_checkBoxColumns.isEmpty())
        flags |= Qt::ItemIsUserCheckable;
    if (m_dragReorder)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

void ListBox::applyItemFlags()
{
    const Qt::ItemFlags flags = itemFlags();
    for (int r = 0; r < rowCount(); ++r)
        topLevelItem(r)->setFlags(flags);
}

// ---- rows ----

QTreeWidgetItem* ListBox::makeItem(const QStringList& texts, const QList<QVariant>& tags) const
{
    auto* item = new Item(texts);
    item->setFlags(itemFlags());
    // There may be fewer tags than columns, and an invalid one leaves its cell untagged.
    for (int c = 0; c < tags.size(); ++c)
        if (tags[c].isValid())
            item->setData(c, kTagRole, tags[c]);
    for (const int c : m_checkBoxColumns)
        item->setCheckState(c, Qt::Unchecked);
    return item;
}

QTreeWidgetItem* ListBox::rowItem(int row) const
{
    return topLevelItem(row);
}

int ListBox::rowOf(const QTreeWidgetItem* item) const
{
    // The model remembers where it last found an item, so this does not
    // walk the rows (indexOfTopLevelItem would).
    return item ? indexFromItem(item).row() : -1;
}

int ListBox::addRow(const QStringList& texts, const QList<QVariant>& tags)
{
    QTreeWidgetItem* item = makeItem(texts, tags);
    addTopLevelItem(item);
    indexItem(item);
    return rowCount() - 1;
}

void ListBox::insertRow(int row, const QStringList& texts, const QList<QVariant>& tags)
{
    QTreeWidgetItem* item = makeItem(texts, tags);
    // A position outside the list moves to the nearest end: with 5 rows, -3 becomes 0 and 9
    // becomes 5.
    insertTopLevelItem(std::clamp(row, 0, rowCount()), item);
    indexItem(item);
}

void ListBox::removeRow(int row)
{
    QTreeWidgetItem* item = rowItem(row);
    if (!item)
        return;
    // A single-selection view would make the row after the current one
    // current and selected as it goes: removing a row never selects
    // another, so a second removal never takes a row nobody chose.
    if (currentItem() == item)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // Taking the item out passes its ownership to this method. The tag index finds its entry
    // through the item's tag, so it must let go of the pointer before the item is deleted.
    takeTopLevelItem(row);
    unindexItem(item);
    delete item;
}

void ListBox::deleteAllRows()
{
    // The index holds raw pointers to the items that clear() destroys, so it is emptied first and
    // no lookup can meet a dead item.
    m_tagIndex.clear();
    clear();
}

QString ListBox::cell(int row, int column) const
{
    const QTreeWidgetItem* item = rowItem(row);
    return item ? item->text(column) : QString();
}

void ListBox::setCell(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = rowItem(row))
        item->setText(column, text);
}

QVariant ListBox::cellTag(int row, int column) const
{
    const QTreeWidgetItem* item = rowItem(row);
    return item ? item->data(column, kTagRole) : QVariant();
}

void ListBox::setCellTag(int row, int column, const QVariant& tag)
{
    QTreeWidgetItem* item = rowItem(row);
    if (!item)
        return;
    // unindexItem finds the entry by the tag the item holds now, so it must run before the new tag
    // is written, and indexItem after it. The other way round would leave the old tag pointing at
    // this item.
    if (column == m_tagIndexColumn)
        unindexItem(item);
    item->setData(column, kTagRole, tag);
    if (column == m_tagIndexColumn)
        indexItem(item);
}

bool ListBox::cellCheck(int row, int column) const
{
    const QTreeWidgetItem* item = rowItem(row);
    return item && columnCheckBox(column) && item->checkState(column) == Qt::Checked;
}

void ListBox::setCellCheck(int row, int column, bool checked)
{
    QTreeWidgetItem* item = rowItem(row);
    if (item && columnCheckBox(column))
        item->setCheckState(column, checked ? Qt::Checked : Qt::Unchecked);
}

QVariant ListBox::rowTag(int row) const
{
    const QTreeWidgetItem* item = rowItem(row);
    return item ? item->data(0, kRowTagRole) : QVariant();
}

void ListBox::setRowTag(int row, const QVariant& tag)
{
    if (QTreeWidgetItem* item = rowItem(row))
        item->setData(0, kRowTagRole, tag);
}

void ListBox::indexTagsOf(int column)
{
    // A negative column turns the index off. Otherwise the rows already present are indexed here,
    // and later ones as they are added.
    m_tagIndexColumn = column;
    m_tagIndex.clear();
    for (int r = 0; r < rowCount(); ++r)
        indexItem(topLevelItem(r));
}

void ListBox::indexItem(QTreeWidgetItem* item)
{
    if (m_tagIndexColumn < 0)
        return;
    bool number = false;
    const double tag = item->data(m_tagIndexColumn, kTagRole).toDouble(&number);
    // Tags that do not convert to a number stay out of the index. Several items may share one
    // number.
    if (number)
        m_tagIndex.insert(tag, item);
}

void ListBox::unindexItem(QTreeWidgetItem* item)
{
    if (m_tagIndexColumn < 0)
        return;
    bool number = false;
    const double tag = item->data(m_tagIndexColumn, kTagRole).toDouble(&number);
    // Removes the entry of this item alone; others with the same tag keep theirs.
    if (number)
        m_tagIndex.remove(tag, item);
}

int ListBox::rowWithTag(int column, const QVariant& tag) const
{
    bool number = false;
    const double key = tag.toDouble(&number);
    // With the tag column indexed, a numeric lookup does not walk the rows, and a miss is final.
    // Entries with equal tags come in no row order, so the smallest row is picked to match what
    // the scan below would find: for a tag on rows 7 and 3 the answer is 3.
    if (column == m_tagIndexColumn && m_tagIndexColumn >= 0 && number) {
        int best = -1;
        for (auto it = m_tagIndex.constFind(key); it != m_tagIndex.cend() && it.key() == key; ++it) {
            const int row = rowOf(it.value());
            if (row >= 0 && (best < 0 || row < best))
                best = row;
        }
        return best;
    }
    // Other columns, and tags that are no numbers, are searched from the top. The row count is
    // read again on each turn, after the yield.
    for (int r = 0; r < rowCount(); ++r) {
        if (topLevelItem(r)->data(column, kTagRole) == tag)
            return r;
        YieldToNextThread();
    }
    return -1;
}

void ListBox::invalidateCell(int row, int column)
{
    QTreeWidgetItem* item = rowItem(row);
    if (!item)
        return;
    // A negative column stands for the whole row: column 0 then supplies only the top and the
    // height, and the full width of the viewport is repainted.
    const QRect rect = visualRect(indexFromItem(item, std::max(0, column)));
    if (column < 0)
        viewport()->update(QRect(0, rect.top(), viewport()->width(), rect.height()));
    else
        viewport()->update(rect);
}

void ListBox::editCell(int row, int column)
{
    QTreeWidgetItem* item = rowItem(row);
    if (!item || !columnEditable(column))
        return;
    const QModelIndex index = indexFromItem(item, column);
    scrollTo(index);
    edit(index);
}

void ListBox::editorOpened(const QModelIndex& index)
{
    m_editing = QPersistentModelIndex(index);
}

void ListBox::userEdited(const QPersistentModelIndex& index, const QString& text)
{
    if (!index.isValid())
        return;
    QTreeWidgetItem* item = itemFromIndex(index);
    if (!item)
        return;
    // The cell is written at each keystroke and before the hook runs, so the hook can read the new
    // text with cell(). Text set through setCell does not raise the hook.
    item->setText(index.column(), text);
    if (hooks.cellTextChange)
        hooks.cellTextChange(index.row(), index.column());
}

void ListBox::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The cell is copied and the member cleared before the base class runs, because a hint such as
    // "edit next item" can open another editor in there, which sets m_editing anew. Clearing it
    // afterwards would lose that cell. The hook runs whatever the hint, provided the row still
    // exists.
    const QPersistentModelIndex edited = m_editing;
    m_editing = QPersistentModelIndex();
    QTreeWidget::closeEditor(editor, hint);
    if (edited.isValid() && hooks.cellAction)
        hooks.cellAction(edited.row(), edited.column());
}

// ---- selection ----

bool ListBox::isSelected(int row) const
{
    const QTreeWidgetItem* item = rowItem(row);
    return item && item->isSelected();
}

void ListBox::setSelected(int row, bool selected)
{
    if (QTreeWidgetItem* item = rowItem(row))
        item->setSelected(selected);
}

void ListBox::selectRows(const std::vector<int>& rows)
{
    // Neighbouring rows are joined into ranges: {5, 2, 3, 3} is sorted and stripped to 2, 3, 5 and
    // becomes the ranges 2-3 and 5-5. Handing them over in a single select call changes the
    // selection in one step instead of row by row.
    std::vector<int> sorted(rows);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QItemSelection selection;
    const int lastColumn = std::max(0, columnCount() - 1);
    size_t i = 0;
    while (i < sorted.size()) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        // A run that reaches outside the list is left out as a whole.
        if (sorted[i] >= 0 && sorted[j] < rowCount())
            selection.append(QItemSelectionRange(model()->index(sorted[i], 0), model()->index(sorted[j], lastColumn)));
        i = j + 1;
    }
    // The old selection is replaced, so an empty set of rows clears it.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<int> ListBox::selectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    // Ranges may cover different columns of the same row, which would list that row twice. Sorting
    // brings the repeats together for unique to remove, and callers get the rows in ascending
    // order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int ListBox::selectedCount() const
{
    return int(selectedRows().size());
}

int ListBox::listIndex() const
{
    // The ranges come in no promised order, so the smallest top is looked for. The result is -1
    // with nothing selected; the current row plays no part.
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

void ListBox::setListIndex(int row)
{
    QTreeWidgetItem* item = rowItem(row);
    if (!item) {
        // An invalid row such as -1 selects nothing. The current row stays as it was.
        clearSelection();
        return;
    }
    const QModelIndex index = indexFromItem(item, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

// ---- sorting ----

void ListBox::sortRows(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    // Remembered so that pressHeader can tell a second press on the same heading, and for
    // comparisons made outside a sort.
    m_sortColumn = column;
    m_sortOrder = order;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, order);

    const int n = rowCount();
    // The texts and rows are read once, not at every comparison; the
    // model sorts in place, so selection and current row follow their rows
    // without a selection change.
    m_sort.column = column;
    m_sort.texts.clear();
    m_sort.texts.reserve(size_t(n));
    m_sort.rows.clear();
    m_sort.rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        m_sort.texts.push_back(item->text(column));
        m_sort.rows.insert(item, r);
    }
    m_sort.active = true;
    // A counter rather than a flag lets quiet stretches nest; the selection hook runs only at 0.
    ++m_quietSelection;
    sortItems(column, order);
    --m_quietSelection;
    // Once the rows have moved, the cached row numbers no longer fit, so the cache is switched off
    // and emptied.
    m_sort.active = false;
    m_sort.texts.clear();
    m_sort.rows.clear();
}

bool ListBox::lessForSort(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const
{
    // Without the cache the texts are read from the items and compared with case counting.
    if (!m_sort.active)
        return a.text(m_sortColumn) < b.text(m_sortColumn);
    const int rowA = m_sort.rows.value(&a, -1);
    const int rowB = m_sort.rows.value(&b, -1);
    if (rowA < 0 || rowB < 0)
        return false;
    int result = 0;
    // The hook returns true when it has decided, with a negative result placing the first row
    // ahead. Otherwise the cached texts decide, ignoring case. The row numbers it receives are
    // those from before the sort.
    if (!(hooks.compareRows && hooks.compareRows(rowA, rowB, m_sort.column, result)))
        result = QString::compare(m_sort.texts[size_t(rowA)], m_sort.texts[size_t(rowB)], Qt::CaseInsensitive);
    return result < 0;
}

void ListBox::pressHeader(int column)
{
    // A first press on a heading sorts ascending, a second one descending, a third ascending
    // again. After a move by hand m_sortColumn is -1, so the next press starts with ascending.
    const Qt::SortOrder order =
        (column == m_sortColumn && m_sortOrder == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortRows(column, order);
}

// ---- events ----

void ListBox::typeAhead(const QString& text)
{
    // Keys that follow each other within kTypeAheadTicks build one search text: "b" and then "e"
    // looks for "be". After a longer pause "e" starts a new search on its own.
    const qint64 now = m_clock->Ticks();
    if (now - m_lastKeypress < kTypeAheadTicks)
        m_typeAheadBuffer += text;
    else
        m_typeAheadBuffer = text;
    // Each search starts at the top and stops at the first row that begins with the text. Without
    // a match the selection stays, and the buffer keeps the text for the next key.
    for (int r = 0; r < rowCount(); ++r) {
        if (topLevelItem(r)->text(m_typeAheadColumn).startsWith(m_typeAheadBuffer, Qt::CaseInsensitive)) {
            setListIndex(r);
            break;
        }
        YieldToNextThread();
    }
    // The pause counts from the end of this search.
    m_lastKeypress = m_clock->Ticks();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // A key that a cell's editor passes on (the Return or Escape that ends
    // the edit) is no key typed into the list: the window's key hook is for
    // a list that has the focus with no cell being edited. Raising it here
    // would have Return, which ends an edit, start one again at once.
    if (state() == QAbstractItemView::EditingState) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // The hook comes first, so a window can claim a printable key before type-ahead takes it.
    if (hooks.keyDown && hooks.keyDown(*event)) {
        event->accept();
        return;
    }
    if (m_typeAheadColumn >= 0 && isTypeAheadKey(*event)) {
        typeAhead(event->text());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    // Both marks belong to the previous press. A leftover one could start a drag or swallow a
    // release that has nothing to do with this press.
    m_editPress = QPersistentModelIndex();
    m_swallowRelease = false;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (index.isValid() && hooks.cellClick) {
        const QRect cellRect = visualRect(index);
        // The hook gets the position relative to the cell. When it returns true the press ends
        // here, and Qt neither selects the row nor starts an edit.
        if (hooks.cellClick(index.row(), index.column(), at.x() - cellRect.left(), at.y() - cellRect.top())) {
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
    // A hook that opened the pressed cell's editor and still left the press
    // to the list lets the row be dragged from there. Qt's own press ignores
    // a press on a cell being edited, so the list starts that drag itself.
    if (m_dragReorder && index.isValid() && event->button() == Qt::LeftButton &&
        state() == QAbstractItemView::EditingState && m_editing == QPersistentModelIndex(index)) {
        // Only noted for now: mouseMoveEvent starts the drag once the pointer has gone far enough.
        m_editPress = QPersistentModelIndex(index);
        m_editPressAt = at;
    }
}

void ListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_editPress.isValid()) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button was let go without this list hearing of it, so the pending drag is dropped.
        m_editPress = QPersistentModelIndex();
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // Small movements still count as a click in the editor. With a drag distance of 10, moving 6
    // across and 4 down makes 10 and does nothing yet; one pixel more starts the drag.
    if ((event->position().toPoint() - m_editPressAt).manhattanLength() <= QApplication::startDragDistance()) {
        event->accept();
        return;
    }
    // Cleared before the drag, so that it cannot be started a second time for the same press.
    const QPersistentModelIndex pressed = m_editPress;
    m_editPress = QPersistentModelIndex();
    // The edit ends as when the cell loses the focus (the typed text
    // stays), then the row goes where the user drops it.
    if (QWidget* editor = indexWidget(pressed)) {
        // The text must be committed while the editor still exists, and closeEditor then reports
        // the end of the edit through cellAction.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // The hooks called while the edit ended may have removed the row; the persistent index shows
    // that by being invalid.
    if (!pressed.isValid())
        return;
    // The press the list did not get would have selected its row.
    if (!isSelected(pressed.row()))
        selectRows({pressed.row()});
    // startDrag returns only when the drag is over, and a drop on this list is handled in
    // dropEvent in the meantime. The state is set by hand because Qt's own mouse handling, which
    // would do so, was bypassed.
    setState(QAbstractItemView::DraggingState);
    startDrag(model()->supportedDragActions());
    setState(QAbstractItemView::NoState);
    // The release that ends this drag is no click of a cell.
    m_swallowRelease = true;
    event->accept();
}

void ListBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_editPress = QPersistentModelIndex();
    if (m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    // Runs after Qt's own handling and carries no row, also for a double click below the last row;
    // the hook has to consult the selection.
    if (hooks.doubleClick)
        hooks.doubleClick();
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    // The base class goes first, then the shared widths are worked out from the new viewport
    // width.
    applyColumnWidths();
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    QPainter painter(viewport());
    // The order is rows, empty area, grid: lines drawn earlier would be covered by the hook's
    // background.
    paintBelowLastRow(painter);
    if (m_gridLines)
        paintGridLines(painter);
}

void ListBox::paintBelowLastRow(QPainter& painter)
{
    if (!hooks.cellBackgroundPaint)
        return;
    const int height = rowHeight();
    if (height <= 0)
        return;
    int y = 0;
    if (rowCount() > 0) {
        const QRect last = visualRect(model()->index(rowCount() - 1, 0));
        y = last.bottom() + 1;
    }
    const int bottom = viewport()->height();
    // The hook is called with row numbers past the end, so that patterns such as alternating
    // colours carry on; it must not expect such a row to exist. With 3 rows of 20 in a viewport
    // 100 high, it paints rows 3 and 4 at 60 and 80.
    for (int row = rowCount(); y < bottom; ++row, y += height) {
        for (int c = 0; c < columnCount(); ++c) {
            if (header()->isSectionHidden(c))
                continue;
            const QSize size(header()->sectionSize(c), height);
            painter.save();
            painter.translate(header()->sectionViewportPosition(c), y);
            painter.setClipRect(QRect(QPoint(0, 0), size));
            hooks.cellBackgroundPaint(painter, row, c, size);
            painter.restore();
        }
    }
}

void ListBox::paintGridLines(QPainter& painter)
{
    painter.save();
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    const int bottom = viewport()->height();
    // Walks the columns in the order they are shown and stops before the last, which gets no line
    // at its right edge.
    for (int v = 0; v + 1 < header()->count(); ++v) {
        const int c = header()->logicalIndex(v);
        if (header()->isSectionHidden(c))
            continue;
        // The line takes the last pixel inside the column: one that starts at 0 and is 60 wide
        // gets it at 59.
        const int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
        painter.drawLine(x, 0, x, bottom);
    }
    painter.restore();
}

void ListBox::dropEvent(QDropEvent* event)
{
    const QStringList types = model()->mimeTypes();
    // Only data in the item model's own format is taken; text or files dragged in from elsewhere
    // are refused.
    if (!m_dragReorder || types.isEmpty() || !event->mimeData()->hasFormat(types.first())) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // A drop below the last row puts the rows at the end.
    int before = rowCount();
    if (index.isValid()) {
        const QRect rect = visualRect(index);
        // The upper half of a row means before it, the lower half after it. For row 4 at 80 to 99
        // the centre is 89, so a drop at 85 gives 4 and one at 95 gives 5.
        before = at.y() < rect.center().y() ? index.row() : index.row() + 1;
    }
    moveRows(selectedRows(), before);
    // The rows stand in their new places already. The drag's source (this
    // list, in QAbstractItemView::startDrag) removes the selected rows when
    // the drag reports a move, and a drop may answer no other action than
    // the drag offered: an internal move offers only the move, and any other
    // answer but "none" is turned back into the move (QDropEvent keeps only
    // offered actions). So the drop is taken and answers that nothing is
    // left for the source to do.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void ListBox::moveRows(std::vector<int> rows, int before)
{
    if (rows.empty())
        return;
    // `before` counts in the old order and drops by one for each row taken from above it. Moving
    // rows 1 and 4 of A B C D E F before row 3 takes out E and B, lowers the target to 2 and gives
    // A C B E D F.
    std::sort(rows.begin(), rows.end());
    ++m_quietSelection;
    QList<QTreeWidgetItem*> taken;
    int target = before;
    // Rows are taken from the bottom up, so the numbers still to come stay right, and prepending
    // restores their order. The items themselves survive, so the tag index needs no change.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        taken.prepend(takeTopLevelItem(*it));
        if (*it < before)
            --target;
    }
    insertTopLevelItems(target, taken);
    std::vector<int> moved(size_t(taken.size()));
    std::iota(moved.begin(), moved.end(), target);
    // Taking the rows out dropped their selection. It is restored at the new place while the hook
    // is still quiet, because to the owner the same rows are selected as before.
    selectRows(moved);
    --m_quietSelection;
    bool changed = false;
    // Rows 2 and 3 dropped before row 4 get the target 2 and end where they began, so the
    // heading's sort mark may stay.
    for (size_t i = 0; i < rows.size() && !changed; ++i)
        changed = rows[i] != target + int(i);
    if (changed) {
        // A hand-made order is no heading's order.
        m_sortColumn = -1;
        header()->setSortIndicatorShown(false);
    }
    // Every drop is reported, also one that leaves the rows where they
    // were: the window's reorder step runs on each drop.
    if (hooks.rowsReordered)
        hooks.rowsReordered(target);
}
