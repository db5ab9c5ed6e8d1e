#pragma once
// What the menu and auxiliary-window tests share: a clean program state,
// scripted prompts, the desktop's services recorded instead of run, the
// application's command links emptied, and screenshots for the samples
// folder.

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

    void SetUp() override
    {
        testsupport::resetProgramState();
        savedDesktop = ui::Desktop();
        ui::Desktop().reveal = [this](const QString& path) {
            revealed << path;
            return true;
        };
        ui::Desktop().openUrl = [this](const QUrl& address) {
            opened << address.toString();
            return true;
        };
        MenuBar1::Instance().links = {};
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        ui::Desktop() = savedDesktop;
        MenuBar1::Instance().links = {};
        delete MenuBar1::Instance().gDatabaseListWindow.data();
        testsupport::resetProgramState();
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
    ui::DesktopServices savedDesktop;
};
