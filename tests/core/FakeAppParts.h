/*
 * Plugs one object into the seven interfaces that App drives through start-up and shut-down, and
 * turns their calls into calls of functions a test may have set. A test fills members of the two
 * hook structs and gives parts() to an App, whose calls then come back through the overrides.
 * Hooks are looked up at the moment of each call, so they can be set or swapped after the App is
 * built, as AppFixture does in SetUp. An empty hook means a neutral result or, for the fonts and
 * the option key, a question to the real system.
 */
#pragma once
// Every subsystem's part of start-up and shut-down, as plain functions that
// a test fills: one that is left empty does nothing (and the two platform
// questions get the platform's own answer), so a test states only the steps
// it watches.

#include "core/App.h"
#include "platform/OSInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <functional>

// One object implements every interface, so its own address serves for each pointer in App::Parts.
// It must outlive the App that uses those pointers: AppFixture declares fake before app, so fake
// is built first and destroyed last.
class FakeAppParts : public AppPlatform,
                     public AppWindows,
                     public AppStore,
                     public AppHostLink,
                     public AppGraphs,
                     public AppMaintenance,
                     public AppScripts {
public:
    struct Startup {
        std::function<void(const QString& key, bool value)> setUserDefault;
        std::function<App::ProcessActivity(quint64 options, const QString& reason)> beginActivity;
        std::function<bool()> optionKeyDown;
        std::function<void()> showStartupOptions;
        std::function<void()> createCacheSemaphore;
        std::function<void()> createRedrawWorkSets;
        std::function<void(bool enableCache, qint64 chunkLimit, bool drawRenderTimes)> applyCacheSettings;
        std::function<void()> showDebugMenu;
        std::function<void()> loadDatabase;
        std::function<void()> loadReapIndex;
        std::function<void()> startHostLink;
        std::function<void()> initGraphs;
        std::function<void()> createReapTimer;
        std::function<void()> createScanTimer;
        std::function<void()> createMinuteRedrawTimer;
        std::function<void()> initMetaData;
        // The hook takes over the finished callback and has to run it, at once or later, for the
        // caller to hear of the end. AppFixture keeps it in validationFinished so that a test
        // picks the moment. With an empty hook the callback is dropped without being run.
        std::function<void(std::function<void(bool completed)> finished)> validateAndRebuild;
        std::function<QStringList()> installedFonts;
        std::function<void(const QString& message)> tellInMessageBox;
    };
    // Left empty, these describe a system with nothing to wait for: no host socket, zero redraw
    // threads and none running. The count and the running state are not linked, so a test that
    // reports threads must also say which of them run.
    struct Shutdown {
        std::function<bool()> hostSocketExists;
        std::function<void()> pollHostSocket;
        std::function<void()> stopHostLink;
        std::function<void()> commitAllData;
        std::function<int()> redrawThreadCount;
        std::function<void(int index)> askRedrawThreadToQuit;
        std::function<bool(int index)> redrawThreadRunning;
        std::function<void(const App::ProcessActivity& activity)> endActivity;
    };

    // Every part but the instance, for the App a test makes.
    App::Parts parts() { return {this, this, this, this, this, this, this}; }

    Startup startup;
    Shutdown shutdown;
    // The system the fake platform reports: not macOS unless a test says so.
    std::optional<OSInfo::MacVersion> macOS;
    // Its result is passed on unchanged by handleDatabaseSuiteEvent; unset, it means false for
    // every event.
    std::function<bool(const QString& eventClass, const QString& eventID, AppleEvent& event)> suiteEvents;

    // AppPlatform
    void setUserDefault(const QString& key, bool value) override { call(startup.setUserDefault, key, value); }
    App::ProcessActivity beginActivity(quint64 options, const QString& reason) override
    {
        // Calling an empty std::function throws, so overrides that return something test their
        // hook first. The fallback here is a default-constructed activity.
        return startup.beginActivity ? startup.beginActivity(options, reason) : App::ProcessActivity();
    }
    void endActivity(const App::ProcessActivity& activity) override { call(shutdown.endActivity, activity); }
    bool optionKeyDown() override
    {
        if (startup.optionKeyDown)
            return startup.optionKeyDown();
        // The cast gives null under a plain QCoreApplication or with no application at all, and
        // the && then skips the keyboard query, which needs a GUI application. Qt reports the
        // Option key as the Alt modifier.
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
               QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    }
    QStringList installedFonts() override
    {
        // Without a hook the list depends on the machine running the test, so tests that compare
        // font names need to set one.
        return startup.installedFonts ? startup.installedFonts() : OSInfo::InstalledFontFamilies();
    }
    std::optional<OSInfo::MacVersion> macOSVersion() override { return macOS; }
    // AppWindows
    void showStartupOptions() override { call(startup.showStartupOptions); }
    void showDebugMenu() override { call(startup.showDebugMenu); }
    void tellInMessageBox(const QString& message) override { call(startup.tellInMessageBox, message); }
    // AppStore
    void createCacheSemaphore() override { call(startup.createCacheSemaphore); }
    void applyCacheSettings(bool enableCache, qint64 chunkLimit, bool drawRenderTimes) override
    {
        call(startup.applyCacheSettings, enableCache, chunkLimit, drawRenderTimes);
    }
    void loadDatabase() override { call(startup.loadDatabase); }
    void loadReapIndex() override { call(startup.loadReapIndex); }
    void initMetaData() override { call(startup.initMetaData); }
    void validateAndRebuild(std::function<void(bool completed)> finished) override
    {
        call(startup.validateAndRebuild, std::move(finished));
    }
    void commitAllData() override { call(shutdown.commitAllData); }
    // AppHostLink
    void start() override { call(startup.startHostLink); }
    // An unset hook makes the && false before anything is called, so the default answer is "no
    // socket".
    bool socketExists() override { return shutdown.hostSocketExists && shutdown.hostSocketExists(); }
    void poll() override { call(shutdown.pollHostSocket); }
    void stop() override { call(shutdown.stopHostLink); }
    // AppGraphs
    void createRedrawWorkSets() override { call(startup.createRedrawWorkSets); }
    void initGraphs() override { call(startup.initGraphs); }
    void createMinuteRedrawTimer() override { call(startup.createMinuteRedrawTimer); }
    int redrawThreadCount() override { return shutdown.redrawThreadCount ? shutdown.redrawThreadCount() : 0; }
    void askRedrawThreadToQuit(int index) override { call(shutdown.askRedrawThreadToQuit, index); }
    bool redrawThreadRunning(int index) override
    {
        return shutdown.redrawThreadRunning && shutdown.redrawThreadRunning(index);
    }
    // AppMaintenance
    void createReapTimer() override { call(startup.createReapTimer); }
    void createScanTimer() override { call(startup.createScanTimer); }
    // AppScripts
    bool handleDatabaseSuiteEvent(const QString& eventClass, const QString& eventID, AppleEvent& event) override
    {
        return suiteEvents ? suiteEvents(eventClass, eventID, event) : false;
    }

private:
    // For hooks without a result: an empty one is skipped instead of throwing
    // std::bad_function_call. Forwarding lets validateAndRebuild move its callback through to the
    // hook.
    template <typename Fn, typename... Args>
    static void call(const Fn& fn, Args&&... args)
    {
        if (fn)
            fn(std::forward<Args>(args)...);
    }
};
