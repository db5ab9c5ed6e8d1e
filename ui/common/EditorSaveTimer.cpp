/*
 * Delays one action until its trigger has been quiet for a set time, with a way to run it early,
 * and passes an editor's save on to the preferences code.
 */
#include "ui/common/EditorSaveTimer.h"

#include "core/Preferences.h"
#include "platform/cApplication.h"

#include <QCoreApplication>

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
    // Stopping first means an arm() made inside the action stays pending instead of being
    // cancelled afterwards.
    stop();
    if (m_action)
        m_action();
}

void SaveEditorChange(const ProgramState& state)
{
    Globals::SaveChangedPreferences(state, QStringLiteral("an editor's change"),
                                    QStringLiteral("it is kept in the graph's settings"));
}

bool ApplicationQuitting()
{
    return cApplication::Quitting() || QCoreApplication::closingDown();
}

}  // namespace ui
