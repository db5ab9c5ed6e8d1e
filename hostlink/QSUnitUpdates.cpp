#include "hostlink/QSUnitUpdates.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/UnitDocumentBounds.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/NumberFormat.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitEvents.h"
#include "store/UnitFileChecks.h"

#include <QSet>
#include <cmath>
#include <vector>

namespace QSSupport {

namespace {

const QString kUnit = QStringLiteral("Unit");
const QString kUniqueID = QStringLiteral("UniqueID");
const QString kName = QStringLiteral("Name");
const QString kValue = QStringLiteral("Value");
const QString kLastActivity = QStringLiteral("LastActivity");
const QString kTargetID = QStringLiteral("TargetID");
const QString kTargetName = QStringLiteral("TargetName");

void log(const QString& line)
{
    Globals::WriteLog(line, Globals::kOrdinary);
}

// Most lines about single units that one packet may log. Each line is a
// packet to the host; a unit list of millions of units that each earn a
// line would hold the link for a minute and send the host hundreds of
// megabytes of its own log.
constexpr qint64 kMaxUnitLinesPerPacket = 1000;

// The lines one packet logs about its units: the first kMaxUnitLinesPerPacket
// as they come, then only a count, logged once when the packet ends. Units
// refused for want of an id make one line for the first and one summary
// for the rest, however many there are.
class PacketLines {
public:
    void line(const QString& text)
    {
        if (mLogged < kMaxUnitLinesPerPacket) {
            ++mLogged;
            log(text);
        } else {
            ++mWithheld;
        }
    }
    void refused(const QString& text)
    {
        if (mRefused++ == 0)
            line(text);
    }
    // A unit document bounded on arrival (hostlink/UnitDocumentBounds.h);
    // `id` names its unit, or is empty.
    void bounded(const UnitDocumentBounds::Bounded& document, const QString& id)
    {
        if (document.nameCut && mNamesCut++ == 0)
            mFirstCut = id;
        if (document.textsCut == 0 && document.entriesLeftOut == 0)
            return;
        if (mDocumentsCut++ == 0)
            mFirstDocumentCut = id;
        mTextsCut += document.textsCut;
        mEntriesLeftOut += document.entriesLeftOut;
    }
    void finish()
    {
        if (mNamesCut > 0)
            log(QStringLiteral("%1 unit names of this packet were longer than %2 bytes and were cut to that length%3")
                    .arg(mNamesCut)
                    .arg(UnitDocumentBounds::kMaxTextBytes)
                    .arg(firstUnit(mFirstCut)));
        if (mDocumentsCut > 0)
            log(QStringLiteral("%1 unit documents of this packet were larger than a unit keeps (%2 bytes a text, %3 "
                               "entries and %4 bytes in all): %5 texts were cut and %6 entries left out%7")
                    .arg(mDocumentsCut)
                    .arg(UnitDocumentBounds::kMaxTextBytes)
                    .arg(UnitDocumentBounds::kMaxEntries)
                    .arg(UnitDocumentBounds::kMaxTotalBytes)
                    .arg(mTextsCut)
                    .arg(mEntriesLeftOut)
                    .arg(firstUnit(mFirstDocumentCut)));
        if (mRefused > 1)
            log(QStringLiteral("unit update refused for %1 more units of this packet that have no usable id")
                    .arg(mRefused - 1));
        if (mWithheld > 0)
            log(QStringLiteral("%1 more lines about the units of this packet were not logged").arg(mWithheld));
        mRefused = 0;
        mWithheld = 0;
        mNamesCut = 0;
        mDocumentsCut = 0;
        mTextsCut = 0;
        mEntriesLeftOut = 0;
    }

private:
    static QString firstUnit(const QString& id)
    {
        return id.isEmpty() ? QString() : QStringLiteral(" (the first: unit id ") + id + QLatin1Char(')');
    }

