#include "ui/graphwindow/GraphCommands.h"

#include "core/Log.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "platform/FolderItem.h"
#include "platform/ImageEncoding.h"
#include "platform/SafeReplace.h"
#include "ui/common/Prompts.h"
#include "ui/menus/GlobalsWindows.h"

#include <QPointer>
#include <QWidget>

using namespace GraphSettingsKeys;

namespace GraphCommands {

namespace {

// The saved picture's temporary files beside the chosen file.
const SafeReplace::TempNamePattern kPictureTempName{QStringLiteral(".picture-"), QStringLiteral("0"),
                                                    QStringLiteral(".tmp")};

}  // namespace

bool SaveLastPictureAs(Prompts& prompts, QWidget* parent, cGraph& graph)
{
    if (graph.LastImage.isNull())
        return false;
    const QString format = graph.MyXML->GetStringValue(kImageFormat, kDefaultImageFormat).toLower();
    if (format != QLatin1String("png") && format != QLatin1String("jpeg"))
        return true;
    const QString name = graph.Name;
    const std::shared_ptr<cGraph> keep = graph.shared_from_this();
    const std::optional<QString> path =
        prompts.askSaveFile(parent, QStringLiteral("image/") + format, format, name + QLatin1Char('.') + format);
    if (!path)
        return true;
    // The dialog ran a loop of its own: take the picture the graph has now.
    const QImage picture = keep->LastImage;
    const QByteArray bytes =
        format == QLatin1String("png") ? ImageEncoding::EncodePNG(picture) : ImageEncoding::EncodeJPEG(picture, -1);
    const auto failed = [&](const QString& why) {
        Globals::WriteLog(QStringLiteral("could not save the picture of ") + name + QStringLiteral(" to ") + *path +
                              QStringLiteral(": ") + why,
                          Globals::kError);
    };
    if (bytes.isEmpty()) {
        failed(QStringLiteral("encoding failed"));
        return true;
    }
    // A file chosen over an existing one keeps it whole until the new
    // picture is on disk.
    const SafeReplace::Result saved = SafeReplace::ReplaceFile(keep->graphs().files(), FolderItem(*path),
                                                               SafeReplace::TempName(kPictureTempName), bytes);
    if (!saved.ok())
        failed(saved.Describe());
    return true;
}

void RenameGraph(Prompts& prompts, QWidget* parent, cGraph& graph, MenuBar1& bar)
{
    const std::shared_ptr<cGraph> keep = graph.shared_from_this();
    QPointer<QWidget> asking(parent);
    const std::optional<QString> name = prompts.askName(parent, keep->Name);
    if (!name)
        return;
    // The window or the graph may have gone while the dialog was open.
    if ((parent && !asking) || keep->isDeleted())
        return;
    keep->SetName(*name);
    Globals::SortGraphMenu(bar);
}

}  // namespace GraphCommands
