// One unit's record of the start-up cache file (layout in UnitFileFormat.h).

#include "store/cDatabase.h"

#include "platform/Baton.h"
#include "platform/MemoryBlock.h"
#include "store/EndOfFileException.h"

void cDatabase::saveToStartupCache(BinaryStream& stream)
{
    // The record is composed in memory and written whole: the file has no
    // lengths or markers, so a record cut short would make every record
    // after it unreadable. A unit whose record cannot be made is left out,
    // and the next start loads it from its files; so is a unit that never
    // loaded (its files could not be read at the start): its summary holds
    // nothing of them.
    if (!Ready)
        return;
    try {
        MemoryBlock block;
        BinaryStream out(block);
        out.SetLittleEndian(stream.LittleEndian());
        out.WriteDouble(UniqueID);
        out.WriteDouble(FirstRecordDate ? FirstRecordDate->TotalSeconds() : 0);
        out.WriteDouble(LastRecordDate ? LastRecordDate->TotalSeconds() : 0);
        out.WriteDouble(CurrentValue());
        out.WriteUInt32(RecordCount);
        QByteArray settings;
        try {
            if (MyXML)
                settings = MyXML->SaveToString();
        } catch (const std::exception&) {
            settings.clear();
        }
        out.WriteUInt32(quint32(settings.size()));
        out.WriteBytes(settings);
        const QVector<double> nodes = IndexDate;
        out.WriteInt32(qint32(nodes.size() - 1));
        for (double d : nodes) {
            out.WriteDouble(d);
            YieldToNextThread();
        }
        out.Close();
        stream.WriteBytes(block.Bytes());
    } catch (const std::exception&) {}
}

void cDatabase::initFromStartupCache(BinaryStream& stream)
{
    auto need = [&](qint64 bytes) {
        if (stream.Position() + bytes > stream.Length())
            throw EndOfFileException(QStringLiteral("cDatabase"), QStringLiteral("initFromStartupCache"),
                                     QStringLiteral("start-up cache record cut short for unit ") + name);
    };
    // 0 stands for "no date" (the writer's mark for a unit without
    // records): such a unit stays without dates rather than gaining two in
    // 1904, as it is when loaded from its files.
    const auto dateOrNone = [](double seconds) -> std::optional<DateValue> {
        if (seconds == 0)
            return std::nullopt;
        return DateValue(seconds);
    };
    need(8);
    FirstRecordDate = dateOrNone(stream.ReadDouble());
    need(8);
    LastRecordDate = dateOrNone(stream.ReadDouble());
    need(8);
    mCurrentValue = stream.ReadDouble();
    need(4);
    RecordCount = stream.ReadUInt32();
    MyXML = std::make_shared<CXML>();
    need(4);
    const quint32 settingsLength = stream.ReadUInt32();
    need(settingsLength);
    MyXML->loadFromString(stream.ReadBytes(settingsLength));
    Ready = true;
    need(4);
    const qint32 bound = stream.ReadInt32();
    if (bound < -1)
        throw EndOfFileException(QStringLiteral("cDatabase"), QStringLiteral("initFromStartupCache"),
                                 QStringLiteral("negative index bound for unit ") + name);
    // Read into a local array and swapped in whole.
    QVector<double> nodes;
    nodes.reserve(bound + 1);
    for (qint32 i = 0; i <= bound; ++i) {
        need(8);
        nodes.append(stream.ReadDouble());
        YieldToNextThread();
    }
    IndexDate = nodes;
    indexLoaded = true;
}
