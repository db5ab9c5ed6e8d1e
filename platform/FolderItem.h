#pragma once
// A reference to a file or folder by absolute path, as the framework's
// folder item. The reference is a value: it names a place, which may or may
// not exist, and it is cheap to copy.
//
// Operations that change the disk return an error code: 0 on success, else
// the errno of the refusal (ENOENT, EEXIST, EACCES, ENOTEMPTY, ...). The code
// is also kept in LastErrorCode() of the item the operation was called on.
//
// Identity: two items are equal when they name the same file, i.e. the same
// device and inode while the file exists, else the same cleaned absolute
// path. Caches key their blocks by Identity().

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

enum class SpecialFolderKind {
    Preferences,         // the user's config location: $XDG_CONFIG_HOME or ~/.config
    ApplicationSupport,  // the user's data location: $XDG_DATA_HOME or ~/.local/share
    Temporary,           // $TMPDIR or /tmp
    Documents,           // XDG documents folder
    Desktop,             // XDG desktop folder
    Home,                // $HOME
};

class FolderItem {
public:
    // A null item (IsNull), as a reference that was never set.
    FolderItem() = default;
    // An item for `path`; a relative path is taken from the current folder.
    // The path is cleaned ("a//b/../c" -> "a/c"), and an empty path gives a
    // null item.
    explicit FolderItem(const QString& path);

    static FolderItem SpecialFolder(SpecialFolderKind kind);

    bool IsNull() const { return m_path.isEmpty(); }
    QString NativePath() const { return m_path; }
    // The last path component ("/" for the root).
    QString Name() const;
    // The item named `name` inside this folder. `name` is one component: a
    // name holding '/' or equal to "." or ".." gives a null item.
    FolderItem Child(const QString& name) const;
    // The containing folder; null for the root and for a null item.
    FolderItem Parent() const;

    bool Exists() const;
    bool IsFolder() const;
    // Logical length (bytes of data) of a file; 0 for a folder or a missing file.
    qint64 Length() const;
    QDateTime ModificationDate() const;  // invalid when missing
    QDateTime CreationDate() const;      // birth time where the file system keeps it, else the change time

    // The items inside this folder, sorted by name, without "." and "..";
    // empty when this is not a folder.
    QList<FolderItem> Children() const;

    // Creates this folder (its parent must exist). EEXIST when something is
    // already there.
    int CreateAsFolder() const;
    // Deletes this file, or this folder when it is empty (ENOTEMPTY else).
    int Delete() const;
    // Gives this item a new name in the same folder, replacing nothing:
    // EEXIST when the new name is taken, EINVAL for a name that is not one
    // path component. On success this item names the renamed file.
    int Rename(const QString& newName);
    // Moves this item to the path `destination` (the full new path, not a
    // folder to move into). Nothing is replaced (EEXIST), except that a
    // folder may take the place of an empty folder, as rename(2) allows:
    // that is how a folder moves to a place the user has just created.
    // Across file systems a file is copied and the original deleted; a
    // folder gives EXDEV. On success this item names the moved file.
    int MoveTo(const FolderItem& destination);
    // Copies this file to the path `destination`, replacing nothing
    // (EEXIST); the copy keeps this file's modification date. A folder gives
    // EISDIR. A copy that fails part way is removed.
    int CopyTo(const FolderItem& destination) const;
    int LastErrorCode() const { return m_lastError; }

    // The path relative to $HOME when the item is inside the home folder
    // ("Documents/x"; "." for the home folder itself), else the absolute
    // path. FromHomeRelativePath resolves either form back against the home
    // folder of the moment; an empty text gives a null item.
    QString HomeRelativePath() const;
    static FolderItem FromHomeRelativePath(const QString& text);
    // The persistent reference: bytes from which the same file is found
    // again later (the absolute path, UTF-8). FromPersistentReference gives
    // a null item for bytes that do not name an absolute path.
    QByteArray PersistentReference() const;
    static FolderItem FromPersistentReference(const QByteArray& ref);

    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        QString path;  // used when the file does not exist (device = inode = 0)
        bool operator==(const Identity&) const = default;
    };
    Identity identity() const;

    bool operator==(const FolderItem& other) const;
    bool operator!=(const FolderItem& other) const { return !(*this == other); }

private:
    QString m_path;
    mutable int m_lastError = 0;
};

size_t qHash(const FolderItem::Identity& id, size_t seed = 0);