    qint64 mNamesCut = 0;
    QString mFirstCut;
    qint64 mDocumentsCut = 0;
    qint64 mTextsCut = 0;
    qint64 mEntriesLeftOut = 0;
    QString mFirstDocumentCut;
    qint64 mLogged = 0;
    qint64 mWithheld = 0;
    qint64 mRefused = 0;
};

QString pattern(double value, const char* p)
{
    return Format(value, QLatin1String(p));
}

// The units one packet creates. A whole unit list of new units would
// otherwise rewrite the catalogue, the reap index and the unit list window
// once per unit (quadratic in the list's length); they are entered at once
// and written once, when the packet ends, whether it ends normally or by an
// error (the units entered so far must not be left out of the catalogue,
// since their files already exist).
class NewUnits {
public:
    explicit NewUnits(IndexSupport& catalogue) : catalogue(catalogue) {}
    NewUnits(const NewUnits&) = delete;
    NewUnits& operator=(const NewUnits&) = delete;

    // Null when the unit's files cannot be made (a read-only or full
    // folder): the catalogue has told it, once per kind and then counted,
    // and the packet's other units go on.
    IndexSupport::UnitRef Create(const QString& name, double id)
    {
        IndexSupport::UnitRef unit;
        try {
            unit = catalogue.EnterNewUnit(name, id);
        } catch (const UnitNotMadeException&) {
            return nullptr;
        }
        mCreated = true;
        return unit;
    }

    // Writes the catalogue and the reap index when units were created, or
    // when `changed` (renames and re-keys) asks for it as well.
    void Finish(bool changed)
    {
        if (!mCreated && !changed)
            return;
        const bool rebuildList = mCreated;
        mCreated = false;
        catalogue.gIndexHasChanges = true;
        catalogue.SaveIndex();
        catalogue.SaveReapIndex();
        if (rebuildList)
            catalogue.events().RaiseUnitListChanged();
    }

