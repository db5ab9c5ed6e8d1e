// The menu model: dispatch by name to the front window, then the
// application; the enabling pass; shortcuts; text fields' own commands.

#include "ui/common/MenuModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using ui::MenuItemSpec;
using ui::TextEditCommand;

namespace {

// Drives a small two-menu model by item name and checks who answers. The fixture builds a File and
// an Edit menu before each test, and frontWindow reads the front member at the moment it is asked,
// so a test changes the front window just by assigning that pointer. Handlers and enablers note
// their runs in calls, which shows both who ran and in what order. A dispatch reports true only
// when somebody carried the command out, and the enabled states are settled by an enabling pass
// before the tests read them. The plain tests at the end need no fixture.
class MenuModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::MenuItem* file = model.addMenu({.name = "FileMenu", .title = "&File"});
        file->append({.name = "CloseMenuitem", .title = "Close", .shortcut = "Cmd+W"});
        file->append({.name = "UntitledSeparator0", .title = "-"});
        // With autoEnable off an enabler has to turn this item on, and again in each pass, as the
        // enabling test below shows.
        file->append({.name = "FileNewGauge", .title = "New Gauge", .shortcut = "Cmd+Shift+N", .autoEnable = false});
        file->append({.name = "AboutMenuitem", .title = "About Vemo..."});
        ui::MenuItem* edit = model.addMenu({.name = "EditMenu", .title = "&Edit"});
        edit->append({.name = "EditCopy", .title = "&Copy", .shortcut = "Cmd+C", .textEdit = TextEditCommand::Copy});
        edit->append({.name = "EditClear", .title = "&Delete", .textEdit = TextEditCommand::Clear});
        model.frontWindow = [this] { return front; };
    }

    ui::MenuModel model;
    QWidget* front = nullptr;
    QStringList calls;
};

}  // namespace

TEST_F(MenuModelTest, CommandsGoToTheFrontWindowThenTheApplicationWhateverTheLetterCase)
{
    QWidget graphWindow, listWindow;
    // Registered with a lower-case c while the item is named CloseMenuitem, and below
    // AboutMenuItem with a capital I, so a match that minded letter case would miss both.
    model.setWindowHandler(&graphWindow, "closeMenuitem", [&] {
        calls << "graph close";
        return true;
    });
    // A window handler that declines passes the command on.
    model.setWindowHandler(&listWindow, "AboutMenuItem", [&] {
        calls << "list about";
        return false;
    });
    model.setAppHandler("AboutMenuitem", [&] {
        calls << "app about";
        return true;
    });

    front = &graphWindow;
    EXPECT_TRUE(model.dispatch("CloseMenuitem"));
    EXPECT_TRUE(model.dispatch("aboutmenuitem"));
    front = &listWindow;
    EXPECT_FALSE(model.dispatch("CloseMenuitem")) << "the list window registers no Close";
    EXPECT_TRUE(model.dispatch("AboutMenuitem"));
    front = nullptr;
    EXPECT_TRUE(model.dispatch("AboutMenuitem"));
    // In dispatch order: the graph window closes, it has no About so the application answers, the
    // list window declines and the application follows, and with no front window the application
    // alone is asked. The refused Close leaves no entry.
    EXPECT_EQ(calls, (QStringList{"graph close", "app about", "list about", "app about", "app about"}));

    // A window that is gone takes its handlers with it.
    {
        QWidget closing;
        model.setWindowHandler(&closing, "CloseMenuitem", [&] {
            calls << "gone";
            return true;
        });
    }
    // A new window may get the address of the destroyed one, so a registration left behind under
    // the old pointer could answer for it.
    QWidget next;
    front = &next;
    calls.clear();
    EXPECT_FALSE(model.dispatch("CloseMenuitem"));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MenuModelTest, ACommandWaitingForItsWindowStaysDisabledAndIsNeverRun)
{
    bool windowExists = false;
    // The third argument says whether the command's work can run yet. It captures windowExists by
    // reference, so flipping the variable changes the answer without registering again.
    model.setAppHandler(
        "AboutMenuitem",
        [&] {
            calls << "about";
            return true;
        },
        [&] { return windowExists; });
    model.enablingPass();
    EXPECT_FALSE(model.item("AboutMenuitem").enabled());
    EXPECT_FALSE(model.dispatch("AboutMenuitem"));
    windowExists = true;
    model.enablingPass();
    EXPECT_TRUE(model.item("AboutMenuitem").enabled());
    EXPECT_TRUE(model.dispatch("AboutMenuitem"));
    model.setAppHandler("AboutMenuitem", nullptr);
    model.enablingPass();
    EXPECT_FALSE(model.item("AboutMenuitem").enabled());
    EXPECT_EQ(calls, QStringList{"about"});
}

