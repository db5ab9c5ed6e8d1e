#pragma once
// The user's private runtime folder, where the program's local sockets live:
// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may
// enter, else /tmp/vemo-<uid>, created with mode 0700 (and used only when it
// is a real folder of this user).

#include <QString>

// The folder, created when missing; empty, with the reason in *why, when
// no safe folder can be had.
QString RuntimeFolder(QString* why = nullptr);
