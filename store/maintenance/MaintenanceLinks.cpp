#include "store/maintenance/MaintenanceLinks.h"

#include "core/Log.h"

namespace MaintenanceLinks {

namespace {
ProgressWindows* gWindows = nullptr;
Prompts* gPrompts = nullptr;
RebuildProgress* gRebuild = nullptr;
}  // namespace

ProgressWindows* progressWindows()
{
    return gWindows;
}
void setProgressWindows(ProgressWindows* windows)
{
    gWindows = windows;
}
Prompts* prompts()
{
    return gPrompts;
}
void setPrompts(Prompts* p)
{
    gPrompts = p;
}
RebuildProgress* rebuildProgress()
{
    return gRebuild;
}
void setRebuildProgress(RebuildProgress* progress)
{
    gRebuild = progress;
}

std::shared_ptr<BackgroundProgress> OpenProgressWindow(const QString& title)
{
    auto progress = std::make_shared<BackgroundProgress>();
    if (gWindows)
        gWindows->open(progress);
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
