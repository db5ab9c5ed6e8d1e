// cGraph's image file: the picture kept updated on disk, optionally under a
// dated name, always replaced through a temporary file.

#include "graphs/cGraph.h"

#include "core/Log.h"
#include "graphs/GraphImageTempFiles.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/ImageEncoding.h"
#include "platform/SafeReplace.h"

#include <QFileInfo>
#include <QSet>
#include <cstring>

using namespace GraphSettingsKeys;

namespace {

const QString kJpeg = QStringLiteral("jpeg");
const QString kPng = QStringLiteral("png");
// Qt's JPEG writer's own default.
constexpr int kDefaultJpegQuality = 75;

// Any format other than jpeg, whatever its letter case, gets ".png", so a caller that must refuse
// unknown formats has to test for them itself, as SaveImageNow does.
QString typeEnding(const QString& format)
{
    return format.compare(kJpeg, Qt::CaseInsensitive) == 0 ? QStringLiteral(".jpeg") : QStringLiteral(".png");
}

// "tempgraph_" + the unique microsecond clock + the type ending, in the
// folder of the file it replaces.
SafeReplace::TempNamePattern tempPattern(const QString& format)
{
    return {QStringLiteral("tempgraph_"), QStringLiteral("#"), typeEnding(format)};
}

// Both patterns are kept ready so that IsTempName can recognise a file of either format. They are
// built from kPng and kJpeg, which therefore have to be defined above them.
const SafeReplace::TempNamePattern kPngTemp = tempPattern(kPng);
const SafeReplace::TempNamePattern kJpegTemp = tempPattern(kJpeg);

// An existing target must be a plain file that can be written. For a missing one the parent folder
// decides, since the file is still to be created there.
bool writable(const FolderItem& file)
{
    const QFileInfo info(file.NativePath());
    if (info.exists())
        return info.isFile() && info.isWritable();
    const QFileInfo folder(file.Parent().NativePath());
    return folder.isDir() && folder.isWritable();
}

}  // namespace

FolderItem cGraph::GetRawImageFile() const
{
    // With no path stored the result is an empty item, which GetImageFile and SaveImageNow test
    // for with IsNull.
    if (!MyXML->ObjectExists(kImagePath))
        return {};
    return FolderItem::FromHomeRelativePath(MyXML->GetStringValue(kImagePath));
}

void cGraph::SetImageFile(const FolderItem& file)
{
    // The path is stored relative to the home folder, so it has to be read back with
    // FromHomeRelativePath, as GetRawImageFile does.
    MyXML->SetStringValue(kImagePath, file.HomeRelativePath());
}

FolderItem cGraph::GetImageFile() const
{
    FolderItem chosen = GetRawImageFile();
    if (!GetAppendDate())
        return chosen;
    // A dated name is built from a file name and its parent folder, so an unset path or a folder
    // gives an empty item here. Without the date the choice is returned unchecked and the caller
    // tests it.
    if (chosen.IsNull() || chosen.IsFolder())
        return {};
    const QString ending = typeEnding(MyXML->GetStringValue(kImageFormat, kDefaultImageFormat));
    QString stem = chosen.Name();
    // The cut goes by the length of the ending: "load.png" loses four characters and leaves
    // "load". qMin keeps the cut within a name shorter than the ending.
    stem.chop(qMin(stem.size(), ending.size()));
    // The clock is read once, so year, month, day and hour all belong to the same moment even at
    // midnight.
    const DateValue now = DateValue::Now();
    QString stamp = QStringLiteral("%1%2%3")
                        .arg(now.Year(), 4, 10, QLatin1Char('0'))
                        .arg(now.Month(), 2, 10, QLatin1Char('0'))
                        .arg(now.Day(), 2, 10, QLatin1Char('0'));
    // A last-hour graph gets one file per hour, other reports one per day; later saves within that
    // span replace the same file. Zero padding keeps the width fixed: hour 7 adds "07", so
    // "load.png" becomes "load-", ten digits and ".png".
    if (GetReportType().compare(kLastHour, Qt::CaseInsensitive) == 0)
        stamp += QStringLiteral("%1").arg(now.Hour(), 2, 10, QLatin1Char('0'));
    return chosen.Parent().Child(stem + QLatin1Char('-') + stamp + ending);
}

const RepeatReport::Texts& cGraph::imageSaveFailureTexts()
{
    static const RepeatReport::Texts texts{
        QStringLiteral("save failed"), QStringLiteral("saves failed"),
        QStringLiteral("the picture is saved again at each redraw until it goes through"),
        QStringLiteral("further failed saves of this graph's picture are counted in lines at waits doubling from a "
                       "minute to an hour"),
        QStringLiteral("before a save went through")};
    return texts;
}

void cGraph::imageSaveFailed(const QString& line, int kind)
{
    // The kind tells one sort of failure from another, and an empty answer means that this failure
    // is not to be logged now.
    const QString told = mImageSaveFailures.Happened(QStringLiteral("saving the picture of graph ") + Name, line,
                                                     Clocks::Milliseconds(), kind);
    if (!told.isEmpty())
        Globals::WriteLog(told, Globals::kOrdinary);
}

void cGraph::imageSaveWentThrough()
{
    const QString told = mImageSaveFailures.Ended(QStringLiteral("saving the picture of graph ") + Name);
    if (!told.isEmpty())
        Globals::WriteLog(told, Globals::kOrdinary);
}

