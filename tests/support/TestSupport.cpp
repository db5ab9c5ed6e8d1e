/*
 * Gives a test surroundings of its own and ways to wait on the main thread. LogCapture holds the
 * process-wide remote log handler while it lives, and ScopedUserFolders does the like with two
 * environment variables. For waiting, spinEventLoop runs a nested loop for one slice, waitUntil
 * repeats such slices between looks at its condition, and waitInProgramLoopUntil looks from a
 * timer inside the application's own loop.
 */
#include "TestSupport.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/Baton.h"
#include "platform/FolderItem.h"
#include "platform/cApplication.h"
#include "platform/cSemaphore.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"

#include <QDir>
#include <QTemporaryDir>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <utility>

namespace testsupport {

LogCapture::LogCapture() : LogCapture(nullptr) {}

LogCapture::LogCapture(std::function<void(const QString&, const QString&)> forward) : m_forward(std::move(forward))
{
    Globals::takeStartupLogLines();
    listen();
}

LogCapture::~LogCapture()
{
    // The handler holds `this`, so it has to go before the object does.
    Globals::setRemoteLogHandler(nullptr);
    Globals::takeStartupLogLines();
}

void LogCapture::listen()
{
    Globals::setRemoteLogHandler([this](const QString& message, const QString& colour) {
        // If this throws, the line is neither recorded nor forwarded.
        if (onLine)
            onLine(message);
        // Needs a living application object, whose thread counts as the main one.
        lines.push_back({message, colour, QThread::currentThread() == QCoreApplication::instance()->thread()});
        if (m_forward)
            m_forward(message, colour);
    });
}

QStringList LogCapture::messages() const
{
    QStringList out;
    for (const LogLine& l : lines)
        out << l.message;
    return out;
}

QStringList LogCapture::colours() const
{
    QStringList out;
    for (const LogLine& l : lines)
        out << l.colour;
    return out;
}

bool LogCapture::contains(const QString& text) const
{
    return messages().contains(text);
}

bool LogCapture::containsPart(const QString& part) const
{
    return countPart(part) > 0;
}

int LogCapture::countPart(const QString& part) const
{
    int n = 0;
    for (const LogLine& l : lines)
        n += l.message.contains(part) ? 1 : 0;
    return n;
}

IndexSupport& useEmptyDatabaseIn(IndexSupport& catalogue, const QString& folder)
{
    catalogue.state().gDatabaseFolder = FolderItem(folder);
    catalogue.ResetCatalogue();
    catalogue.gReapIndex = std::make_unique<IndexSupport::ReapIndex>();
    catalogue.gIndexFile = FolderItem(QDir(folder).filePath(UnitCatalogueFormat::kCatalogueFileName));
    catalogue.gReapIndexFile = FolderItem(QDir(folder).filePath(UnitCatalogueFormat::kReapIndexFileName));
    // Cleared last, so the catalogue starts out unchanged whatever the steps above did to the
    // flag.
    catalogue.gIndexHasChanges = false;
    return catalogue;
}

void spinEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    Baton::Acquire();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The clock is read only after the condition failed, so a late success still counts. With
        // a timeout of 0 the condition is normally looked at twice: at once, and after one 5 ms
        // slice.
        if (clock.elapsed() > timeoutMs) {
            Baton::Acquire();
            return false;
        }
        spinEventLoop(5);
    }
    // Covers a condition that held at once, when no slice ran to take the baton.
    Baton::Acquire();
    return true;
}

bool waitInProgramLoopUntil(const std::function<bool()>& condition, int timeoutMs)
{
    auto* app = dynamic_cast<cApplication*>(QCoreApplication::instance());
    // Under a plain application object there is no program loop to use, so the nested one serves.
    if (!app)
        return waitUntil(condition, timeoutMs);
    // Looking first avoids entering the loop for nothing.
    bool met = condition();
    if (met)
        return true;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        met = condition();
        if (met || clock.elapsed() > timeoutMs)
            QCoreApplication::exit(0);
    });
    look.start(5);
    app->exec();
    // Should something else end the loop, this is the result of the latest look.
    return met;
}

QString samplesFolder()
{
    return qEnvironmentVariable("VEMO_SAMPLES");
}

struct ScopedUserFolders::State {
    QTemporaryDir root;
    // nullopt marks a variable that was not set, which is different from one set to an empty
    // value.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

ScopedUserFolders::ScopedUserFolders() : m_state(new State)
{
    // The old values must be saved before qputenv below replaces them.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        m_state->saved.emplace_back(name,
                                    qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    QDir().mkpath(config());
    QDir().mkpath(data());
    qputenv("XDG_CONFIG_HOME", config().toUtf8());
    qputenv("XDG_DATA_HOME", data().toUtf8());
}

ScopedUserFolders::~ScopedUserFolders()
{
    for (const auto& [name, value] : m_state->saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Deleted after the loop, which reads the saved values from it; this also removes the
    // temporary folder.
    delete m_state;
}

QString ScopedUserFolders::root() const
{
    return m_state->root.path();
}

}  // namespace testsupport