    // Where the packet's units are looked up and entered.
    IndexSupport& catalogue;

private:
    bool mCreated = false;
};

// The storing rule: whether the reported value becomes a record.
bool shouldStore(cDatabase& unit, double value, const DateValue& activity, bool detailed, PacketLines& lines)
{
    // A unit that is not loaded yet loads first, and with it the date of its
    // last record. One that cannot be loaded costs only its own value: the
    // load told why, and the rest of the list is stored.
    if (!unit.LoadWhenDue()) {
        if (detailed)
            lines.line(unit.name + " not saving as the unit could not be loaded");
        return false;
    }
    if (unit.MyXML && unit.MyXML->getBooleanValue(QStringLiteral("SaveAll"), false)) {
        if (detailed)
            lines.line("saving change because SaveAllData flag is on for this unit. New Value is ( " +
                       pattern(value, "#.") + " )");
        return true;
    }
    const double current = unit.CurrentValue();
    if (!unit.LastRecordDate) {
        if (detailed)
            lines.line(unit.name + " last record date is nil so saving it by default. (" + pattern(value, "#.") + ")");
        return true;
    }
    if (value != current) {
        if (detailed)
            lines.line(unit.name + " saving value due to current value is different");
        return true;
    }
    if (unit.LastRecordDate->TotalSeconds() != activity.TotalSeconds()) {
        if (detailed)
            lines.line(unit.name + " the value is the same as previously saved (" + pattern(value, "#.") +
                       ") but the last activity has been updated.");
        return true;
    }
    if (detailed)
        lines.line(unit.name + " not saving as the last activity date has not changed");
    return false;
}

// Finds the unit a document names, re-keying or creating it as needed.
// Null when a new unit cannot be made.
IndexSupport::UnitRef findUnit(const CXML& document, double id, const QSet<double>& packetIDs, NewUnits& newUnits,
                               bool& catalogueChanged, bool detailed, PacketLines& lines)
{
    if (IndexSupport::UnitRef unit = newUnits.catalogue.GetDatabaseByID(id))
        return unit;
    const QString name = document.GetStringValue(kName);
    IndexSupport::UnitRef byName = newUnits.catalogue.GetDatabaseByName(name);
    // Two host units may share a name. A unit found by name is taken over
    // only when the host does not report it under its own id, in this
    // packet or since the link came up; otherwise re-keying it would pull it
    // back and forth between the two and mix their values in one series.
    if (byName && !byName->isInQuenstar && !packetIDs.contains(byName->UniqueID)) {
        byName->ChangeUniqueID(id);
        catalogueChanged = true;
        return byName;
    }
    if (byName)
        lines.line("unit " + name + " shares its name with another unit of the host; keeping it apart under id " +
                   document.GetStringValue(kUniqueID));
    if (detailed)
        lines.line("no database entry was found, creating a new Vemo instance with UID (\"" +
                   document.GetStringValue(kUniqueID) + "\")");
    return newUnits.Create(name, id);
}

// The unit document as the unit is to keep it, bounded before anything
// reads it: it stays with the unit, and its texts are quoted in log lines.
CXMLRef boundOnArrival(const CXMLRef& document, PacketLines& lines)
{
    const UnitDocumentBounds::Bounded bounded = UnitDocumentBounds::Bound(document);
    if (bounded.document != document) {
        const double id = bounded.document->GetDoubleValue(kUniqueID);
        lines.bounded(bounded, std::isfinite(id) && id != 0 ? QString::number(id, 'g', 16) : QString());
    }
    return bounded.document;
}

void applyUnit(const CXMLRef& document, const QSet<double>& packetIDs, NewUnits& newUnits, bool& catalogueChanged,
               PacketLines& lines, const ProgramState& state)
{
    const bool detailed = Globals::gLog.LogTargetCommands;
    if (detailed)
        lines.line("unit name from Quenstar is (" + document->GetStringValue(kName, QStringLiteral("DefaultName")) +
                   ")");

    const double id = document->GetDoubleValue(kUniqueID);
    // A missing or zero id names no unit: looking it up would match nothing,
    // and creating a unit for it would make a new unit on every update. An
    // id that names no files of its own (not finite, not whole, too large
    // for the file names to spell exactly) would read and write the files
    // of another unit: 3006.5 those of 3007.
    if (!document->ObjectExists(kUniqueID) || id == 0 || !UnitFileChecks::IdNamesItsFiles(id)) {
        lines.refused("unit update refused: unit " + document->GetStringValue(kName) + " has no usable id (\"" +
                      document->GetStringValue(kUniqueID) + "\")");
        return;
    }

    const IndexSupport::UnitRef unit = findUnit(*document, id, packetIDs, newUnits, catalogueChanged, detailed, lines);
    if (!unit)
        return;
    cDatabase& u = *unit;
    // The unit list's dot shows the flag: its row is redrawn as the flag
    // turns on. Nothing else would redraw it for a unit reported with the
    // value already stored, or in a later packet of a list sent in several
    // (the whole list is redrawn once a connection, after the first).
    if (!u.isInQuenstar) {
        u.isInQuenstar = true;
        newUnits.catalogue.events().RaiseHostReportChanged(u.UniqueID);
    }
    const QString name = document->GetStringValue(kName);
    if (u.name.compare(name, Qt::CaseInsensitive) != 0) {
        u.ChangeName(name);
        catalogueChanged = true;
        if (detailed)
            lines.line(QStringLiteral("name of unit has changed updating database index"));
    }

    if (document->ObjectExists(kValue) && document->ObjectExists(kLastActivity)) {
        const double value = document->GetDoubleValue(kValue);
        const std::optional<DateValue> activity = document->getDate(kLastActivity);
        // The host's clock made this date, stored or not: the reap counts
        // from the newest such date when this machine's clock runs ahead.
        if (activity)
            newUnits.catalogue.HostValueDated(activity->TotalSeconds());
        if (activity && shouldStore(u, value, *activity, detailed, lines)) {
            if (detailed)
                lines.line("saving " + u.name + " at: " + activity->ShortDate() + " " + activity->LongTime() +
                           " value: " + pattern(value, "#.#"));
            u.AppendDatapoint(activity->TotalSeconds(), value, false);
        }
        u.unitXML = document;
    }

    if (document->ObjectExists(kTargetID)) {
        const double own = state.PrefRoot ? state.PrefRoot->GetDoubleValue(kUniqueID) : 0;
        if (document->GetDoubleValue(kTargetID) == own)
            newUnits.catalogue.events().RaiseHostMetaUnitDefinition(document);
    } else if (document->ObjectExists(kTargetName)) {
        lines.line("unit " + name + " has targetName set to " + document->GetStringValue(kTargetName));
    }
}

}  // namespace

struct UnitListWork::State {
    explicit State(QuenstarLink& link) : link(link), drops(link.TurnsDropped()), newUnits(link.catalogue) {}

