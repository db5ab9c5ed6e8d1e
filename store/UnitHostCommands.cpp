/*
 * Copies settings between a unit's in-memory document and the host's keyed documents, one function
 * for each direction. A command changes the unit's document and then tells the listeners; a query
 * reads the unit's fields, the sizes of its two files and its settings into the reply. Both refuse
 * a unit without a settings document by throwing.
 */
#include "store/UnitHostCommands.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/FileOps.h"
#include "store/UnitEvents.h"
#include "store/cDatabase.h"

#include <memory>

namespace UnitHostCommands {

namespace {

// A missing file item and a failed size query both end as a negative size and throw; the message
// gives the path just when there is one. A size of 0 is a valid answer.
double allocatedSize(const std::shared_ptr<FolderItem>& file, const cDatabase& unit, const char* which)
{
    const qint64 size = file ? FileOps::PhysicalLength(*file) : -1;
    if (size < 0)
        throw RuntimeException(std::string("sendInfo: cannot read the size of the ") + which + " file of unit " +
                               unit.name.toStdString() +
                               (file ? " (" + file->NativePath().toStdString() + ")" : std::string()));
    // A double holds whole byte counts exactly up to 2^53.
    return double(size);
}

}  // namespace

void handleSetKeyedDataCommand(cDatabase& unit, const CXMLRef& keyedData)
{
    if (!keyedData) {
        Globals::WriteLog(
            QStringLiteral("setKeyedData command received without any keyed data. No action can be taken"),
            Globals::kOrdinary);
        return;
    }
    if (!unit.MyXML)
        throw NilObjectException("handleSetKeyedDataCommand: unit " + unit.name.toStdString() +
                                 " has no settings document");
    const QString enabled = QStringLiteral("Enabled");
    const QString reapDays = QStringLiteral("ReapDays");
    const QString saveAll = QStringLiteral("SaveAll");
    // An absent key leaves its setting alone: a command holding just ReapDays = 30 changes neither
    // Enabled nor SaveAll.
    if (keyedData->ObjectExists(enabled))
        unit.MyXML->SetBooleanValue(enabled, keyedData->GetBooleanValue(enabled));
    if (keyedData->ObjectExists(reapDays))
        unit.MyXML->SetIntegervalue(reapDays, keyedData->GetIntegerValue(reapDays));
    if (keyedData->ObjectExists(saveAll))
        unit.MyXML->SetBooleanValue(saveAll, keyedData->GetBooleanValue(saveAll));
    // Raised after the copies, so listeners that read the document find the new values; it is
    // raised even when the command held none of the three keys.
    if (UnitEvents* listeners = unit.events())
        listeners->RaiseSettingsChanged(unit.UniqueID);
}

void sendInfo(cDatabase& unit, CXMLRef& replyKeyedData)
{
    if (!replyKeyedData)
        replyKeyedData = std::make_shared<CXML>();
    CXML& reply = *replyKeyedData;
    if (unit.FirstRecordDate)
        reply.SetDate(QStringLiteral("first"), unit.FirstRecordDate);
    if (unit.LastRecordDate)
        reply.SetDate(QStringLiteral("last"), unit.LastRecordDate);
    reply.SetIntegervalue(QStringLiteral("count"), unit.RecordCount);
    // A throw from here on leaves the keys set so far in the caller's document, so a caller that
    // catches it must not send that reply.
    reply.SetDoubleValue(QStringLiteral("dataSize"), allocatedSize(unit.MyDataFolderitem, unit, "data"));
    reply.SetDoubleValue(QStringLiteral("indexSize"), allocatedSize(unit.MyIndexFolderitem, unit, "index"));
    reply.SetIntegervalue(QStringLiteral("nodes"), unit.IndexDate.size());
    // A unit without a settings document is not loaded: its defaults could
    // contradict its settings file, so nothing is answered.
    if (!unit.MyXML)
        throw NilObjectException("sendInfo: unit " + unit.name.toStdString() + " has no settings document");
    const CXML& settings = *unit.MyXML;
    // Stored keys begin with a capital and reply keys with a small letter, so the two spellings
    // are not interchangeable.
    reply.SetBooleanValue(QStringLiteral("enabled"), settings.getBooleanValue(QStringLiteral("Enabled"), true));
    reply.SetBooleanValue(QStringLiteral("ignoreOff"), settings.getBooleanValue(QStringLiteral("IgnoreOff"), false));
    reply.SetBooleanValue(QStringLiteral("saveAll"), settings.getBooleanValue(QStringLiteral("SaveAll"), false));
    reply.SetIntegervalue(QStringLiteral("reapDays"), settings.GetIntegerValue(QStringLiteral("ReapDays"), -1));
}

}  // namespace UnitHostCommands
