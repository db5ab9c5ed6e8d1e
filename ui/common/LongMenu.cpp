#include "ui/common/LongMenu.h"

#include "ui/common/Prompts.h"

#include <QMenu>

#include <algorithm>

namespace ui {

namespace {

void addRow(QMenu& menu, const PopupRow& row)
{
    if (row.separator) {
        menu.addSeparator();
        return;
    }
    QAction* action = menu.addAction(PlainMenuText(row.text));
    action->setData(row.tag);
    action->setEnabled(row.enabled);
    if (row.checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
}

// The start of `text` long enough to tell it from each of `others` (letter
// case ignored); all of it when one of them starts the same way.
QString startTelling(const QString& text, std::initializer_list<const QString*> others)
{
    qsizetype length = 1;
    for (const QString* other : others) {
        if (!other)
            continue;
        qsizetype same = 0;
        while (same < text.size() && same < other->size() &&
               text.at(same).toCaseFolded() == other->at(same).toCaseFolded())
            ++same;
        length = std::max(length, same + 1);
    }
    return text.left(length);
}

// The rows [first, last) of a menu's list, shown in `menu` directly or in
// groups of consecutive rows.
struct Span {
    const std::vector<PopupRow>* rows;
    size_t first;
    size_t last;
};

const QString* textAt(const std::vector<PopupRow>& rows, size_t index)
{
    return index < rows.size() && !rows[index].separator ? &rows[index].text : nullptr;
}

void fillSpan(QMenu& menu, const Span& span, int rowsPerMenu, int places);

// How many groups a menu with `places` rows shows `count` rows in: as few
// levels of submenus as hold them, and the menus of each level of about
// the same size, so that every row is about as many steps away.
size_t groupCount(size_t count, size_t places, size_t rowsPerMenu)
{
    // Levels of groups below this menu, and what they hold.
    int levels = 1;
    size_t below = rowsPerMenu;
    while (places * below < count) {
        below *= rowsPerMenu;
        ++levels;
    }
    // The same number of rows in each menu on the way down.
    size_t even = 2;
    const auto power = [](size_t base, int exponent) {
        size_t value = 1;
        for (int i = 0; i < exponent; ++i)
            value *= base;
        return value;
    };
    while (power(even, levels + 1) < count)
        ++even;
    return std::min(places, std::max(even, (count + below - 1) / below));
}

// The span in groups of consecutive rows, of (nearly) equal size.
void fillGroups(QMenu& menu, const Span& span, int rowsPerMenu, int places)
{
    const size_t count = span.last - span.first;
    const size_t groups = groupCount(count, size_t(places), size_t(rowsPerMenu));
    const std::vector<PopupRow>& rows = *span.rows;
    for (size_t g = 0; g < groups; ++g) {
        const Span group{&rows, span.first + count * g / groups, span.first + count * (g + 1) / groups};
        if (group.last - group.first == 1) {
            addRow(menu, rows[group.first]);
            continue;
        }
        // The rows across the group's edges in the whole list, not only in
        // this menu: the first group inside "Hall 325 – Hall 9" must not
        // read "Hall 32 – …", which the rows before it also start with.
        const QString* before = group.first > 0 ? textAt(rows, group.first - 1) : nullptr;
        const QString* after = textAt(rows, group.last);
        const QString* first = textAt(rows, group.first);
        const QString* last = textAt(rows, group.last - 1);
        QString title;
        if (first && last)
            title = startTelling(*first, {before, last}) + QStringLiteral(" – ") + startTelling(*last, {after, first});
        auto* sub = new QMenu(&menu);
        sub->setTitle(PlainMenuText(title));
        menu.addMenu(sub);
        // Made when it first opens: most groups never do.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, group, rowsPerMenu] {
            if (sub->isEmpty())
                fillSpan(*sub, group, rowsPerMenu, rowsPerMenu);
        });
    }
}

void fillSpan(QMenu& menu, const Span& span, int rowsPerMenu, int places)
{
    if (span.last - span.first <= size_t(std::max(places, 0))) {
        for (size_t i = span.first; i < span.last; ++i)
            addRow(menu, (*span.rows)[i]);
        return;
    }
    fillGroups(menu, span, rowsPerMenu, std::max(places, 2));
}

}  // namespace

int MenuRowsThatFit(const QMenu& menu, const QRect& area)
{
    // Measured on menus of the same look: one row, then two.
    QMenu probe;
    probe.setFont(menu.font());
    probe.setStyle(menu.style());
    probe.addAction(QStringLiteral("Xy"));
    const int one = probe.sizeHint().height();
    probe.addAction(QStringLiteral("Xy"));
    const int row = std::max(1, probe.sizeHint().height() - one);
    return std::max(2, (area.height() - (one - row)) / row);
}

void FillLongMenu(QMenu& menu, const std::vector<PopupRow>& rows, int rowsPerMenu)
{
    rowsPerMenu = std::max(rowsPerMenu, 2);
    if (rows.size() <= size_t(rowsPerMenu)) {
        fillSpan(menu, Span{&rows, 0, rows.size()}, rowsPerMenu, rowsPerMenu);
        return;
    }
    // The rows up to the last separator stay above the groups.
    size_t head = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].separator)
            head = i + 1;
    if (head >= rows.size() || head + 2 > size_t(rowsPerMenu))
        head = 0;
    for (size_t i = 0; i < head; ++i)
        addRow(menu, rows[i]);
    fillGroups(menu, Span{&rows, head, rows.size()}, rowsPerMenu, rowsPerMenu - int(head));
}

}  // namespace ui
