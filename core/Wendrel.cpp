#include "core/Wendrel.h"

#include "core/Log.h"
#include "platform/DescriptorLimit.h"
#include "platform/FolderItem.h"
#include "platform/OSInfo.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

namespace {
std::unique_ptr<Wendrel>& driver()
{
    static std::unique_ptr<Wendrel> instance;
    return instance;
}
std::optional<Wendrel::Program> findProgram(const std::optional<Wendrel::Program>& given)
{
    if (given)
        return given;
    const FolderItem executable(QCoreApplication::applicationFilePath());
    const FolderItem program = executable.Parent()
                                   .Parent()
                                   .Child(QStringLiteral("resources"))
                                   .Child(QStringLiteral("Wendrel"))
                                   .Child(QStringLiteral("Wendrel"));
    if (program.IsNull())
        return std::nullopt;
    return Wendrel::Program{program.NativePath(), {}};
}
}  // namespace

Wendrel::Wendrel() : Wendrel(Settings{}) {}

Wendrel::Wendrel(Settings settings) : m_settings(std::move(settings)) {}

Wendrel::~Wendrel()
{
    releaseTimer();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Deleting a running QProcess kills the child. After "Q" the watchdog
        // ends by itself in a moment: let it, and let the process object go
        // when it has. At application exit Qt deletes what is left.
        m_process->disconnect();
        QObject::connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
        m_process->setParent(QCoreApplication::instance());
        m_process = nullptr;
    }
    delete m_process;
}

void Wendrel::startFixing(Settings settings)
{
    if (!OSInfo::isHighSierra(settings.macOS, true))
        return;
    driver() = std::make_unique<Wendrel>(std::move(settings));
    driver()->start();
}

void Wendrel::stopFixing()
{
    if (!driver())
        return;
    driver()->safeStop();
    driver().reset();
}

Wendrel* Wendrel::gWendrel()
{
    return driver().get();
}

void Wendrel::start()
{
    if (!OSInfo::isHighSierra(m_settings.macOS, false))
        return;

    const std::optional<Program> program = findProgram(m_settings.program);
    if (!program || !FolderItem(program->path).Exists()) {
        Globals::WriteLog(QStringLiteral("unable to find Wendrel helper app, no fix can be applied"),
                          Globals::kOrdinary);
        return;
    }

    myTimer = std::make_unique<QTimer>();
    QObject::connect(myTimer.get(), &QTimer::timeout, [this] { SendPing(); });
    myTimer->start(m_settings.heartbeatMs > 0 ? m_settings.heartbeatMs : kHeartbeatMs);

    // Interactive: stdin stays open for the heartbeat and output is read as
    // it arrives. Both output channels reach the log.
    m_process = new QProcess();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setChildProcessModifier([] { DescriptorLimit::RestoreForChild(); });
    QObject::connect(m_process, &QProcess::readyReadStandardOutput, m_process, [this] { Event_DataAvailable(); });
    QObject::connect(m_process, &QProcess::finished, m_process, [this] { Event_Completed(); });
    // A program that cannot be run ends before it began.
    QObject::connect(m_process, &QProcess::errorOccurred, m_process, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Event_Completed();
    });
    m_process->start(program->path, program->arguments, QIODevice::ReadWrite);

    Globals::WriteLog(QStringLiteral("Wendrel Applied"), Globals::kOrdinary);
}

void Wendrel::SendPing()
{
    if (IsRunning()) {
        m_process->write(&WatchdogPipe::kHeartbeatByte, 1);
    } else {
        releaseTimer();
    }
}

void Wendrel::Event_DataAvailable()
{
    const QString text = QString::fromUtf8(m_process->readAllStandardOutput()).trimmed();
    if (!text.isEmpty())
        Globals::WriteLog(text, Globals::kOrdinary);
}

void Wendrel::Event_Completed()
{
    Globals::WriteLog(QStringLiteral("wendrel has stopped"), Globals::kOrdinary);
    releaseTimer();
}

void Wendrel::safeStop()
{
    // The timer goes first, so that no "P" can follow the "Q".
    releaseTimer();
    if (IsRunning()) {
        m_process->write(&WatchdogPipe::kQuitByte, 1);
        // QProcess writes on the next turn of the event loop; at quit there
        // may be none, so hand the byte to the pipe now. A one-byte write to
        // a pipe does not block.
        m_process->waitForBytesWritten(0);
    }
}

bool Wendrel::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 Wendrel::ProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

void Wendrel::releaseTimer()
{
    if (!myTimer)
        return;
    myTimer->stop();
    myTimer->disconnect();
    // The timer may be the one whose tick is running now.
    myTimer.release()->deleteLater();
}
