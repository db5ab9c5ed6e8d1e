/*
 * Keeps a cleaned absolute path as a value and asks the disk afresh at each query, so answers
 * follow changes made by others. Queries such as Exists, Length and identity follow symbolic
 * links, while Delete, Rename and MoveTo act on the link itself. Operations that change the disk
 * store their code in m_lastError, and Rename and MoveTo take the new path only after success.
 * Child and Parent cut and join the path as text, which works because the public constructor has
 * cleaned it.
 */
#include "platform/FolderItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool statPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0;
}

bool lstatPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

// Keeps a joined path directly inside its folder for Child and Rename. A NUL is refused because
// the system calls would end the path there.
bool isSingleComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// rename(2) that never replaces an existing entry. renameat2 makes the test
// and the rename one step; where the file system cannot do that, test first.
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = native(from), t = native(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these three codes lead to the fallback; any other, EEXIST among them, is the final
    // answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // lstat counts a dangling link as a taken name, which stat would report as missing.
    struct stat st;
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

// Copies the regular file `from` to the new file `to` (which must not
// exist) with its modification date. Removes a partial copy on failure.
int copyFile(const QString& from, const QString& to)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        // errno is saved first, because close may overwrite it.
        const int e = errno;
        ::close(in);
        return e;
    }
    // Opening a folder read-only succeeds, so it has to be turned away here, before the
    // destination is created.
    if (S_ISDIR(st.st_mode)) {
        ::close(in);
        return EISDIR;
    }
    const QByteArray t = native(to);
    // O_EXCL fails on any existing name, so the unlink on failure below can only hit a file
    // created by this call. The process's umask may narrow the permission bits further.
    const int out = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int err = 0;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        // write may take less than it was given: of 65536 bytes it may accept 40000, and the next
        // pass then sends the remaining 25536 from buf + 40000.
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buf + done, n - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                break;
            }
            done += w;
        }
        if (err)
            break;
    }
    if (!err) {
        // The times are set after the last write, since each write would move the modification
        // date forward again.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // close can be the first to report a failed write, so its error counts too, but it does not
    // hide an earlier one.
    if (::close(out) != 0 && !err)
        err = errno;
    ::close(in);
    if (err)
        ::unlink(t.constData());
    return err;
}

