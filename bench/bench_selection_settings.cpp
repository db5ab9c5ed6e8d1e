// The unit list's commands over the selected units ("Set Reap Timer",
// "Set/Clear Ignore Offs"), which keep the user's input out until they are
// done (the scripts and the host are answered while their files reach the
// disk: bench_quit_during_long_jobs measures that on a slow disk). Over
// 3,000 units,
// each with its settings file on disk, in one run:
//   1. the settings documents saved one after the other, each brought to
//      disk on its own (CXML::SaveToFile, as the commands saved them before);
//   2. "forever" of Set Reap Timer through the unit list window, which saves
//      them in one batch;
//   3. "Ignore Offs" the same way, which rebuilds the list after.
// and, as their floor, the system calls the batch's design needs for as
// many files of the same size in the same folder, made plainly
// (floorReplace below): each temporary file created, written and closed,
// one flush of the file system, each exchanged with its target and the old
// one removed, one flush of the folder.
// Targets: Set Reap Timer at most 2.5 times the floor, Ignore Offs at most
// 3 (it also rebuilds the list of 3,000 rows, which the floor leaves out).
// Above the floor is the program's own work per unit: the document changed
// and written out, the unit's listeners told, the work waiting served
// between two units. Where a flush costs (ext4 here) the flush is most of
// both and the commands read 1.0 to 1.2 times the floor; on a tmpfs, where
// it costs nothing, 1.7 to 2.0 and 1.9 to 2.4, on two cores too. A command
// that brought each file to disk on its own again passes its target many
// times over wherever a flush costs anything (the saves one by one, 5 to 20
// s here on ext4, are shown for that, not judged: on a tmpfs they cost what
// the batch costs, and their ratio measures nothing).
// And each command's time against 1 s, the longest the person should wait
// for it (at most 1), judged where the floor times the command's
// target above fits in that second (a floor of 400 ms for Set Reap Timer,
// 333 ms for Ignore Offs). The floor is mostly the disk's one flush of
// 3,000 new files where a flush costs: 1.0 to 1.5 s on this project's ext4
// build machines, where no command that saves the documents before it
// ends can end within the second, nor leave its own work room beside the
// flush. There the line says so, and the target against the floor judges
// the program.

#include "BenchRun.h"
#include "core/CXML.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "tests/ui/CatalogueUnits.h"
#include "ui/common/ListBox.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kUnits = 3000;
constexpr double kReapTimerTarget = 2.5;
constexpr double kIgnoreOffsTarget = 3.0;
constexpr double kLongestWaitMs = 1000;

