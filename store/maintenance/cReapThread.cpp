#include "store/maintenance/cReapThread.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/UnitDataRewrite.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"

#include <optional>

cReapThread::cReapThread(MaintenanceThreads& threads, DateValue now)
    : cMaintenanceThread(kTitle, threads.progressWindows), mThreads(threads), mNow(now)
{}

double cReapThread::countFrom() const
{
    // The host's records are dated by the host's clock, the reap by this
    // machine's: a clock here set a year ahead would otherwise reap a year
    // of history at its next midnight. The host's newest record stands for
    // the host's now: the newest date the host reported a value at since the
    // start, or before its first value the newest record of the units no
    // script stored a value in. A script's value is dated by this machine's
    // clock: taken for the host's, one such value made the clock run ahead
    // look right.
    std::optional<double> newest = mThreads.catalogue.NewestHostValueDate();
    if (!newest) {
        const qint64 count = mThreads.catalogue.GetDatabaseCount();
        for (qint64 i = 1; i <= count; ++i) {
            if (const IndexSupport::UnitRef unit = mThreads.catalogue.GetDatabaseByIndex(i))
                if (unit->LastRecordDate && !mThreads.catalogue.TookScriptValue(*unit) &&
                    (!newest || unit->LastRecordDate->TotalSeconds() > *newest))
                    newest = unit->LastRecordDate->TotalSeconds();
            YieldToNextThread();
        }
    }
    const double now = mNow.TotalSeconds();
    if (!newest || now - *newest <= MaintenanceFormat::kSecondsPerDay)
        return now;
    MaintenanceLinks::Log(QStringLiteral("this machine's clock (") + mNow.SQLDateTime() +
                          QStringLiteral(") is more than a day past the newest record held (") +
                          DateValue(*newest).SQLDateTime() +
                          QStringLiteral("): the days each unit keeps are counted back from that record's date, so "
                                         "that a clock run ahead removes no history"));
    return *newest;
}

bool cReapThread::verificationAtWork() const
{
    const auto& verify = mThreads.gVerifyAndRebuildThread;
    return verify && !verify->waitingForReap();
}

void cReapThread::Run()
{
    try {
        Event_Run();
    } catch (...) {
        MaintenanceLinks::Log(QStringLiteral("ERROR unhandled exception in cReapThread"));
        if (mThreads.gReapThread.get() == this)
            mThreads.gReapThread.reset();
        letGoOfWindow();
    }
}

void cReapThread::Event_Run()
{
    if (verificationAtWork()) {
        myStatusWindow->displayMessage = QStringLiteral("Waiting for database rebuild...");
        MaintenanceLinks::Log(
            QStringLiteral("Waiting for database verify/rebuild to complete before begining repeaing old database "
                           "records..."));
        while (verificationAtWork() && sleepUnlessCancelled(mThreads.gWaitLookMs))
            YieldToNextThread();
        if (myStatusWindow->doCancel) {
            letGoOfWindow();
            MaintenanceLinks::Log(QStringLiteral("user cancelled database reap process"));
            if (mThreads.gReapThread.get() == this)
                mThreads.gReapThread.reset();
            return;
        }
    }
    if (mThreads.gReapThread.get() != this) {
        myStatusWindow->displayMessage = QStringLiteral("more than one thread trying to reap.");
        letGoOfWindow();
        return;
    }
    const double from = countFrom();
    const qint64 count = showUnitCount(mThreads.catalogue);
    UnitDataRewrite::UnitsPassedOver passedOver;
    for (qint64 i = 1; i <= count; ++i) {
        if (const IndexSupport::UnitRef unit = mThreads.catalogue.GetDatabaseByIndex(i)) {
            if (myStatusWindow->doCancel) {
                letGoOfWindow();
                MaintenanceLinks::Log(QStringLiteral("user cancelled database reap process"));
                mThreads.gReapThread.reset();
                return;
            }
            try {
                // A unit that keeps everything is left without a word, as
                // the reap itself leaves it.
                if (UnitDataRewrite::ReapDays(*unit) < 0 || !passedOver.PassOver(*unit))
                    unit->ReapDataThreaded(nullptr, *myStatusWindow, from);
            } catch (const std::exception& e) {
                MaintenanceLinks::Log(QStringLiteral("there was an error reaping the database for unit \"") +
                                      unit->name + QStringLiteral("\""));
                // The reason on a line of its own, so the line above stays as
                // log readers know it.
                MaintenanceLinks::Log(QStringLiteral("    ") + QString::fromUtf8(e.what()));
            }
        }
        myStatusWindow->progressValue = i;
        YieldToNextThread();
    }
    passedOver.Tell(QStringLiteral("the reap"),
                    QStringLiteral("their old records are removed by a later reap, once they can be written"));
    myStatusWindow->displayMessage = QStringLiteral("Database Reap Complete.");
    letGoOfWindow();
    mThreads.gReapThread.reset();
}
