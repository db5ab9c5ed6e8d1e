#pragma once
// A temporary home folder (HOME and the XDG folders) for start-up and
// shut-down tests, and an App whose subsystem parts record the order they run in.

#include "core/App.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "platform/OSInfo.h"
#include "tests/core/FakeAppParts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace coretest {

using namespace testsupport;

class AppFixture : public ::testing::Test {
public:
    QString configPath() const { return m_home.path() + QStringLiteral("/config"); }
    QString dataPath() const { return m_home.path() + QStringLiteral("/data"); }
    QString defaultFolder() const { return dataPath() + QStringLiteral("/Vemo"); }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            m_savedEnv.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        }
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", configPath().toUtf8());
        qputenv("XDG_DATA_HOME", dataPath().toUtf8());
        // The fake parts are not on macOS: no activity, no watchdog. Tests
        // that need them say so.
        fake.startup.installedFonts = [] {
            return QStringList{QStringLiteral("Helvetica"), QStringLiteral("Verdana")};
        };
        fake.startup.optionKeyDown = [] { return false; };
        fake.startup.tellInMessageBox = [this](const QString& text) { steps << QStringLiteral("message:") + text; };
    }
    void TearDown() override
    {
        for (const auto& e : m_savedEnv) {
            if (e.wasSet)
                qputenv(e.name, e.value);
            else
                qunsetenv(e.name);
        }
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A preferences file in `folder` holding `doc`.
    static void writePreferences(const QString& folder, const CXML& doc)
    {
        QDir().mkpath(folder);
        ASSERT_TRUE(doc.SaveToFile(FolderItem(folder).Child(QStringLiteral("Preferences"))));
    }
    // The program starts again from nothing on a default folder that holds
    // only preferences of the current database version, with what `fill` adds.
    void startAgainWithPreferences(const std::function<void(CXML&)>& fill)
    {
        QDir(defaultFolder()).removeRecursively();
        CXML prefs;
        prefs.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
        fill(prefs);
        writePreferences(defaultFolder(), prefs);
    }
    // Preferences of the first database version, with their colour table,
    // in the default folder: a start on them validates the database.
    void writeFirstVersionPreferences() const
    {
        CXML prefs;
        prefs.SetIntegervalue(QStringLiteral("DatabaseVersion"), 1);
        auto colors = std::make_shared<CXML>();
        colors->Name = QStringLiteral("colors");
        prefs.InsertContainer(colors);
        writePreferences(defaultFolder(), prefs);
    }
    static CXMLRef readPreferences(const QString& folder)
    {
        auto doc = std::make_shared<CXML>();
        doc->loadFromFile(FolderItem(folder).Child(QStringLiteral("Preferences")));
        return doc;
    }

    // Fills every start-up step of every part, each recording its name in `steps`.
    void recordAllStartupHooks()
    {
        auto& s = fake.startup;
        s.setUserDefault = [this](const QString& key, bool v) {
            steps << QStringLiteral("userDefault %1=%2").arg(key).arg(v);
        };
        s.beginActivity = [this](quint64 options, const QString& reason) {
            steps << QStringLiteral("beginActivity %1 %2").arg(options, 0, 16).arg(reason);
            return App::ProcessActivity(std::make_shared<int>(1));
        };
        s.showStartupOptions = record("showStartupOptions");
        s.createCacheSemaphore = record("createCacheSemaphore");
        s.createRedrawWorkSets = record("createRedrawWorkSets");
        s.applyCacheSettings = [this](bool enable, qint64 limit, bool times) {
            steps << QStringLiteral("applyCacheSettings %1 %2 %3").arg(enable).arg(limit).arg(times);
        };
        s.showDebugMenu = record("showDebugMenu");
        s.loadDatabase = record("loadDatabase");
        s.loadReapIndex = record("loadReapIndex");
        s.startHostLink = record("startHostLink");
        s.initGraphs = record("initGraphs");
        s.createReapTimer = record("createReapTimer");
        s.createScanTimer = record("createScanTimer");
        s.createMinuteRedrawTimer = record("createMinuteRedrawTimer");
        s.initMetaData = record("initMetaData");
        s.validateAndRebuild = [this](std::function<void(bool)> finished) {
            steps << QStringLiteral("validateAndRebuild");
            validationFinished = std::move(finished);
        };
        s.installedFonts = [this] {
            steps << QStringLiteral("installedFonts");
            return QStringList{QStringLiteral("Helvetica")};
        };
        m_log.onLine = [this](const QString& line) { steps << QStringLiteral("log:") + line; };
    }

    std::function<void()> record(const char* name)
    {
        return [this, name] { steps << QString::fromLatin1(name); };
    }

    FakeAppParts fake;
    App app{fake.parts()};
    QStringList steps;
    std::function<void(bool)> validationFinished;
    LogCapture m_log;

private:
    struct SavedEnv {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir m_home;
    std::vector<SavedEnv> m_savedEnv;
};

}  // namespace coretest

using namespace coretest;
