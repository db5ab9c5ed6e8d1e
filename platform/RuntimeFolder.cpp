#include "platform/RuntimeFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString RuntimeFolder(QString* why)
{
    const uid_t uid = ::getuid();
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!xdg.isEmpty() && ::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & 077) == 0)
        return QFile::decodeName(xdg);

    const QByteArray own = "/tmp/vemo-" + QByteArray::number(quint64(uid));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("cannot create %1: %2")
                       .arg(QFile::decodeName(own), QString::fromLocal8Bit(strerror(errno)));
        return QString();
    }
    // Someone else may have made the name first: use it only when it is a
    // real folder of ours, and make it private when it is not yet.
    if (::lstat(own.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) {
        if (why)
            *why = QStringLiteral("%1 is not a folder of this user").arg(QFile::decodeName(own));
        return QString();
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(own.constData(), 0700) != 0) {
        if (why)
            *why = QStringLiteral("cannot make %1 private").arg(QFile::decodeName(own));
        return QString();
    }
    return QFile::decodeName(own);
}
