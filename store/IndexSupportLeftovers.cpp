// Start-up removal of the temporary files that safe replacements leave when
// the process dies between creating one and renaming or removing it. Nothing
// reads them: the file they were to replace is whole, old or new. Only our
// own name shapes are touched; anything else in the folder belongs to the
// user. Also the mark of a copy under way that a crash left in the folder.

#include "core/CXML.h"
#include "core/DatabaseLocationFormat.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/FileOps.h"
#include "platform/SafeReplace.h"
#include "store/FolderEntryNames.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitFileFormat.h"

#include <QFile>

#include <cstring>

namespace {

bool isLeftover(const QString& name)
{
    using namespace UnitCatalogueFormat;
    for (const SafeReplace::TempNamePattern* pattern :
         {&kCatalogueTempName, &kReapIndexTempName, &kStartupCacheTempName}) {
        if (SafeReplace::IsTempName(name, *pattern))
            return true;
    }
    // A unit's data file is whole until its rewrite swaps the temporary
    // file in, and the new one afterwards.
    return CXML::IsTempFileName(name) || UnitFileFormat::IsRewriteTempName(name);
}

// A copy of the database marks the folder it goes to as a copy under way;
// the mark goes before the location file names that folder, but a crash
// can still leave it in the folder that then became the database (an
// earlier build removed it only afterwards, without a sync). It must not
// stay there: a later relocation of the old database to this folder would
// take the live database for its own unfinished copy.
void removeCopyMark(const FolderItem& databaseFolder, FileLayer& files)
{
    const FolderItem mark = databaseFolder.Child(DatabaseLocationFormat::kCopyMarkFileName);
    if (databaseFolder.IsNull() || !mark.Exists())
        return;
    const int error = mark.Delete();
    const bool synced = error == 0 && FileOps::SyncFile(files, databaseFolder.NativePath());
    const int syncError = errno;
    if (synced) {
        Globals::WriteLog(QStringLiteral("the database folder still held the mark of a copy under way, left when the "
                                         "program stopped just after the database was copied there; the mark was "
                                         "removed: ") +
                              mark.NativePath(),
                          Globals::kOrdinary);
        return;
    }
    Globals::WriteLog(QStringLiteral("the database folder holds the mark of a copy under way, left when the program "
                                     "stopped just after the database was copied there, and ") +
                          (error != 0
                               ? QStringLiteral("it could not be removed (") + QString::fromUtf8(std::strerror(error))
                               : QStringLiteral("its removal could not be written to the disk (") +
                                     QString::fromUtf8(std::strerror(syncError))) +
                          QStringLiteral("): ") + mark.NativePath(),
                      Globals::kError);
}

}  // namespace

void IndexSupport::RemoveLeftoverTempFiles()
{
    const FolderItem folder = state().gDatabaseFolder;
    if (folder.IsNull())
        return;
    removeCopyMark(folder, files());
    // The name first: nearly every entry is a unit's file, and asking each
    // whether it is a folder cost more than the rest of the sweep.
    const QList<QByteArray> leftovers = FolderEntryNames::OtherThanFolders(
        folder, [](const QByteArray& name) { return isLeftover(QFile::decodeName(name)); });
    for (const QByteArray& entry : leftovers) {
        const QString name = QFile::decodeName(entry);
        const FolderItem item = folder.Child(name);
        if (const int error = item.Delete(); error != 0)
            Globals::WriteLog(QStringLiteral("unable to remove the temporary file left by an interrupted save: ") +
                                  name + QStringLiteral(" (") + QString::fromUtf8(std::strerror(error)) +
                                  QStringLiteral(")"),
                              Globals::kOrdinary);
        else
            Globals::WriteLog(QStringLiteral("removed the temporary file left by an interrupted save: ") + name,
                              Globals::kOrdinary);
    }
}