QDateTime fromTimespec(const struct timespec& ts)
{
    // Nanoseconds are cut to whole milliseconds: 5 s and 250999999 ns become 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

FolderItem::FolderItem(const QString& path)
{
    // Cleaning also drops a trailing slash, so the text after the last slash is the name on which
    // Name and Parent rely.
    if (!path.isEmpty())
        m_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

FolderItem FolderItem::SpecialFolder(SpecialFolderKind kind)
{
    // QStandardPaths reads the XDG_* variables at each call, so a test (or a
    // user) that points them elsewhere is followed.
    switch (kind) {
    case SpecialFolderKind::Preferences:
        return FolderItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    case SpecialFolderKind::ApplicationSupport:
        return FolderItem(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    case SpecialFolderKind::Temporary:
        return FolderItem(QDir::tempPath());
    case SpecialFolderKind::Documents:
        return FolderItem(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    case SpecialFolderKind::Desktop:
        return FolderItem(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case SpecialFolderKind::Home:
        return FolderItem(QDir::homePath());
    }
    return FolderItem();
}

QString FolderItem::Name() const
{
    if (m_path == QLatin1String("/"))
        return m_path;
    // For "/home/a" the last slash is at 5, which leaves "a". A null item has no slash, so -1 + 1
    // takes the whole empty path.
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

FolderItem FolderItem::Child(const QString& name) const
{
    if (IsNull() || !isSingleComponent(name))
        return FolderItem();
    // One allocation: children are made by the thousand (three per unit).
    FolderItem child;
    // The root already ends in a slash: "/" and "etc" give "/etc", not "//etc". The result needs
    // no cleaning, as both parts are clean.
    const bool root = m_path == QLatin1String("/");
    child.m_path.reserve(m_path.size() + (root ? 0 : 1) + name.size());
    child.m_path.append(m_path);
    if (!root)
        child.m_path.append(QLatin1Char('/'));
    child.m_path.append(name);
    return child;
}

FolderItem FolderItem::Parent() const
{
    if (IsNull() || m_path == QLatin1String("/"))
        return FolderItem();
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    FolderItem parent;
    // "/home/a" has its last slash at 5 and gives "/home"; "/etc" has it at 0, where cutting would
    // leave an empty path, hence "/".
    parent.m_path = slash <= 0 ? QStringLiteral("/") : m_path.left(slash);
    return parent;
}

bool FolderItem::Exists() const
{
    struct stat st;
    return statPath(m_path, st);
}

bool FolderItem::IsFolder() const
{
    struct stat st;
    return statPath(m_path, st) && S_ISDIR(st.st_mode);
}

qint64 FolderItem::Length() const
{
    struct stat st;
    if (!statPath(m_path, st) || S_ISDIR(st.st_mode))
        return 0;
    return st.st_size;
}

QDateTime FolderItem::ModificationDate() const
{
    struct stat st;
    if (!statPath(m_path, st))
        return QDateTime();
    return fromTimespec(st.st_mtim);
}

QDateTime FolderItem::CreationDate() const
{
    if (IsNull())
        return QDateTime();
    const QFileInfo info(m_path);
    if (!info.exists())
        return QDateTime();
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.metadataChangeTime();
}

QList<FolderItem> FolderItem::Children() const
{
    QList<FolderItem> out;
    if (!IsFolder())
        return out;
    // Hidden and System bring in dot files and special entries such as sockets, which Qt leaves
    // out by default.
    const QStringList names =
        QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    out.reserve(names.size());
    for (const QString& n : names)
        out.append(Child(n));
    return out;
}

int FolderItem::CreateAsFolder() const
{
    if (IsNull())
        return m_lastError = ENOENT;
    m_lastError = ::mkdir(native(m_path).constData(), 0777) == 0 ? 0 : errno;
    return m_lastError;
}

int FolderItem::Delete() const
{
    struct stat st;
    // lstat makes a link to a folder count as a link, so it is unlinked and its target stays. For
    // a null item no system call was made and errno would be stale, hence ENOENT.
    if (!lstatPath(m_path, st))
        return m_lastError = IsNull() ? ENOENT : errno;
    const QByteArray p = native(m_path);
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(p.constData()) : ::unlink(p.constData());
    m_lastError = rc == 0 ? 0 : errno;
    return m_lastError;
}

int FolderItem::Rename(const QString& newName)
{
    if (IsNull())
        return m_lastError = ENOENT;
    if (!isSingleComponent(newName) || m_path == QLatin1String("/"))
        return m_lastError = EINVAL;
    // A rename that replaces nothing would find the item's own name taken and give EEXIST, so an
    // unchanged name is answered here.
    if (newName == Name())
        return m_lastError = Exists() ? 0 : ENOENT;
    const FolderItem target = Parent().Child(newName);
    m_lastError = renameNoReplace(m_path, target.m_path);
    if (m_lastError == 0)
        m_path = target.m_path;
    return m_lastError;
}

int FolderItem::MoveTo(const FolderItem& destination)
{
    if (IsNull() || destination.IsNull())
        return m_lastError = ENOENT;
    struct stat src, dst;
    if (!lstatPath(m_path, src))
        return m_lastError = errno;
    const bool destExists = lstatPath(destination.m_path, dst);
    int err;
    if (S_ISDIR(src.st_mode) && destExists && S_ISDIR(dst.st_mode)) {
        // rename(2) lets a folder replace an empty folder and refuses a
        // full one, which is exactly the rule wanted here.
        err = ::rename(native(m_path).constData(), native(destination.m_path).constData()) == 0 ? 0 : errno;
        // Systems may report a full folder with either code; callers see only EEXIST, as for any
        // other taken name.
        if (err == ENOTEMPTY)
            err = EEXIST;
    } else {
        err = renameNoReplace(m_path, destination.m_path);
    }
    // rename cannot cross file systems. The copy creates its destination exclusively, so this
    // route replaces nothing either; a folder keeps EXDEV.
    if (err == EXDEV && !S_ISDIR(src.st_mode)) {
        err = copyFile(m_path, destination.m_path);
        if (err == 0 && ::unlink(native(m_path).constData()) != 0) {
            // The copy is complete but the original stays: report it, and
            // take the copy back so that the file does not exist twice.
            err = errno;
            ::unlink(native(destination.m_path).constData());
        }
    }
    m_lastError = err;
    if (err == 0)
        m_path = destination.m_path;
    return err;
}

int FolderItem::CopyTo(const FolderItem& destination) const
{
    if (IsNull() || destination.IsNull())
        return m_lastError = ENOENT;
    m_lastError = copyFile(m_path, destination.m_path);
    return m_lastError;
}

QString FolderItem::HomeRelativePath() const
{
    if (IsNull())
        return QString();
    const QString home = QDir::cleanPath(QDir::homePath());
    if (m_path == home)
        return QStringLiteral(".");
    // The slash ends the match at a component: with home "/home/u", "/home/user2/x" stays absolute
    // and "/home/u/x" becomes "x". A home of "/" must not become "//", which no cleaned path
    // starts with.
    const QString prefix = home == QLatin1String("/") ? home : home + QLatin1Char('/');
    if (m_path.startsWith(prefix))
        return m_path.mid(prefix.size());
    return m_path;
}

FolderItem FolderItem::FromHomeRelativePath(const QString& text)
{
    if (text.isEmpty())
        return FolderItem();
    if (text.startsWith(QLatin1Char('/')))
        return FolderItem(text);
    // The constructor cleans the joined path, so the "." written for the home folder itself
    // resolves back to it.
    return FolderItem(QDir::homePath() + QLatin1Char('/') + text);
}

QByteArray FolderItem::PersistentReference() const
{
    return m_path.toUtf8();
}

FolderItem FolderItem::FromPersistentReference(const QByteArray& ref)
{
    if (!ref.startsWith('/') || ref.contains('\0'))
        return FolderItem();
    return FolderItem(QString::fromUtf8(ref));
}

FolderItem::Identity FolderItem::identity() const
{
    Identity id;
    struct stat st;
    // An existing file leaves `path` empty, so two hard links, or a link and its target, compare
    // equal. The identity of a missing item changes once something is created at its path.
    if (statPath(m_path, st)) {
        id.device = quint64(st.st_dev);
        id.inode = quint64(st.st_ino);
    } else {
        id.path = m_path;
    }
    return id;
}

bool FolderItem::operator==(const FolderItem& other) const
{
    if (m_path == other.m_path)
        return true;
    // Reached only when the paths differ; it looks up both items on disk, so the result can change
    // as files come and go.
    return identity() == other.identity();
}

size_t qHash(const FolderItem::Identity& id, size_t seed)
{
    // Hashes the same three fields that Identity's equality compares, so equal identities get
    // equal hashes under one seed.
    return qHashMulti(seed, id.device, id.inode, id.path);
}
