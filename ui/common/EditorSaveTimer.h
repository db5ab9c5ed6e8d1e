#pragma once
// When an editor's changes reach the preferences file. Every change is in
// the graph's settings document at once; what differs is when the file is
// written:
// - text fields: when the user pauses. Each keystroke arms a single-shot
//   timer (250 ms); arming again restarts it, so a burst of typing writes
//   the file once, with the last text. Writing on every keystroke would
//   rewrite the whole preferences file per letter.
// - check boxes, list edits, font and image-file choices: at once
//   (SaveEditorChange).
// - closing an editor: at once, with any armed timer's work run first, so
//   nothing typed in the last moments is lost; while the program quits the
//   shut-down saves instead.
// Both editors (graph and gauge) use these, so the rules are the same in
// each.

#include <QString>
#include <QTimer>

#include <functional>

class ProgramState;

namespace ui {

inline constexpr int kTextEditSaveDelayMs = 250;

// A window's single-shot timer that runs its action once, `periodMs` after
// it was last armed. It lives on the main thread, like its window.
class EditorSaveTimer : public QTimer {
public:
    EditorSaveTimer(QObject* parent, const QString& name, int periodMs, std::function<void()> action);

    // Arms the timer for one firing (restarting a pending one).
    void arm();
    bool armed() const { return isActive(); }
    // Runs the pending action now and disarms; nothing when not armed.
    void flush();

private:
    std::function<void()> m_action;
};

// Writes the preferences file of `state` now. A failure is logged, not
// thrown (Globals::SaveChangedPreferences): the change stays in the settings
// document and goes with the retry, the next save or the quit's.
void SaveEditorChange(const ProgramState& state);

// True while the program shuts down: an editor that closes then leaves the
// saving to the shut-down.
bool ApplicationQuitting();

}  // namespace ui
