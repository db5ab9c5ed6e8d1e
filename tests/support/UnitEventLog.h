#pragma once
// Listens to every event of one catalogue's units (or of one UnitEvents of a
// test's own) while it lives, as a window would (itself the context object),
// and keeps what arrived in order.

#include "store/UnitEvents.h"

#include <QObject>
#include <QStringList>
#include <utility>
#include <vector>

class UnitEventLog : public QObject {
public:
    explicit UnitEventLog(UnitEvents& e)
    {
        connect(&e, &UnitEvents::recordsChanged, this, [this](double id, quint32 count) {
            records.emplace_back(id, count);
            lines << QStringLiteral("records %1 %2").arg(id).arg(count);
        });
        connect(&e, &UnitEvents::settingsChanged, this,
                [this](double id) { lines << QStringLiteral("settings %1").arg(id); });
        connect(&e, &UnitEvents::renamed, this, [this](double id, const QString& oldName, const QString& newName) {
            lines << QStringLiteral("renamed %1 %2->%3").arg(id).arg(oldName, newName);
        });
        connect(&e, &UnitEvents::rekeyed, this, [this](double oldID, double newID) {
            lines << QStringLiteral("rekeyed %1->%2").arg(oldID).arg(newID);
        });
        connect(&e, &UnitEvents::deleted, this, [this](double id) { lines << QStringLiteral("deleted %1").arg(id); });
        connect(&e, &UnitEvents::unitListChanged, this, [this] { lines << QStringLiteral("list changed"); });
        connect(&e, &UnitEvents::unitListRedraw, this, [this] { lines << QStringLiteral("list redraw"); });
    }

    // Every event as a line: "records <id> <count>", "settings <id>",
    // "renamed <id> <old>-><new>", "rekeyed <old>-><new>", "deleted <id>",
    // "list changed", "list redraw".
    QStringList lines;
    std::vector<std::pair<double, quint32>> records;
};
