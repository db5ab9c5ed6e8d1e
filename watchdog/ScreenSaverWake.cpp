/*
 * Turns a declaration of activity into a blocking D-Bus call and its outcome into a status,
 * remembering the last problem between calls so that a repeated failure stays quiet.
 */
#include "watchdog/ScreenSaverWake.h"

#include <QDBusMessage>

ScreenSaverWake::ScreenSaverWake(std::function<QDBusConnection()> bus, std::function<void(const QString&)> report)
    : m_busSource(std::move(bus)), m_report(std::move(report))
{}

qint64 ScreenSaverWake::DeclareUserActivity(const QString& assertionName, int userType, qint64& assertionID)
{
    // The service knows only activity of the local user, under no name.
    Q_UNUSED(assertionName);
    Q_UNUSED(userType);
    Q_UNUSED(assertionID);

    // Empty until the first wake; later wakes reuse the connection stored here.
    if (!m_bus)
        m_bus = m_busSource();
    if (!m_bus->isConnected()) {
        reportOnce(QStringLiteral("No desktop session bus: Wendrel cannot wake the display"));
        return kNoSessionBus;
    }

    const QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QString::fromLatin1(kMethod));
    // A timeout or an absent service also comes back as an ErrorMessage, so the one check below
    // covers both.
    const QDBusMessage reply = m_bus->call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        reportOnce(QStringLiteral("The desktop screen saver did not wake the display: %1 (%2)")
                       .arg(reply.errorMessage(), reply.errorName()));
        return kNotTaken;
    }
    // Lets the same failure be reported again after this success.
    m_lastProblem.clear();
    return 0;
}

void ScreenSaverWake::reportOnce(const QString& problem)
{
    // Only the latest text is compared: problems A, A, B, A are reported as A, B, A.
    if (problem == m_lastProblem)
        return;
    m_lastProblem = problem;
    if (m_report)
        m_report(problem);
}