    QuenstarLink& link;
    const quint64 drops;
    std::vector<CXMLRef> documents;
    QSet<double> packetIDs;
    size_t next = 0;
    NewUnits newUnits;
    PacketLines lines;
    bool catalogueChanged = false;
    bool ended = false;
};

UnitListWork::UnitListWork(QuenstarLink& link, cTargetCommand& command) : d(std::make_unique<State>(link))
{
    const TargetCommandData data = command.GetData();
    const CXMLRef* list = std::get_if<CXMLRef>(&data);
    if (!list || !*list)
        throw TargetCommandError("QSGotUnitUpdate: the unit list packet carries no keyed document (type \"" +
                                 command.DataType.toStdString() + "\")");
    const CXML& root = **list;

    // The unit documents in order. Walked once: looking each up by its
    // position would scan the list from its start every time.
    for (const CXMLRef& child : root.Containers())
        if (child && child->Name.compare(kUnit, Qt::CaseInsensitive) == 0)
            d->documents.push_back(boundOnArrival(child, d->lines));
    d->packetIDs.reserve(qsizetype(d->documents.size()));
    for (const CXMLRef& document : d->documents)
        d->packetIDs.insert(document->GetDoubleValue(kUniqueID));
}

UnitListWork::~UnitListWork()
{
    if (d->ended)
        return;
    try {
        d->lines.finish();
        d->newUnits.Finish(d->catalogueChanged);
    } catch (const std::exception& error) {
        Globals::describeException(error, QStringLiteral("QSGotUnitUpdate saving a unit list left unfinished"));
    } catch (...) {
        // A destructor lets nothing out: that would end the program.
        Globals::describeException(std::current_exception(),
                                   QStringLiteral("QSGotUnitUpdate saving a unit list left unfinished"));
    }
}

bool UnitListWork::Stale() const
{
    return d->link.TurnsDropped() != d->drops;
}

bool UnitListWork::RunTurn(bool whole)
{
    State& s = *d;
    if (s.ended)
        return true;
    const qint64 turnEnds = Clocks::Milliseconds() + kTurnMs;
    try {
        for (int inTurn = 1; s.next < s.documents.size() && !Stale(); ++inTurn) {
            applyUnit(s.documents[s.next++], s.packetIDs, s.newUnits, s.catalogueChanged, s.lines, s.link.state);
            YieldToNextThread();
            if (!whole && s.next < s.documents.size() &&
                (inTurn >= kUnitsPerTurn || Clocks::Milliseconds() >= turnEnds))
                return false;
        }
    } catch (...) {
        s.ended = true;
        s.lines.finish();
        // Renames and re-keys of the units before the failure are kept too.
        s.newUnits.Finish(s.catalogueChanged);
        throw;
    }
    s.ended = true;
    if (!s.documents.empty()) {
        s.lines.finish();
        s.newUnits.Finish(s.catalogueChanged);
    }
    // What only the list needed goes before the closing steps.
    s.documents = {};
    s.packetIDs = {};
    if (Stale())
        return true;

    QuenstarLink& link = s.link;
    if (!link.ConnectionReady) {
        link.ConnectionReady = true;
        log(QStringLiteral("Ready..."));
    }
    if (link.initialConnection) {
        link.initialConnection = false;
        link.catalogue.events().RaiseUnitListRedraw();
    }
    link.InitialLoading = false;
    return true;
}

void QSGotUnitUpdate(QuenstarLink& link, cTargetCommand& command)
{
    UnitListWork(link, command).RunTurn(true);
}

}  // namespace QSSupport
