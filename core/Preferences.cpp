#include "core/Preferences.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"

namespace Globals {

void SavePreferences(const ProgramState& state)
{
    if (!state.PrefRoot)
        throw NilObjectException("SavePreferences: there is no preferences document");
    if (state.preferencesSavesBlocked) {
        WriteLog(QStringLiteral("preferences not saved: the unreadable preferences file could not be kept aside"),
                 kError);
        return;
    }
    state.PrefRoot->SaveToFile(state.PrefFolder);
}

void MakeColors(ProgramState& state)
{
    if (!state.PrefRoot)
        throw NilObjectException("MakeColors: there is no preferences document");
    state.gColorXML = state.PrefRoot->GetContainer(QStringLiteral("colors"), 1);
    if (state.gColorXML)
        return;

    auto colors = std::make_shared<CXML>();
    colors->Name = QStringLiteral("colors");
    state.PrefRoot->InsertContainer(colors);
    state.gColorXML = colors;
    static const CXML::Color kDefaults[] = {0x3333FF, 0xFF3333, 0x33FF33, 0xFFFF33, 0xFF33FF, 0x33FFFF};
    int key = 1;
    for (CXML::Color colour : kDefaults)
        colors->SetColorValue(QString::number(key++), colour);
    SavePreferences(state);
}

}  // namespace Globals