TEST_F(MenuModelTest, EnablingPassFollowsHandlersAutoFlagsAndEnablers)
{
    QWidget window;
    // A stack object with a parent must be declared after it: the field is destroyed first and
    // leaves the window's child list, so the window does not delete it a second time.
    QLineEdit field(&window);
    model.setAppHandler("AboutMenuitem", [] { return true; });
    model.setAppEnabler([&] {
        calls << "app";
        model.item("FileNewGauge").setEnabled(true);
    });
    model.setEnabler(&window, [&] { calls << "window"; });
    model.setEnabler(&field, [&] {
        calls << "field";
        model.item("EditClear").setEnabled(false);
    });

    front = nullptr;
    model.enablingPass();
    EXPECT_TRUE(model.item("AboutMenuitem").enabled());
    EXPECT_FALSE(model.item("CloseMenuitem").enabled()) << "no window, no handler";
    EXPECT_TRUE(model.item("FileNewGauge").enabled()) << "only the application's enabler turns it on";
    EXPECT_FALSE(model.item("UntitledSeparator0").enabled());
    EXPECT_EQ(calls, QStringList{"app"});

    model.setWindowHandler(&window, "CloseMenuitem", [] { return true; });
    model.setWindowHandler(&window, "EditClear", [] { return true; });
    model.setAppEnabler(nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    field.setFocus();
    front = &window;
    calls.clear();
    model.enablingPass();
    EXPECT_TRUE(model.item("CloseMenuitem").enabled());
    EXPECT_FALSE(model.item("FileNewGauge").enabled()) << "built without auto-enable and nobody enabled it";
    // The window's enabler runs before the focused field's, so the field can switch EditClear off
    // although the window has a handler for it.
    EXPECT_EQ(calls, (QStringList{"window", "field"}));
    EXPECT_FALSE(model.item("EditClear").enabled()) << "the focused control's enabler has the last word";
}

TEST_F(MenuModelTest, AFocusedTextFieldCarriesOutTheEditingCommandsItself)
{
    QWidget window;
    auto* field = new QLineEdit("Porch lights", &window);
    model.setWindowHandler(&window, "EditCopy", [&] {
        calls << "window copy";
        return true;
    });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    front = &window;

    field->setSelection(0, 5);
    model.enablingPass();
    EXPECT_TRUE(model.item("EditClear").enabled());
    EXPECT_TRUE(model.dispatch("EditCopy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "Porch");
    EXPECT_TRUE(model.dispatch("EditClear"));
    EXPECT_EQ(field->text(), " lights");
    EXPECT_TRUE(calls.isEmpty());

    // With nothing selected the field cannot copy: the window's handler runs.
    field->deselect();
    model.enablingPass();
    EXPECT_FALSE(model.item("EditClear").enabled());
    EXPECT_TRUE(model.dispatch("EditCopy"));
    EXPECT_EQ(calls, QStringList{"window copy"});
}

TEST_F(MenuModelTest, ShortcutsReachTheFrontWindowsHandlerOnlyWhileItHasOne)
{
    QMainWindow window;
    model.installOn(&window);
    model.frontWindow = [] { return QApplication::activeWindow(); };
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(calls.isEmpty()) << "Close is disabled while no handler exists";

    model.setWindowHandler(&window, "CloseMenuitem", [&] {
        calls << "close";
        return true;
    });
    // No enabling pass is asked for between registering and pressing, so the model has to bring
    // the item's state up to date itself.
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList{"close"});
}

TEST(MenuModel, ShortcutTextsBecomeCtrlSequences)
{
    // Cmd stands for Qt's Ctrl modifier, and an empty text gives an empty sequence, the case of an
    // item without a shortcut.
    const std::vector<std::pair<QString, QKeySequence>> cases = {
        {"Cmd+N", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Cmd+Shift+N", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {"Cmd+/", QKeySequence(Qt::CTRL | Qt::Key_Slash)},
        {"Cmd+0", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"", QKeySequence()},
    };
    for (const auto& [text, keys] : cases)
        EXPECT_EQ(ui::ShortcutFromText(text), keys) << text.toStdString();
}

TEST(MenuModel, PlainTitlesShowNamesExactlyAndMovedItemsKeepTheirHandlers)
{
    ui::MenuModel model;
    ui::MenuItem* graphs = model.addMenu({.name = "GraphMenu", .title = "Graphs"});
    ui::MenuItem* entry = graphs->append({.name = "graph1", .title = ""});
    // The action's text needs escaping because Qt reads a single ampersand as a mnemonic mark and
    // a tab as the start of the shortcut column; displayTitle gives the name back unescaped.
    entry->setPlainTitle("Salt & Pepper\tshed");
    entry->setData(1234.0);
    int chosen = 0;
    entry->setHandler([&] {
        ++chosen;
        return true;
    });
    EXPECT_EQ(entry->action()->text(), "Salt && Pepper shed");
    EXPECT_EQ(entry->displayTitle(), "Salt & Pepper\tshed");

    ui::MenuItem* other = graphs->append({.name = "graph2", .title = "&Den"});
    EXPECT_EQ(other->displayTitle(), "Den");
    // takeAt hands the item over instead of destroying it, so the raw entry pointer stays valid
    // while taken owns it and after append takes it back.
    std::unique_ptr<ui::MenuItem> taken = graphs->takeAt(0);
    EXPECT_EQ(graphs->count(), 1);
    EXPECT_EQ(graphs->menu()->actions().size(), 1);
    graphs->append(std::move(taken));
    EXPECT_EQ(graphs->child(1), entry);
    EXPECT_EQ(graphs->menu()->actions().last(), entry->action());
    entry->action()->trigger();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(entry->data(), QVariant(1234.0));
    EXPECT_THROW(model.item("nothing"), std::logic_error);
}
