#pragma once
// What the menu and auxiliary-window tests share: a clean program state,
// scripted prompts, the desktop's services recorded instead of run, a menu
// bar of the test's own, and screenshots for the samples folder.

#include "store/IndexSupport.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "ui/common/DesktopServices.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class MenuTest : public ::testing::Test {
protected:
    // Before the menu bars and windows the tests make, which hold it.
    IndexSupport catalogue;
    // The test's menu bar; the windows it opens go in TearDown.
    MenuBar1 bar;

    void SetUp() override
    {
        bar.desktop.reveal = [this](const QString& path) {
            revealed << path;
            return true;
        };
        bar.desktop.openUrl = [this](const QUrl& address) {
            opened << address.toString();
            return true;
        };
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        // The closed windows hold the test's bar and catalogue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete bar.gDatabaseListWindow.data();
    }

    // Writes a picture of `window` to the samples folder, when one is named.
    static void screenshot(QWidget* window, const QString& name)
    {
        const QString folder = testsupport::samplesFolder();
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    testsupport::LogCapture log;
    testsupport::ScriptedPrompts prompts;
    QStringList revealed;
    QStringList opened;
};
