#pragma once
// Fixtures of the store tests: a database folder of its own with a fresh
// catalogue, disk block cache and file layer for each test, and
// helpers that write and read unit files directly (not through the store) so that the tests check
// the store against the byte layout itself.

#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/FolderItem.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"
#include "tests/support/FakeFileLayer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace storetest {

using namespace testsupport;

using Record = std::pair<double, double>;  // date, value

inline QByteArray encodeRecords(const std::vector<Record>& records)
{
    QByteArray out(qsizetype(records.size()) * UnitFileFormat::kRecordSize, '\0');
    for (size_t i = 0; i < records.size(); ++i) {
        qToBigEndian(records[i].first, out.data() + i * UnitFileFormat::kRecordSize);
        qToBigEndian(records[i].second, out.data() + i * UnitFileFormat::kRecordSize + 8);
    }
    return out;
}

inline std::vector<Record> decodeRecords(const QByteArray& bytes)
{
    std::vector<Record> out;
    for (qsizetype at = 0; at + UnitFileFormat::kRecordSize <= bytes.size(); at += UnitFileFormat::kRecordSize)
        out.emplace_back(qFromBigEndian<double>(bytes.constData() + at),
                         qFromBigEndian<double>(bytes.constData() + at + 8));
    return out;
}

inline QByteArray encodeIndex(const std::vector<double>& nodes)
{
    QByteArray out(qsizetype(nodes.size()) * 8, '\0');
    for (size_t i = 0; i < nodes.size(); ++i)
        qToLittleEndian(nodes[i], out.data() + i * 8);
    return out;
}

inline std::vector<double> decodeIndex(const QByteArray& bytes)
{
    std::vector<double> out;
    for (qsizetype at = 0; at + 8 <= bytes.size(); at += 8)
        out.push_back(qFromLittleEndian<double>(bytes.constData() + at));
    return out;
}

// The index a consistent pair of files has: the date of every 500th record.
inline std::vector<double> indexFor(const std::vector<Record>& records)
{
    std::vector<double> nodes;
    for (size_t i = 0; i < records.size(); i += UnitFileFormat::kRecordsPerBlock)
        nodes.push_back(records[i].first);
    return nodes;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Records with ascending dates: record i at base + i * step.
inline std::vector<Record> ascending(size_t count, double base = 3.0e9, double step = 60)
{
    std::vector<Record> out;
    for (size_t i = 0; i < count; ++i)
        out.emplace_back(base + double(i) * step, double(i % 7));
    return out;
}

// A unit's detail window that counts what the unit asks of it.
struct WindowSpy : StoreLinks::UnitDetailWindowLink {
    int shows = 0;
    void Show() override { ++shows; }
};

// A database folder of its own, an empty cache with default settings, a
// catalogue of its own (not loaded) and no providers installed.
class StoreTest : public ::testing::Test {
protected:
    // What the catalogue and the units the test loads write through: a test
    // makes it fail a sync or an exchange, or stop a file's writes short.
    FakeFileLayer fileLayer;
    // The catalogue's block cache.
    diskCache blockCache;
    // Made before and gone after everything a test makes from it.
    IndexSupport catalogue{blockCache, fileLayer};
    diskCache& cache() { return catalogue.cache(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        catalogue.state().gDatabaseFolder = FolderItem(dir.path());
    }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString dataPath(double id) const { return path(cDatabase::DataFileName(id)); }
    QString indexPath(double id) const { return path(cDatabase::IndexFileName(id)); }

    // A unit loaded from the folder, as the catalogue loads it at start-up.
    std::unique_ptr<cDatabase> loadUnit(double id, const QString& name = QStringLiteral("Lamp"))
    {
        auto unit = std::make_unique<cDatabase>();
        unit->blockCacheHandle = catalogue.cache().handle();
        unit->fileLayer = &fileLayer;
        unit->unitEvents = &catalogue.events();  // the test listens to the catalogue's
        unit->UniqueID = id;
        unit->name = name;
        unit->loadFromFolder(catalogue.state().gDatabaseFolder);
        return unit;
    }

    void writeUnitFiles(double id, const std::vector<Record>& records, const std::vector<double>* nodes = nullptr)
    {
        writeAll(dataPath(id), encodeRecords(records));
        writeAll(indexPath(id), encodeIndex(nodes ? *nodes : indexFor(records)));
    }

    // A unit written with these records, loaded and entered in the catalogue
    // (which the test must have made).
    std::shared_ptr<cDatabase> addUnit(double id, const QString& name, const std::vector<Record>& records)
    {
        writeUnitFiles(id, records);
        std::shared_ptr<cDatabase> unit(loadUnit(id, name).release());
        unit->catalogue = catalogue.handle();
        catalogue.gUnitIndexByID->insert(id, unit);
        catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(name), unit);
        return unit;
    }

    std::vector<Record> recordsOnDisk(double id) const { return decodeRecords(readAll(dataPath(id))); }
    std::vector<double> indexOnDisk(double id) const { return decodeIndex(readAll(indexPath(id))); }

    QTemporaryDir dir;
};

}  // namespace storetest
