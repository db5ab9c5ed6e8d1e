/*
 * Runs a private dbus-daemon for one test: the constructor writes a configuration into the
 * temporary folder, starts the daemon on it and keeps the address it prints. An early return
 * leaves that address empty. connect() records the connection names, so that the destructor can
 * drop them before it stops the daemon.
 */
#include "tests/watchdog/PrivateSessionBus.h"

#include <QFile>
#include <QStandardPaths>

PrivateSessionBus::PrivateSessionBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty() || !m_folder.isValid())
        return;

    // A bus that only listens and lets anyone own any name: no services are
    // started on demand, so no screen saver of the machine's can answer.
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:dir=%1</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(m_folder.path())
                   .toUtf8());
    // Flushes the buffered text, which the daemon opens by path.
    file.close();

    // With --nofork the daemon stays this QProcess's own child, so the destructor's terminate()
    // and kill() reach it.
    m_daemon.start(program, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                             QStringLiteral("--config-file=%1").arg(config)});
    if (!m_daemon.waitForStarted(10000))
        return;
    QByteArray printed;
    // The address may arrive in pieces, so reading goes on to the newline; the ten seconds limit
    // each wait, not the whole loop.
    while (!printed.contains('\n') && m_daemon.waitForReadyRead(10000))
        printed += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(printed).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    // Collects the child after kill(); returns at once if terminate() was enough.
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Qt keeps a named connection open process-wide until disconnectFromBus().
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}
