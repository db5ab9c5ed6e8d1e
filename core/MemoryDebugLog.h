#pragma once
// The queue of the debug memory window: the line-graph renderer, below the
// windows, adds its memory-usage entries here, and only while a memory
// window is open; the window's timer takes them from the front on the main
// thread. Closing the window discards what still waits, and nothing is held
// back for a later window.

#include <QString>
#include <optional>

namespace MemoryDebugLog {

// Called by the memory window when it opens and when it closes.
void Open();
void Close();
bool IsOpen();

// Adds an entry at the end while a window is open; false (nothing kept)
// otherwise. Any thread.
bool Add(const QString& entry);

// The first waiting entry, taken out of the queue; none when it is empty.
std::optional<QString> TakeFirst();

}  // namespace MemoryDebugLog
