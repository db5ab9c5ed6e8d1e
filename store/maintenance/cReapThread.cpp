#include "store/maintenance/cReapThread.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"

namespace {

void log(const QString& line)
{
    Globals::WriteLog(line, Globals::kOrdinary);
}

// A verification that is at work (not itself waiting for a reap).
bool verificationAtWork()
{
    const auto& verify = MaintenanceThreads::gVerifyAndRebuildThread;
    return verify && !verify->waitingForReap();
}

}  // namespace

cReapThread::cReapThread() : m_progress(MaintenanceLinks::OpenProgressWindow(kTitle))
{
    myStatusWindow = m_progress;
}

void cReapThread::letGoOfWindow()
{
    if (myStatusWindow)
        myStatusWindow->done = true;
    myStatusWindow.reset();
}

void cReapThread::Run()
{
    try {
        Event_Run();
    } catch (...) {
        log(QStringLiteral("ERROR unhandled exception in cReapThread"));
        if (MaintenanceThreads::gReapThread.get() == this)
            MaintenanceThreads::gReapThread.reset();
        letGoOfWindow();
    }
}

void cReapThread::Event_Run()
{
    if (verificationAtWork()) {
        myStatusWindow->displayMessage = QStringLiteral("Waiting for database rebuild...");
        log(QStringLiteral("Waiting for database verify/rebuild to complete before begining repeaing old database "
                           "records..."));
        while (verificationAtWork()) {
            Sleep(MaintenanceThreads::gWaitLookMs);
            YieldToNextThread();
        }
    }
    if (MaintenanceThreads::gReapThread.get() != this) {
        myStatusWindow->displayMessage = QStringLiteral("more than one thread trying to reap.");
        letGoOfWindow();
        return;
    }
    const qint64 count = IndexSupport::GetDatabaseCount();
    myStatusWindow->showProgress = true;
    myStatusWindow->progressMax = count;
    myStatusWindow->progressValue = 0;
    for (qint64 i = 1; i <= count; ++i) {
        if (const IndexSupport::UnitRef unit = IndexSupport::GetDatabaseByIndex(i)) {
            if (myStatusWindow->doCancel) {
                letGoOfWindow();
                log(QStringLiteral("user cancelled database reap process"));
                MaintenanceThreads::gReapThread.reset();
                return;
            }
            try {
                unit->ReapDataThreaded(nullptr, *myStatusWindow);
            } catch (const std::exception& e) {
                log(QStringLiteral("there was an error reaping the database for unit \"") + unit->name +
                    QStringLiteral("\""));
                // The reason on a line of its own, so the line above stays as
                // log readers know it.
                log(QStringLiteral("    ") + QString::fromUtf8(e.what()));
            }
        }
        myStatusWindow->progressValue = i;
        YieldToNextThread();
    }
    myStatusWindow->displayMessage = QStringLiteral("Database Reap Complete.");
    letGoOfWindow();
    MaintenanceThreads::gReapThread.reset();
}
