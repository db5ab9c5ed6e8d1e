// Live values: queued on the main thread as they are stored, merged into
// the loaded points on a redraw thread before the graph is drawn.
#include "graphs/series/cSavedQuery.h"

#include "core/Log.h"
#include "graphs/series/NewDatapointsWaiting.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"
#include "platform/NumberFormat.h"
#include "platform/cThread.h"
#include "store/cDatabase.h"

#include <QThread>

namespace {

constexpr int kLockRetries = 10;
constexpr int kLockRetryMs = 100;

// The current thread's sleep: a worker hands the baton on while it sleeps;
// the main thread lets it go for the time of the sleep.
void sleepCurrentThread(int ms)
{
    if (cThread* thread = cThread::Current()) {
        thread->Sleep(ms);
        return;
    }
    BatonRelease release;
    QThread::msleep(ulong(ms));
}

}  // namespace

SemaphorePermit cSavedQuery::TakeDataLockBounded()
{
    SemaphorePermit held = SemaphorePermit::TryTake(DataAccessSemaphore.get());
    for (int retry = 0; !held && retry < kLockRetries; ++retry) {
        sleepCurrentThread(kLockRetryMs);
        held = SemaphorePermit::TryTake(DataAccessSemaphore.get());
        YieldToNextThread();
    }
    return held;
}

void cSavedQuery::hasNewLiveDatapoint(double date, double value)
{
    const QString name = unitNameForLog();
    if (!DataValidForAdjustment) {
        logDebug(name + QStringLiteral(": DataValidForAdjustment is false, not adding new value"));
        return;
    }
    if (!isLiveReportType(myReportType)) {
        logDebug(name + QStringLiteral(": Not the proper report type, not saving data"));
        return;
    }
    if (DEBUGAddDatapoint()) {
        const DateValue when(date);
        logDebug(name + QStringLiteral(": appending new value (") +
                 Format(value, QStringLiteral("-#,###,###,###,###.####")) + QStringLiteral(") with date ") +
                 when.ShortDate() + QStringLiteral(" ") + when.LongTime() +
                 QStringLiteral(" to the newDataPoints queue."));
    }
    newDataPoints.append(qMakePair(date, value));
    Globals::NewDatapointsWaiting.add(weak_from_this().lock());
}

void cSavedQuery::AddWaitingDatapointsThreaded()
{
    // The step in progress, for the exception report: "debug point start",
    // "1", "2", then per pair "3.n" and "4.n", "5.n" or "6.n", and "7". The
    // text is made only when it is reported.
    int step = 0;
    qsizetype stepIndex = 0;
    const auto label = [&] {
        if (step == 0)
            return QStringLiteral("debug point start");
        if (step >= 3 && step <= 6)
            return QString::number(step) + QStringLiteral(".") + QString::number(stepIndex);
        return QString::number(step);
    };
    try {
        if (Globals::isMainThread())
            Globals::WriteLog(QStringLiteral("AddWaitingDatapointsThreaded being called from main thread"),
                              Globals::kOrdinary);
        const QString name = unitNameForLog();
        const double now = DateValue::Now().TotalSeconds();
        double windowStart = 0;
        if (myReportType.compare(QLatin1String("24"), Qt::CaseInsensitive) == 0) {
            windowStart = now - 86400;
        } else if (myReportType.compare(QLatin1String("LastHour"), Qt::CaseInsensitive) == 0) {
            windowStart = now - 3600;
        } else {
            logDebug(name + QStringLiteral(
                                ": Threaded AddWaitingDatapoints for a non-live graph type, not adding the new value"));
            return;
        }

        step = 1;
        // Tried once, not waited for: the caller holds the merge lock that
        // every redraw thread needs, and a drawing holds the locks of all its
        // graph's series, so any wait here would be paid once per held series
        // while no thread draws. Given back as the try block is left, before
        // an exception is reported.
        const SemaphorePermit lock = SemaphorePermit::TryTake(DataAccessSemaphore.get());
        if (!lock) {
            // The drawing that holds the lock reads the arrays between its
            // switches; changing them under it could tear what it draws. The
            // values wait for the next cycle instead, which tries again; the
            // line is written once until a merge gets through.
            if (!m_mergeDeferred)
                Globals::WriteLog(
                    name +
                        QStringLiteral(
                            ": addWaitingDatapointsThreaded fails to lock the DataAccessSemaphore, keeping ") +
                        QString::number(newDataPoints.size()) + QStringLiteral(" values for the next cycle"),
                    Globals::kOrdinary);
            m_mergeDeferred = true;
            Globals::NewDatapointsWaiting.add(weak_from_this().lock());
            return;
        }
        m_mergeDeferred = false;

        // The last point takes the pair's date and value; with no point yet
        // (the lists were cleared) the pair is appended and that is logged.
        const auto replaceLast = [&](double d, double v, const QString& emptyLine) {
            if (DateCache.empty()) {
                Globals::WriteLog(name + emptyLine, Globals::kOrdinary);
                DateCache.push_back(d);
                ValueCache.push_back(v);
            } else {
                DateCache.back() = d;
                ValueCache.back() = v;
            }
        };
        step = 2;
        while (!newDataPoints.isEmpty()) {
            step = 3;
            stepIndex = newDataPoints.size() - 1;
            const QPair<double, double> pair = newDataPoints.takeFirst();
            const double d = pair.first;
            const double v = pair.second;
            stepIndex = newDataPoints.size() - 1;
            if (m_loadedThrough && d < *m_loadedThrough) {
                // Queued before the store read that already took it: putting
                // it back would move the last point to an earlier date.
                if (DEBUGAddDatapoint())
                    logDebug(name +
                             QStringLiteral(": new value date is before the end of the loaded data, dropping it"));
            } else if (EndDataInferred) {
                step = 4;
                replaceLast(d, v, QStringLiteral(": out of bounds avoided in endDataInferred"));
                EndDataInferred = false;
                if (DEBUGAddDatapoint())
                    logDebug(name + QStringLiteral(": query end data was inferred, replacing inferred value."));
            } else if (!DateCache.empty() && d > DateCache.back()) {
                step = 5;
                DateCache.push_back(d);
                ValueCache.push_back(v);
                if (DEBUGAddDatapoint())
                    logDebug(name +
                             QStringLiteral(": new value date is newer than last existing query date, appending"));
            } else {
                step = 6;
                replaceLast(d, v, QStringLiteral(": out of bounds avoided in NOT endDataInferred"));
                if (DEBUGAddDatapoint())
                    logDebug(
                        name +
                        QStringLiteral(
                            ": new value date is before the last entry in our query, replacing it with the new value"));
            }
            YieldToNextThread();
        }

        step = 7;
        const qint64 rolled = rollOff(windowStart);
        if (rolled >= 1)
            logDebug(name + QStringLiteral(": ") + QString::number(rolled) +
                     QStringLiteral(" records were rolled off the start due to update of the start date"));
    } catch (...) {
        Globals::describeException(std::current_exception(),
                                   unitNameForLog() + QStringLiteral(" cSavedQuery.AddWaitingDatapointsThreaded at ") +
                                       label());
    }
}
