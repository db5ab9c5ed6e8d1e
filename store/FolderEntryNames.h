#pragma once
// One pass over a folder's entries for the start-up steps that look at every
// file of the database folder by name: the sweep of leftover temporary files,
// the start-up cache's check of which unit files are there and the search for
// the units a damaged catalogue lost.

#include "platform/FolderItem.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace FolderEntryNames {

// The names of `folder`'s entries other than folders (a link counts as what
// it points to), as the file system spells them, that `wanted` accepts
// (every one when it is empty); none when the folder cannot be read. The
// type comes with the name from readdir for nearly every entry; the file
// system is asked about an entry only when it did not, and only once
// `wanted` took the name: asking about every entry (as a QDir listing does)
// cost more than the rest of a cached start-up.
QList<QByteArray> OtherThanFolders(const FolderItem& folder,
                                   const std::function<bool(const QByteArray& name)>& wanted = {});

}  // namespace FolderEntryNames
