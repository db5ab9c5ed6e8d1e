#pragma once
// What the desktop does for the program: showing a file or folder in the
// file manager, and opening a web address in the default browser. The menu
// bar holds the program's table and hands it to the windows that reveal
// files or open addresses, so tests see what would have been opened without
// starting anything.

#include <QString>
#include <QUrl>

#include <functional>

namespace ui {

struct DesktopServices {
    // Shows `path` selected in its folder: the freedesktop FileManager1
    // service on the session bus, else the holding folder opened. Nothing
    // is run through a shell, so no file name can become a command.
    std::function<bool(const QString& path)> reveal;
    // Opens a web address with the desktop's default handler.
    std::function<bool(const QUrl& address)> openUrl;

    // The desktop's own.
    static DesktopServices System();

    // The same, false when the desktop did not do it (or was given nothing
    // to do it with).
    bool RevealInFileManager(const QString& path) const { return reveal && reveal(path); }
    bool OpenWebAddress(const QString& address) const { return openUrl && openUrl(QUrl(address)); }
};

}  // namespace ui
