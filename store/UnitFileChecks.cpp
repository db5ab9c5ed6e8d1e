/*
 * Tests whether an id is a whole number that a double holds exactly, and chooses the settings
 * document a unit starts with. A cached document is preferred whenever there is one, then the
 * file's, then an empty one. The file is read even when a cached document exists, which is how
 * damage to it is noticed, logged and set aside.
 */
#include "store/UnitFileChecks.h"

#include "core/Log.h"
#include "platform/Clocks.h"
#include "platform/NumberFormat.h"
#include "store/cDatabase.h"

#include <QLocale>
#include <cmath>
#include <cstring>

namespace UnitFileChecks {

bool IdNamesItsFiles(double id)
{
    // From 2^53 on, neighbouring whole numbers can share a double: 9007199254740993 is stored as
    // 9007199254740992, so two ids could become one. 12.5 fails the trunc test, NaN and infinity
    // fail isfinite, while 0 and negative whole numbers pass.
    constexpr double kExactWhole = 9007199254740992.0;  // 2^53
    return std::isfinite(id) && std::fabs(id) < kExactWhole && id == std::trunc(id);
}

void LoadSettings(cDatabase& unit, const CXMLRef& cached)
{
    auto document = std::make_shared<CXML>();
    if (!unit.DictionaryFile || unit.DictionaryFile->IsNull()) {
        unit.MyXML = cached ? cached : document;
        return;
    }
    // Not there at all is the ordinary case of a unit whose settings were
    // never changed; anything else that is not a whole document is damage.
    if (document->loadFromFile(*unit.DictionaryFile) == CXMLLoadResult::Read || !unit.DictionaryFile->Exists()) {
        unit.MyXML = cached ? cached : document;
        return;
    }
    const QString damagedName = unit.DictionaryFile->Name();
    // A copy is renamed, so that the unit's own file item is not the one the rename acts on.
    FolderItem damaged = *unit.DictionaryFile;
    const QString keptName = damagedName + QStringLiteral(".damaged ") +
                             Format(Clocks::UniqueMicroseconds(), QStringLiteral("#"), QLocale::c());
    const int error = damaged.Rename(keptName);
    const QString chosen = cached ? QStringLiteral("the settings of the startup cache are used and saved anew")
                                  : QStringLiteral("the unit goes on with the default settings");
    if (error == 0)
        Globals::WriteLog(unit.name + QStringLiteral(": settings file \"") + damagedName +
                              QStringLiteral("\" could not be read; it was kept as \"") + keptName +
                              QStringLiteral("\" and ") + chosen,
                          Globals::kError);
    else
        Globals::WriteLog(unit.name + QStringLiteral(": settings file \"") + damagedName +
                              QStringLiteral("\" could not be read and could not be kept aside (") +
                              QString::fromUtf8(std::strerror(error)) + QStringLiteral("); ") + chosen +
                              QStringLiteral(", and the next save of its settings replaces the file"),
                          Globals::kError);
    if (!cached) {
        // A fresh document, not the one whose load failed, so nothing half-read can remain in the
        // settings.
        unit.MyXML = std::make_shared<CXML>();
        return;
    }
    // Set before the save, which is given only a reason and works from the unit. After a failed
    // rename nothing is saved here, since that would overwrite the only copy of the damaged file.
    unit.MyXML = cached;
    // Only once the damaged file is out of the way.
    if (error == 0)
        unit.SaveSettings(QStringLiteral("the settings of the startup cache"));
}

}  // namespace UnitFileChecks
