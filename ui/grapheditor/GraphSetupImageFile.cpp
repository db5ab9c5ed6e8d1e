// The image file group of the Layout page: keeping a picture file of the
// graph up to date, its file, its format and the date in its name.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "graphs/GraphSettingsKeys.h"
#include "graphs/cGraph.h"
#include "platform/Services.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

using namespace GraphSettingsKeys;

namespace {

const QString kJpeg = QStringLiteral("jpeg");
const QString kPng = QStringLiteral("png");

}  // namespace

QString GraphSetupWindow::ImagePathLabel(const FolderItem& file)
{
    return file.Parent().Name() + QLatin1Char(':') + file.Name();
}

void GraphSetupWindow::SaveAsPopup_Change()
{
    if (SettingUP())
        return;
    cGraph& graph = EditedGraph();
    const QString format = SaveAsPopup()->currentText().compare(kJpeg, Qt::CaseInsensitive) == 0 ? kJpeg : kPng;
    graph.SetImageSaveType(format);
    // The kept file keeps the name the user chose: a web page or a script
    // reads it under that name, and a renamed file would leave the old one
    // behind, no longer updated. The new format goes into the same file
    // from its next write.
    ui::SaveEditorChange(mState);
}

void GraphSetupWindow::SelectFileButton_Action()
{
    cGraph& graph = EditedGraph();
    const std::shared_ptr<cGraph> keep = graph.shared_from_this();
    const QString format = SaveAsPopup()->currentText();
    std::optional<QString> chosen;
    if (format == kPng || format == kJpeg) {
        QPointer<GraphSetupWindow> self(this);
        chosen = mServices.prompts.askSaveFile(this, QStringLiteral("image/") + format, format,
                                               keep->Name + QLatin1Char('.') + format);
        // The dialog ran a loop of its own.
        if (!self || keep->isDeleted())
            return;
    }
    if (chosen) {
        const FolderItem file(*chosen);
        keep->SetImageFile(file);
        ImagePathText()->setText(ImagePathLabel(file));
    }
    ui::SaveEditorChange(mState);
    keep->SaveImageNow(true);
}

void GraphSetupWindow::SaveFileCheckbox_Action()
{
    const bool on = SaveFileCheckbox()->isChecked();
    if (!SettingUP()) {
        cGraph& graph = EditedGraph();
        graph.SetKeepUpdated(on);
        if (on)
            graph.SaveImageNow(true);
    }
    SelectFileButton()->setEnabled(on);
}

void GraphSetupWindow::AppendDateCheckbox_Action()
{
    if (SettingUP())
        return;
    cGraph& graph = EditedGraph();
    graph.SetAppendDate(AppendDateCheckbox()->isChecked());
    graph.SaveImageNow(true);
    ui::SaveEditorChange(mState);
}
