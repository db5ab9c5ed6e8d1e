#pragma once
// Units entered straight into the catalogue, without files of their own
// (except a settings file path), for list windows and their benchmark:
// thousands of them in well under a second.

#include "core/ProgramState.h"
#include "platform/FolderItem.h"
#include "store/IndexSupport.h"
#include "store/cDatabase.h"

#include <QString>
#include <memory>

namespace catalogueunits {

inline IndexSupport::UnitRef addUnit(IndexSupport& catalogue, double id, const QString& name, quint32 records,
                                     bool reported = true)
{
    auto unit = std::make_shared<cDatabase>();
    unit->UniqueID = id;
    unit->name = name;
    unit->RecordCount = records;
    unit->isInQuenstar = reported;
    unit->MyXML = std::make_shared<CXML>();
    const FolderItem& folder = catalogue.state().gDatabaseFolder;
    unit->DictionaryFile = std::make_shared<FolderItem>(folder.Child(cDatabase::SettingsFileName(id)));
    unit->MyDataFolderitem = std::make_shared<FolderItem>(folder.Child(cDatabase::DataFileName(id)));
    unit->catalogue = catalogue.handle();
    catalogue.gUnitIndexByID->insert(id, unit);
    catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(name), unit);
    return unit;
}

// `count` units "unit 0" ... with ids 1000 + i, in a shuffled name order
// so that sorting has work to do, and record counts spread over digits.
inline void addUnits(IndexSupport& catalogue, int count)
{
    for (int i = 0; i < count; ++i) {
        const int k = int((qint64(i) * 7919) % count);
        addUnit(catalogue, 1000 + i, QStringLiteral("unit %1").arg(k, 5, 10, QLatin1Char('0')), quint32(k) * 37u);
    }
}

}  // namespace catalogueunits
