#include "ui/common/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace ui {

namespace {

bool revealOnDesktop(const QString& path)
{
    const QFileInfo info(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

}  // namespace

DesktopServices& Desktop()
{
    static DesktopServices services{revealOnDesktop,
                                    [](const QUrl& address) { return QDesktopServices::openUrl(address); }};
    return services;
}

bool RevealInFileManager(const QString& path)
{
    return Desktop().reveal && Desktop().reveal(path);
}

bool OpenWebAddress(const QString& address)
{
    return Desktop().openUrl && Desktop().openUrl(QUrl(address));
}

}  // namespace ui