double timedMs(const std::function<void()>& run)
{
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

// The floor of a command over `files`: the system calls the batch's design
// needs to replace each file with `bytes`, crash-safe, made here plainly.
// Each new document goes to a temporary file beside its target (created,
// written, closed, unflushed); the file system is flushed once; each
// temporary file changes places with its target and the old document, now
// under the temporary name, is removed; the folder is flushed once.
// Aborts when the system refuses a call.
void floorReplace(const QString& folder, const std::vector<QByteArray>& files, const QByteArray& bytes)
{
    std::vector<QByteArray> temps;
    temps.reserve(files.size());
    for (const QByteArray& target : files) {
        const qsizetype slash = target.lastIndexOf('/');
        temps.push_back(target.left(slash + 1) + "working_." + target.mid(slash + 1));
        const int fd = ::open(temps.back().constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size() || ::close(fd) != 0)
            std::abort();
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::syncfs(dir) != 0)
        std::abort();
    for (size_t i = 0; i < files.size(); ++i)
        if (::renameat2(AT_FDCWD, temps[i].constData(), AT_FDCWD, files[i].constData(), RENAME_EXCHANGE) != 0 ||
            ::unlink(temps[i].constData()) != 0)
            std::abort();
    if (::fsync(dir) != 0 || ::close(dir) != 0)
        std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    benchrun::EmptyDatabase database;
    IndexSupport& catalogue = database.catalogue;
    if (!database.valid())
        return 2;
    catalogueunits::addUnits(catalogue, kUnits);
    std::vector<IndexSupport::UnitRef> units;
    for (qint64 i = 1; i <= catalogue.GetDatabaseCount(); ++i)
        units.push_back(catalogue.GetDatabaseByIndex(i));
    // Every unit has its settings file, as in a home that has run a while.
    for (const IndexSupport::UnitRef& unit : units) {
        unit->MyXML->SetStringValue(QStringLiteral("Name"), unit->name);
        unit->MyXML->SaveToFile(*unit->DictionaryFile);
    }
    // The floor's files, as many as the units' and of the same size, in the
    // same folder.
    std::vector<QByteArray> floorFiles;
    const QByteArray document = [&] {
        QFile f(units.front()->DictionaryFile->NativePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (int i = 0; i < kUnits; ++i) {
        floorFiles.push_back(QFile::encodeName(database.dir.filePath(QStringLiteral("floor %1.Bxml").arg(i))));
        QFile f(QString::fromLocal8Bit(floorFiles.back()));
        if (!f.open(QIODevice::WriteOnly) || f.write(document) != document.size())
            return 2;
    }
    // Holds the one unit list window.
    MenuBar1 bar;
    UnitListWindow* window = UnitListWindow::ShowDatabaseListWindow(bar, catalogue);
    QApplication::processEvents();
    ListBox* list = window->UnitListbox();
    std::vector<int> all(size_t(list->rowCount()));
    for (int row = 0; row < list->rowCount(); ++row)
        all[size_t(row)] = row;

    // The three are measured in turns, so that a busy disk slows them
    // alike; each figure is the best of its turns. On ext4 without a
    // journal (as on this project's build machines) a file made within
    // minutes of many deletions in its folder's block group costs far more:
    // the file system steps over the inodes freed lately. Every save here
    // replaces a file, so each turn slows the next, the saves one by one
    // most (each makes a file after deleting the ones before it).
    double oneByOne = 1e300;
    double floor = 1e300;
    double reapTimer = 1e300;
    double ignoreOffs = 1e300;
    for (int turn = 0; turn < 3; ++turn) {
        oneByOne = std::min(oneByOne, timedMs([&] {
                                for (const IndexSupport::UnitRef& unit : units) {
                                    unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 30);
                                    unit->MyXML->SaveToFile(*unit->DictionaryFile);
                                }
                            }));
        floor = std::min(floor, timedMs([&] { floorReplace(database.dir.path(), floorFiles, document); }));
        list->selectRows(all);
        reapTimer = std::min(reapTimer,
                             timedMs([&] { window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("forever")); }));
        if (turn > 0) {
            list->selectRows(all);
            window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("Record Offs"));
        }
        list->selectRows(all);
        ignoreOffs = std::min(
            ignoreOffs, timedMs([&] { window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("Ignore Offs")); }));
        QApplication::processEvents();
    }
    bool saved = true;
    // What the commands wrote is on disk.
    for (const IndexSupport::UnitRef& unit : {units.front(), units.back()}) {
        CXML read;
        read.loadFromFile(*unit->DictionaryFile);
        saved &=
            read.GetIntegerValue(QStringLiteral("ReapDays")) == -1 && read.GetBooleanValue(QStringLiteral("IgnoreOff"));
    }
    window->close();
    QApplication::processEvents();

    std::printf("%d settings files saved one by one:        %8.1f ms\n", kUnits, oneByOne);
    std::printf("floor: %d files replaced, one flush:          %8.1f ms\n", kUnits, floor);
    std::printf("Set Reap Timer > forever over %d units:   %8.1f ms%s\n", kUnits, reapTimer,
                saved ? "" : "  NOT SAVED");
    std::printf("Set/Clear Ignore Offs > Ignore Offs over %d: %8.1f ms\n", kUnits, ignoreOffs);
    bool ok = saved;
    std::printf("%-62s ratio %7.2f  (information)\n", "Set Reap Timer / the saves one by one", reapTimer / oneByOne);
    std::printf("%-62s ratio %7.2f  (information)\n", "Ignore Offs / the saves one by one", ignoreOffs / oneByOne);
    ok &= benchrun::report("Set Reap Timer / floor (files replaced, one flush)", reapTimer / floor,
                           reapTimer <= kReapTimerTarget * floor, "<= 2.5");
    ok &= benchrun::report("Ignore Offs / floor (files replaced, one flush)", ignoreOffs / floor,
                           ignoreOffs <= kIgnoreOffsTarget * floor, "<= 3");
    // The longest wait, judged where the floor leaves the program the room
    // its target against the floor gives it.
    const auto judgeWait = [&](const char* what, double ms, double target) {
        if (target * floor <= kLongestWaitMs)
            return benchrun::report(what, ms / kLongestWaitMs, ms <= kLongestWaitMs, "<= 1");
        std::printf("%-62s ratio %7.2f  target <= 1   NOT JUDGED: the floor alone takes %.0f ms here\n", what,
                    ms / kLongestWaitMs, floor);
        return true;
    };
    ok &= judgeWait("Set Reap Timer / 1 s (the person's longest wait)", reapTimer, kReapTimerTarget);
    ok &= judgeWait("Ignore Offs / 1 s (the person's longest wait)", ignoreOffs, kIgnoreOffsTarget);
    return ok ? 0 : 1;
}
