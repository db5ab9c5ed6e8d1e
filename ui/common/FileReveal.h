#pragma once
// Showing a file in the desktop's file manager ("Reveal ... In Finder").
// The freedesktop FileManager1 service on the session bus selects the file
// in a file-manager window; without that service the containing folder is
// opened. Nothing is run through a shell, so no file name can become a
// command.

#include <QString>

#include <functional>

namespace FileReveal {

// Asks the desktop to show the file; the answer is not awaited and a
// failure shows nothing.
void Reveal(const QString& path);

// Replaces what Reveal does (tests); an empty function restores the
// desktop's service.
void setRevealer(std::function<void(const QString& path)> revealer);

}  // namespace FileReveal
