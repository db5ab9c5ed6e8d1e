#include "ui/common/EditorSaveTimer.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/cApplication.h"

#include <QCoreApplication>

#include <exception>

namespace ui {

EditorSaveTimer::EditorSaveTimer(QObject* parent, const QString& name, int periodMs, std::function<void()> action)
    : QTimer(parent), m_action(std::move(action))
{
    setObjectName(name);
    setSingleShot(true);
    setInterval(periodMs);
    connect(this, &QTimer::timeout, this, [this] {
        if (m_action)
            m_action();
    });
}

void EditorSaveTimer::arm()
{
    start();
}

void EditorSaveTimer::flush()
{
    if (!isActive())
        return;
    stop();
    if (m_action)
        m_action();
}

void SaveEditorChange(const ProgramState& state)
{
    try {
        Globals::SavePreferences(state);
    } catch (const std::exception& error) {
        Globals::WriteLog(QStringLiteral("preferences not saved after an editor change (kept for the next save): ") +
                              QString::fromUtf8(error.what()),
                          Globals::kOrdinary);
    }
}

bool ApplicationQuitting()
{
    return cApplication::Quitting() || QCoreApplication::closingDown();
}

}  // namespace ui
