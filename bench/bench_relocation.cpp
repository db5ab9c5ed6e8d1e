// Copying a database of 200 units and 10,000,000 records to another volume
// (the program's relocation, from the measurement of every unit to the
// switch to the copy) against a plain recursive copy of the same files in
// the same run, each file brought to disk as the relocation does:
//   relocation <= 1.5 x the plain copy
// The database goes back and forth between a folder on disk and one on a
// tmpfs, so that every round is a copy; the plain copy makes the same trips.

#include "BenchUnits.h"

#include "core/Preferences.h"
#include "platform/Clocks.h"
#include "platform/FileOps.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"
#include "store/metadata.h"
#include "store/relocation/DatabaseRelocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kUnits = 200;
constexpr qint64 kRecordsPerUnit = 50'000;  // 10,000,000 in all
constexpr int kRounds = 4;

struct QuietSheet : DatabaseRelocation::CopySheet {
    bool cancelled() const override { return false; }
    void incrementDisplay(const QString&) override {}
    void setTotalText(const QString&) override {}
    void setStatus(const QString&) override {}
    void setMaximum(qint64) override {}
    void setValue(qint64) override {}
    void close() override {}
};

struct QuietUi : DatabaseRelocation::Ui {
    QStringList messages;
    void showMessage(const QString& text) override { messages << text; }
    std::unique_ptr<DatabaseRelocation::CopySheet> openCopySheet() override { return std::make_unique<QuietSheet>(); }
    void setLocationPath(const QString&) override {}
};

[[gnu::noinline]] void copyFile(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    static char buffer[100000];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
        if (::write(out, buffer, size_t(n)) != n)
            break;
    FileOps::SyncDescriptor(out, to);
    ::close(in);
    ::close(out);
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& item : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (item.isDir())
            copyTree(item.filePath(), to + QLatin1Char('/') + item.fileName());
        else
            copyFile(item.filePath(), to + QLatin1Char('/') + item.fileName());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // On the units' cache, whose state holds the database folder.
    IndexSupport catalogue{benchunits::cache()};
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        std::printf("relocation: skipped, no tmpfs at /dev/shm\n");
        return 0;
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QTemporaryDir disk;
    QTemporaryDir shm(QStringLiteral("/dev/shm/vemo-bench-XXXXXX"));
    if (FileOps::VolumeId(FolderItem(disk.path())) == FileOps::VolumeId(FolderItem(shm.path()))) {
        std::printf("relocation: skipped, /dev/shm is on the same volume here\n");
        return 0;
    }

    const QString start = disk.path() + QStringLiteral("/start");
    QDir().mkpath(start);
    catalogue.state().gDatabaseFolder = FolderItem(start);
    catalogue.ResetCatalogue();
    for (int i = 1; i <= kUnits; ++i) {
        const double id = i;
        std::shared_ptr<cDatabase> unit(
            benchunits::makeUnit(id, benchunits::makeRecords(kRecordsPerUnit, 3e9 + i, 60)).release());
        catalogue.gUnitIndexByID->insert(id, unit);
        catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(unit->name), unit);
    }
    ProgramState& state = catalogue.state();
    state.PrefRoot = std::make_shared<CXML>();
    state.PrefFolder = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Preferences"));
    Globals::SavePreferences(state);
    catalogue.gIndexFile = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Unit Index.Vemoi"));
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();

    double relocation = 1e300;
    double plain = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const QString base = (round % 2 == 0 ? shm.path() : disk.path()) + QStringLiteral("/r%1").arg(round);
        QDir().mkpath(base);

        // The plain copy of the folder as it stands, to the same volume.
        const QString source = catalogue.state().gDatabaseFolder.NativePath();
        const double p0 = Clocks::Microseconds();
        copyTree(source, base + QStringLiteral("/plain"));
        plain = std::min(plain, Clocks::Microseconds() - p0);
        QDir(base + QStringLiteral("/plain")).removeRecursively();

        const FolderItem target(base + QStringLiteral("/Vemo"));
        target.CreateAsFolder();
        const FolderItem oldParent = catalogue.state().gDatabaseFolder.Parent();
        QuietUi ui;
        SystemClock clock;
        metadata metaUnits(clock, catalogue);
        const double r0 = Clocks::Microseconds();
        const bool moved = DatabaseRelocation::moveOrCopyDatabase(catalogue, target, ui, metaUnits);
        relocation = std::min(relocation, Clocks::Microseconds() - r0);
        if (!moved) {
            std::printf("relocation failed: %s\n", qPrintable(ui.messages.join(QLatin1Char(' '))));
            return 1;
        }
        QDir(oldParent.NativePath()).removeRecursively();
    }
    const double ratio = relocation / plain;
    std::printf("relocation of %d units, %lld records: %.0f ms; plain recursive copy %.0f ms; ratio %.2f (limit 1.5)\n",
                kUnits, static_cast<long long>(kUnits * kRecordsPerUnit), relocation / 1000, plain / 1000, ratio);
    return ratio <= 1.5 ? 0 : 1;
}
