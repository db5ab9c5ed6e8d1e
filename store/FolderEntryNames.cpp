/*
 * Filters a folder's entries in one pass, cheapest test first: reported type, the caller's filter,
 * then a stat.
 */
#include "store/FolderEntryNames.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <utility>

namespace FolderEntryNames {

QList<QByteArray> OtherThanFolders(const FolderItem& folder, const std::function<bool(const QByteArray& name)>& wanted)
{
    QList<QByteArray> names;
    DIR* dir = opendir(QFile::encodeName(folder.NativePath()).constData());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        QByteArray name(entry->d_name);
        if (wanted && !wanted(name))
            continue;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            // Flag 0 follows links, so a link to a folder is skipped; if the call fails, as for a
            // dangling link, the name is kept.
            if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                continue;
        }
        names.append(std::move(name));
    }
    closedir(dir);
    return names;
}

}  // namespace FolderEntryNames