// Works out the target, checks it, encodes a copy of the picture and swaps the bytes in through a
// temporary file. The flag changes only the log line for a missing picture.
void cGraph::SaveImageNow(bool onMainThread)
{
    const FolderItem target = GetImageFile();
    if (LastImage.isNull()) {
        Globals::WriteLog(onMainThread ? QStringLiteral("unable to draw image for saving to graph ") + Name
                                       : QStringLiteral("threaded write to disk fails because of no image reference"),
                          Globals::kOrdinary);
        return;
    }
    if (target.IsNull() || target.IsFolder() || !writable(target)) {
        // A folder gone read-only stops here, at every redraw: told once and
        // counted as the other failures are; another location chosen that
        // cannot be used either is told anew.
        const int location = -1 - int(qHash(target.NativePath()) & 0x3fffffff);
        // The mask keeps 30 bits of the path's hash, so the kind lies between -1 and -1073741824:
        // a masked hash of 0 gives -1, one of 5 gives -6. The same path gives the same kind each
        // time, which lets repeats be counted.
        imageSaveFailed(QStringLiteral("graph ") + Name + QStringLiteral(" picture save location is invalid or locked"),
                        location);
        return;
    }
    const QString format = MyXML->GetStringValue(kImageFormat, kDefaultImageFormat);
    const bool png = format.compare(kPng, Qt::CaseInsensitive) == 0;
    // A format that is neither png nor jpeg ends the save without a file or a log line. Past this
    // point, png being false means JPEG.
    if (!png && format.compare(kJpeg, Qt::CaseInsensitive) != 0)
        return;

    // The picture is this save's own copy; encoding touches nothing shared.
    const QImage picture = LastImage;
    QByteArray bytes;
    {
        // The baton is held again when this block ends, before the failure counter and the log are
        // touched. Meanwhile another thread may replace LastImage, which is why only locals are
        // used inside.
        BatonRelease released;
        bytes = png ? ImageEncoding::EncodePNG(picture) : ImageEncoding::EncodeJPEG(picture, kDefaultJpegQuality);
    }
    if (bytes.isEmpty()) {
        // An encoder that yields nothing is reported with the same text and kind as a failed
        // write, so the two count as one continuing failure.
        imageSaveFailed(QStringLiteral("image save to temporary file failed for graph ") + Name,
                        int(SafeReplace::Step::Write));
        return;
    }
    // The temporary file is removed on every path, a failed exchange
    // included, so no "tempgraph_" file is ever left beside the picture.
    const SafeReplace::Result result =
        SafeReplace::ReplaceFile(graphs().files(), target, SafeReplace::TempName(tempPattern(format)), bytes);
    // A kept-updated picture is saved at every redraw: a save that keeps
    // failing the same way is told once and then counted, and the first
    // that goes through ends it.
    switch (result.failed) {
    case SafeReplace::Step::None:
        imageSaveWentThrough();
        return;
    case SafeReplace::Step::Create:
        imageSaveFailed(
            QStringLiteral("unable to create files in the parent directory of the file selected to save this graph ") +
                Name + QStringLiteral(" to."),
            int(result.failed));
        return;
    case SafeReplace::Step::Write:
    // Write and Flush share one kind, so a disk that fails now at one and now at the other is not
    // told anew each time.
    case SafeReplace::Step::Flush:
        imageSaveFailed(QStringLiteral("image save to temporary file failed for graph ") + Name,
                        int(SafeReplace::Step::Write));
        return;
    case SafeReplace::Step::Exchange:
    case SafeReplace::Step::Rename:
    case SafeReplace::Step::Stopped:  // the target keeps its previous bytes too
        imageSaveFailed(QStringLiteral("unable to exchange temporary image file with original for graph ") + Name,
                        int(SafeReplace::Step::Exchange));
        return;
    case SafeReplace::Step::SyncFolder:
        // This counts as a save that went through, so the run of failures ends first. The line
        // that follows is logged directly, without the repeat counting.
        imageSaveWentThrough();
        Globals::WriteLog(QStringLiteral("graph ") + Name + QStringLiteral(": ") + result.Describe(),
                          Globals::kOrdinary);
        return;
    }
}

namespace GraphImageTempFiles {

bool IsTempName(const QString& fileName)
{
    // Both endings are tried because the file name alone must decide: a graph's format setting may
    // have changed since the file was written.
    return SafeReplace::IsTempName(fileName, kPngTemp) || SafeReplace::IsTempName(fileName, kJpegTemp);
}

void RemoveLeftovers(const QList<FolderItem>& folders)
{
    QSet<QString> seen;
    for (const FolderItem& folder : folders) {
        // Several graphs can save into one folder, so each path is handled once.
        if (folder.IsNull() || seen.contains(folder.NativePath()))
            continue;
        seen.insert(folder.NativePath());
        if (!folder.IsFolder())
            continue;
        for (const FolderItem& item : folder.Children()) {
            // The match goes by name alone, so it cannot tell a leftover from the temporary file
            // of a save still under way. A folder with such a name is kept.
            if (!IsTempName(item.Name()) || item.IsFolder())
                continue;
            // Delete gives 0 or an error number that strerror can put into words. A file that
            // cannot be removed is logged and the loop goes on to the next.
            if (const int error = item.Delete(); error != 0)
                Globals::WriteLog(QStringLiteral("unable to remove the temporary image file left by an interrupted "
                                                 "save: ") +
                                      item.NativePath() + QStringLiteral(" (") +
                                      QString::fromUtf8(std::strerror(error)) + QStringLiteral(")"),
                                  Globals::kOrdinary);
            else
                Globals::WriteLog(QStringLiteral("removed the temporary image file left by an interrupted save: ") +
                                      item.NativePath(),
                                  Globals::kOrdinary);
        }
        // Other threads get a turn after each folder that was searched.
        YieldToNextThread();
    }
}

}  // namespace GraphImageTempFiles
