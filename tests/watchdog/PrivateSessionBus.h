#pragma once
// A session bus of the test's own (a dbus-daemon child on a socket in a
// temporary folder), and a stand-in for the desktop's screen saver that
// counts the wakes it is asked for.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>

class PrivateSessionBus {
public:
    // Starts the daemon; address() is empty when it could not be started.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    QString address() const { return m_address; }
    // A new connection to this bus under `name`, closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::atomic<int> wakes{0};

public slots:
    void SimulateUserActivity() { ++wakes; }
};
