/*
 * Decides by object identity, not by id, whether the database entry a window was opened for still
 * stands in its catalogue, and words the message for when it does not. IsListed compares the
 * unit's address with the one stored in the catalogue's id index; live, ForAction and WatchForGone
 * all rest on it. The answer is worked out anew at each call, so a command should take its pointer
 * from live or ForAction just before acting rather than keep an earlier one.
 */
#include "ui/common/HeldUnit.h"

#include "platform/NumberFormat.h"
#include "platform/Prompts.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "store/cDatabase.h"

#include <QLocale>
#include <QObject>

namespace ui {

namespace {

// Null stands both for an expired weak reference and for a slot that holds a null pointer; the
// callers treat either as a unit outside any catalogue.
IndexSupport* catalogueOf(const cDatabase& unit)
{
    const auto index = unit.catalogue.lock();
    return index ? *index : nullptr;
}

}  // namespace

HeldUnit::HeldUnit(std::shared_ptr<cDatabase> unit) : m_unit(std::move(unit)) {}

bool HeldUnit::IsListed(const cDatabase& unit)
{
    const IndexSupport* catalogue = catalogueOf(unit);
    if (!catalogue)
        return true;
    // As stored: the check must not load or vouch for anything.
    return catalogue->gUnitIndexByID && catalogue->gUnitIndexByID->storedValue(unit.UniqueID).get() == &unit;
}

std::shared_ptr<cDatabase> HeldUnit::live() const
{
    return m_unit && IsListed(*m_unit) ? m_unit : nullptr;
}

QString HeldUnit::GoneMessage() const
{
    if (!m_unit)
        return QStringLiteral("This window shows no database entry. Nothing was changed.");
    QString message = QStringLiteral("The database entry \"") + m_unit->name +
                      QStringLiteral("\" that this window was opened for has been deleted. Nothing was changed.");
    const IndexSupport* catalogue = catalogueOf(*m_unit);
    const IndexSupport::UnitRef successor = catalogue && catalogue->gUnitIndexByID
                                                ? catalogue->gUnitIndexByID->storedValue(m_unit->UniqueID)
                                                : nullptr;
    if (successor && successor != m_unit)
        message += QStringLiteral(" Its id %1 belongs to the database entry \"%2\" now, which was left alone.")
                       .arg(Format(m_unit->UniqueID, QStringLiteral("-#"), QLocale::c()), successor->name);
    return message;
}

std::shared_ptr<cDatabase> HeldUnit::ForAction(Prompts& prompts, QWidget* parent) const
{
    if (std::shared_ptr<cDatabase> unit = live())
        return unit;
    // With nothing held there is no unit to name, so the caller gets null without a message.
    if (m_unit)
        prompts.showMessage(parent, GoneMessage());
    return nullptr;
}

void HeldUnit::WatchForGone(QObject* context, std::function<void()> onGone) const
{
    if (!m_unit)
        return;
    UnitEvents* events = m_unit->events();
    if (!events)
        return;
    // The object, not its id: the id may be another unit's by the time an
    // event arrives.
    const std::weak_ptr<cDatabase> unit = m_unit;
    // Both connections below hold their own copies of the lambdas, so the flag is shared: a report
    // through one silences the other.
    auto told = std::make_shared<bool>(false);
    auto check = [unit, told, onGone] {
        const std::shared_ptr<cDatabase> held = unit.lock();
        if (*told || (held && IsListed(*held)))
            return;
        *told = true;
        // The flag is set before the call, so an event raised from inside onGone does not report a
        // second time.
        onGone();
    };
    const bool outsideCatalogue = !catalogueOf(*m_unit);
    QObject::connect(events, &UnitEvents::deleted, context, [unit, told, onGone, check, outsideCatalogue](double id) {
        // Outside a catalogue nothing lists the unit: its deletion is told
        // by its id alone.
        const std::shared_ptr<cDatabase> held = unit.lock();
        if (outsideCatalogue && !*told && held && held->UniqueID == id) {
            *told = true;
            onGone();
            return;
        }
        check();
    });
    QObject::connect(events, &UnitEvents::unitListChanged, context, check);
}

}  // namespace ui
