/*
 * Shows a file to the user through one replaceable function: Reveal runs the function stored by
 * setRevealer or, with none stored, asks a file manager over D-Bus and falls back to opening the
 * holding folder. The stored function is process-wide state without a lock, so set it while no
 * other thread can be in Reveal.
 */
#include "ui/common/FileReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileReveal {

namespace {

std::function<void(const QString&)>& revealer()
{
    static std::function<void(const QString&)> r;
    return r;
}

void revealThroughDesktop(const QString& path)
{
    const QUrl file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    // A call nobody would answer fails only later: ask first whether a file
    // manager is there or can be started.
    if (names &&
        (names->isServiceRegistered(service).value() || names->activatableServiceNames().value().contains(service))) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                           QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{file.toString()} << QString();
        // True means the message was queued, so a failure reported later by the file manager does
        // not bring up the folder fallback.
        if (bus.send(call))
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

void Reveal(const QString& path)
{
    if (revealer())
        revealer()(path);
    else
        revealThroughDesktop(path);
}

void setRevealer(std::function<void(const QString& path)> r)
{
    revealer() = std::move(r);
}

}  // namespace FileReveal
