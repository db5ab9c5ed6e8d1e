/*
 * Converts window positions to and from text, finds the screen under a window's corner, picks
 * pop-up rows by tag and sorts the graph entries of a menu. GetWindowLocation and
 * SetWindowLocation are a pair: both work on the window's own area, so a text written by one can
 * be read by the other. The functions keep no state of their own; they act on the widget or menu
 * bar they are given.
 */
#include "ui/menus/GlobalsWindows.h"

#include "ui/common/WindowPlace.h"
#include "ui/menus/MenuBar1.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Globals {

namespace {

// A field of a position text as whole points: a number cut toward zero, 0
// for anything else.
int positionField(const QStringList& fields, int index)
{
    // "120" has a single field, so its top is taken as 0 and the window goes to 120,0.
    if (index >= fields.size())
        return 0;
    bool ok = false;
    const double value = fields[index].trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. "-8.9" gives -8, and "5e12" gives 1000000000.
    return int(std::clamp(std::trunc(value), -1.0e9, 1.0e9));
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool tagsEqual(const QVariant& tag, const QVariant& value)
{
    // Going through double lets an int tag 3 match a value of 3.0, although the variants differ in
    // type.
    if (isNumber(tag) && isNumber(value))
        return tag.toDouble() == value.toDouble();
    if (tag.typeId() == QMetaType::QString && value.typeId() == QMetaType::QString)
        return tag.toString().compare(value.toString(), Qt::CaseInsensitive) == 0;
    // Two invalid variants are equal, so an invalid value selects the first row without a tag.
    return tag == value;
}

}  // namespace

QString GetWindowLocation(const QWidget* window)
{
    const QPoint corner = ui::WindowTopLeft(window);
    return QString::number(corner.x()) + QLatin1Char(',') + QString::number(corner.y());
}

void SetWindowLocation(QWidget* window, const QString& position)
{
    if (position.isEmpty())
        return;
    const QStringList fields = position.split(QLatin1Char(','));
    ui::PlaceContent(window, window, QPoint(positionField(fields, 0), positionField(fields, 1)));
}

QScreen* isOnScreen(const QWidget* window)
{
    const QPoint corner = ui::WindowTopLeft(window);
    for (QScreen* screen : QGuiApplication::screens()) {
        // The far edge is left plus width, one past the last pixel column: an area from 0 of width
        // 1920 still takes x = 1920. Where a neighbouring screen starts there, the earlier one in
        // the list wins.
        const QRect area = screen->availableGeometry();
        // Both edges count: the corner may lie exactly on the far edge.
        if (area.left() <= corner.x() && corner.x() <= area.left() + area.width() && area.top() <= corner.y() &&
            corner.y() <= area.top() + area.height())
            return screen;
    }
    return nullptr;
}

PopupRow MakeMenuWithName(const QString& text)
{
    return PopupRow{text, QVariant()};
}

bool SetupPopupByRowtag(QComboBox* popup, const QVariant& value)
{
    for (int row = 0; row < popup->count(); ++row)
        if (tagsEqual(popup->itemData(row), value)) {
            popup->setCurrentIndex(row);
            return true;
        }
    return false;
}

bool ShowAreYouSureDialog(Prompts& prompts, QWidget* parent, const QString& prompt)
{
    return prompts.askYesNo(parent, prompt);
}

void SortGraphMenu(MenuBar1& bar)
{
    ui::MenuItem& menu = bar.GraphsMenuItem();
    const int count = menu.count();
    // Two fixed entries plus at least two graphs make four; below that there is nothing to
    // reorder.
    if (count < 4)
        return;
    std::vector<std::unique_ptr<ui::MenuItem>> entries;
    // Taking from the end keeps the lower indexes valid while entries leave the menu; entries 0
    // and 1 stay in place.
    for (int i = count - 1; i >= 2; --i)
        entries.push_back(menu.takeAt(i));
    // Back in menu order, so the stable sort leaves entries with identical titles as they stood.
    std::reverse(entries.begin(), entries.end());
    // Names that differ only in letter case sit together; among them the
    // order is fixed (upper case first), so the menu reads the same every run.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const int folded = a->title().compare(b->title(), Qt::CaseInsensitive);
        if (folded != 0)
            return folded < 0;
        return a->title().compare(b->title(), Qt::CaseSensitive) < 0;
    });
    for (auto& entry : entries)
        menu.append(std::move(entry));
}

}  // namespace Globals
