#include "store/maintenance/MaintenanceLinks.h"

#include "core/Log.h"

namespace MaintenanceLinks {

namespace {
Prompts* gPrompts = nullptr;
}  // namespace

Prompts* prompts()
{
    return gPrompts;
}
void setPrompts(Prompts* p)
{
    gPrompts = p;
}

std::shared_ptr<BackgroundProgress> OpenProgressWindow(ProgressWindows* windows, const QString& title)
{
    auto progress = std::make_shared<BackgroundProgress>();
    if (windows)
        windows->open(progress);
    progress->title = title;
    return progress;
}

void Log(const QString& line)
{
    Globals::WriteLog(line, Globals::kOrdinary);
}

void ShowMessage(const QString& text)
{
    if (gPrompts)
        gPrompts->messageBox(text);
    else
        Log(text);
}

bool AskYesNo(const QString& question)
{
    if (!gPrompts) {
        Log(question + QStringLiteral(" (no one to answer: nothing was changed)"));
        return false;
    }
    return gPrompts->askYesNo(question);
}

}  // namespace MaintenanceLinks
