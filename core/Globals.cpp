#include "core/Globals.h"

#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/MainThread.h"
#include "platform/NumberFormat.h"
#include "platform/cThread.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>
#include <cmath>

namespace Globals {

bool preferencesSavesBlocked = false;

CXMLRef PrefRoot;
FolderItem PrefFolder;
FolderItem gDatabaseFolder;
CXMLRef gColorXML;
QStringList fontList;
std::optional<FileType> cDataFile;
std::optional<FileType> cIndexFile;
int LastReapDay = 0;
bool gDebugBlockMainThread = false;
bool useBinaryIndexSearch = true;
bool soDisableGraphSaves = false;

QStringList startupLogInfo;
bool LogTargetCommands = false;
bool DEBUGlogThreadTimes = false;
bool DEBUGDutyCycle = false;

// ---- The log ----

namespace {
RemoteLogHandler& remoteLog() {
    static RemoteLogHandler handler;
    return handler;
}

void writeOnMainThread(const QString& message, const QString& colourCode) {
    if (remoteLog()) {
        remoteLog()(message, colourCode);
    } else {
        holdStartupLogLine(message);
    }
}

void logStack(const QStringList& stack) {
    try {
        for (const QString& line : stack) {
            WriteLog(line, kError);
            YieldToNextThread();
        }
    } catch (const std::exception&) {
        // A failure while the stack is written ends the listing; the caller
        // was already told what went wrong by the header line.
    }
}
}  // namespace

void holdStartupLogLine(const QString& message) {
    startupLogInfo.append(message);
    if (startupLogInfo.size() > kStartupLogLimit)
        startupLogInfo.remove(0, startupLogInfo.size() - kStartupLogLimit);
}

void setRemoteLogHandler(RemoteLogHandler handler) { remoteLog() = std::move(handler); }

bool isMainThread() {
    // Worker threads are cThreads; any other thread that is not the main
    // thread (a Qt or library thread) must not reach the host link either.
    if (cThread::Current() != nullptr) return false;
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void WriteLog(const QString& message, const QString& colourCode) {
    if (isMainThread()) {
        writeOnMainThread(message, colourCode);
        return;
    }
    // Posts are delivered in order, so one worker's lines keep their order.
    // Unbound post: a call bound to a null target would be refused.
    CallOnMainThread([message, colourCode] { writeOnMainThread(message, colourCode); });
}

void describeException(const std::exception& error, const QString& context) {
    const ExceptionInfo::Description d = ExceptionInfo::Describe(error);
    WriteLog(d.typeName + QLatin1Char(' ') + context, kError);
    logStack(d.stack);
}

void describeException(const std::exception_ptr& error, const QString& context) {
    const ExceptionInfo::Description d = ExceptionInfo::Describe(error);
    WriteLog(d.typeName + QLatin1Char(' ') + context, kError);
    logStack(d.stack);
}

// ---- Clocks, dates and numbers ----

double cocoaMicroseconds() { return std::floor(Clocks::Microseconds()); }

double uniqueMicroseconds() { return std::floor(Clocks::UniqueMicroseconds()); }

void dayStart(DateValue& date) {
    date.setTotalSeconds(DateValue::SecondsFromFields(date.Year(), date.Month(), date.Day(), 0, 0, 0));
}

DateValue DoubleToDate(double seconds) { return DateValue(seconds); }

void MostRecent5Minutes(DateValue& date) {
    // Counted from the date's own midnight, not today's: a date of another
    // day (a caller near midnight) then still lands on its own boundary
    // instead of wrapping through an unsigned difference. Seconds are wall
    // time, so a day with a clock change still has its boundaries at :00,
    // :05, ...
    DateValue midnight = date;
    dayStart(midnight);
    const double elapsed = std::floor(date.TotalSeconds() - midnight.TotalSeconds());
    date.setTotalSeconds(date.TotalSeconds() - std::fmod(elapsed, 300.0));
}

QString SpecialDisplayDoubleToString(double value) {
    // "-0.#" rather than "-#.#": a value below 1 keeps its leading zero
    // ("0.5", not ".5"), and zero shows "0", not an empty text.
    QString text = Format(value, QStringLiteral("-0.#"), QLocale::c());
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

// ---- Preferences ----

void SavePreferences() {
    if (!PrefRoot) throw NilObjectException("SavePreferences: there is no preferences document");
    if (preferencesSavesBlocked) {
        WriteLog(QStringLiteral("preferences not saved: the unreadable preferences file could not be kept aside"),
                 kError);
        return;
    }
    PrefRoot->SaveToFile(PrefFolder);
}

void MakeColors() {
    if (!PrefRoot) throw NilObjectException("MakeColors: there is no preferences document");
    gColorXML = PrefRoot->GetContainer(QStringLiteral("colors"), 1);
    if (gColorXML) return;

    auto colors = std::make_shared<CXML>();
    colors->Name = QStringLiteral("colors");
    PrefRoot->InsertContainer(colors);
    gColorXML = colors;
    static const CXML::Color kDefaults[] = {0x3333FF, 0xFF3333, 0x33FF33, 0xFFFF33, 0xFF33FF, 0x33FFFF};
    int key = 1;
    for (CXML::Color colour : kDefaults) colors->SetColorValue(QString::number(key++), colour);
    SavePreferences();
}

}  // namespace Globals
