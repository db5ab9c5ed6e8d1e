#pragma once
// Fixtures of the maintenance tests: a database folder of its own, the log
// captured, prompts answered by the test, and helpers that look at the
// folder as a later start would.

#include "tests/store/StoreTestSupport.h"

#include "platform/Prompts.h"
#include "store/maintenance/BackgroundProgress.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"

#include <QDir>
#include <QStringList>

namespace maintenancetest {

using namespace storetest;

// Answers the prompts handed to the maintenance calls with `answer` and
// records what was shown and asked; the windows' other questions are never
// asked there.
struct FakePrompts final : Prompts {
    QStringList messages;
    QStringList questions;
    bool answer = false;
    void showMessage(QWidget*, const QString& text) override { messages << text; }
    void tell(QWidget*, const QString& text) override { messages << text; }
    bool askYesNo(QWidget*, const QString& question) override
    {
        questions << question;
        return answer;
    }
    std::optional<QString> askName(QWidget*, const std::optional<QString>&) override { return std::nullopt; }
    std::optional<QColor> askColour(QWidget*, const QString&, const QColor&) override { return std::nullopt; }
    std::optional<QString> askSaveFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> askFolder(QWidget*, const QString&, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QVariant> popUp(QWidget*, const std::vector<PopupRow>&, const QPoint&) override
    {
        return std::nullopt;
    }
};

// Midnight of today, in the store's seconds.
inline double todayMidnight()
{
    DateValue d = DateValue::Now();
    d.setHour(0);
    d.setMinute(0);
    d.setSecond(0);
    return d.TotalSeconds();
}

class MaintenanceTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        StoreTest::TearDown();
    }

    // The rewrite's temporary files left in the folder.
    QStringList workingFiles() const
    {
        QStringList found;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            if (name.startsWith(QStringLiteral("working_")))
                found << name;
        return found;
    }

    // A unit object on the folder's files without opening them: the test
    // decides what its in-memory index holds.
    std::unique_ptr<cDatabase> unitOnFiles(double id, const std::vector<double>& nodes,
                                           const QString& name = QStringLiteral("Lamp"))
    {
        auto unit = std::make_unique<cDatabase>();
        unit->UniqueID = id;
        unit->name = name;
        unit->MyDataFolderitem = std::make_shared<FolderItem>(path(cDatabase::DataFileName(id)));
        unit->MyIndexFolderitem = std::make_shared<FolderItem>(path(cDatabase::IndexFileName(id)));
        unit->DictionaryFile = std::make_shared<FolderItem>(path(cDatabase::SettingsFileName(id)));
        unit->IndexDate = QVector<double>(nodes.begin(), nodes.end());
        return unit;
    }

    // The index the store's start-up check would accept for these records.
    void expectIndexAgrees(double id, const cDatabase& unit)
    {
        const std::vector<Record> records = recordsOnDisk(id);
        EXPECT_EQ(indexOnDisk(id), indexFor(records));
        EXPECT_EQ(std::vector<double>(unit.IndexDate.begin(), unit.IndexDate.end()), indexFor(records));
        EXPECT_EQ(unit.RecordCount, records.size());
    }

    std::unique_ptr<LogCapture> log;
    BackgroundProgress window;
};

}  // namespace maintenancetest
