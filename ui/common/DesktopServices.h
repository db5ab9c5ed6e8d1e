#pragma once
// What the desktop does for the program: showing a file or folder in the
// file manager, and opening a web address in the default browser. Both go
// through one replaceable table, so tests see what would have been opened
// without starting anything.

#include <QString>
#include <QUrl>

#include <functional>

namespace ui {

struct DesktopServices {
    // Shows `path` selected in its folder: the freedesktop FileManager1
    // service on the session bus, else the holding folder opened. Nothing
    // is run through a shell.
    std::function<bool(const QString& path)> reveal;
    // Opens a web address with the desktop's default handler.
    std::function<bool(const QUrl& address)> openUrl;
};

// The services in use: the desktop's own until a test replaces them.
DesktopServices& Desktop();

// The same through Desktop(); false when the desktop did not do it.
bool RevealInFileManager(const QString& path);
bool OpenWebAddress(const QString& address);

}  // namespace ui
