// The about box, the start-up options dialog and the debug memory window.

#include "tests/ui/MenuTestSupport.h"

#include "core/App.h"
#include "core/MemoryDebugLog.h"
#include "core/ProgramState.h"
#include "platform/NumberFormat.h"
#include "ui/common/ControlTable.h"
#include "ui/menus/AboutBox.h"
#include "ui/menus/MenuBar1.h"
#include "ui/menus/MenusStartup.h"
#include "ui/menus/StartupOptionsWindow.h"
#include "ui/menus/VemoIcon.h"
#include "ui/menus/memoryWindow.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

// Drives three small windows (about box, start-up options dialog, debug memory window) on a menu
// bar taken from the MenuTest fixture. Where a test closes a window and expects it gone, it hands
// over the deferred deletions itself, because Qt deletes such a window only when that event is
// delivered, and a QPointer then shows that it is gone. The dialog writes its answer into the
// ProgramState it was built with, so the tests read the result there. The memory window drains
// MemoryDebugLog, a queue that takes entries only while a window is open, so its steps depend on
// their order.
class AuxWindowsTest : public MenuTest {};

// ---- about box ----

TEST_F(AuxWindowsTest, VersionTextAndCentringFollowTheirWorkedExamples)
{
    // The version runs straight into the bracket, with no blank between them.
    EXPECT_EQ(AboutBox::VersionText("1.1.0", 42), "Version: 1.1.0(build 42)");
    // An empty version keeps the blank after the colon, so the text does not collapse to
    // "Version:(build 7)".
    EXPECT_EQ(AboutBox::VersionText("", 7), "Version: (build 7)");
    // Half of what is left over on each axis: (1440 - 300) / 2 = 570 and (900 - 234) / 2 = 333.
    EXPECT_EQ(AboutBox::CentredTopLeft({1440, 900}, {300, 234}), QPoint(570, 333));
    // An odd remainder loses its half: 1141 / 2 = 570.5 gives 570 and 667 / 2 = 333.5 gives 333,
    // the same point as above.
    EXPECT_EQ(AboutBox::CentredTopLeft({1441, 901}, {300, 234}), QPoint(570, 333));
}

TEST_F(AuxWindowsTest, AboutBoxIsOneWindowClosedByAPressOrByClose)
{
    AboutBox* box = AboutBox::Shared(bar);
    EXPECT_EQ(AboutBox::Shared(bar), box) << "never a second about box";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "About: Vemo");
    EXPECT_EQ(box->centralWidget()->size(), QSize(300, 234));
    EXPECT_TRUE(ui::Control<QLabel>(box, "VersionText")->text().startsWith("Version: "));
    QApplication::setActiveWindow(box);
    screenshot(box, "about-box");

    // A link opens the address it shows and leaves the box open.
    QTest::mouseClick(ui::Control<QLabel>(box, "tremsolLinkLabel"), Qt::LeftButton);
    // Comparing the whole list shows that one press opens one address, not two.
    EXPECT_EQ(opened, QStringList{AboutBox::kTremsolAddress});
    EXPECT_TRUE(box->isVisible());

    // The Close command, with the box in front.
    bar.frontWindow = [box] { return box; };
    // A QPointer turns null when its object is destroyed, so it can be asked after the deletion,
    // when the raw pointer box can not.
    QPointer<AboutBox> gone = box;
    EXPECT_TRUE(bar.dispatch("CloseMenuitem"));
    // The previous lambda holds the raw box pointer, so it is replaced before the box is deleted
    // below.
    bar.frontWindow = [] { return QApplication::activeWindow(); };
    QApplication::processEvents();
    // processEvents leaves deferred deletions waiting when no event loop is running, so they are
    // delivered by name here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);

    // A fresh one, closed by a press on its background.
    AboutBox* second = AboutBox::Shared(bar);
    QPointer<AboutBox> alsoGone = second;
    // The point lies in the bottom left corner of the 300 x 234 content, 5 across and 230 down,
    // clear of the links.
    QTest::mouseClick(second->centralWidget(), Qt::LeftButton, {}, QPoint(5, 230));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alsoGone);
}

// The layout's 300 x 234 is the content below the window's menu bar, every
// control shows whole, and the content (not the frame around the window)
// is what is centred on the main screen.
TEST_F(AuxWindowsTest, AboutBoxContentIsTheLayoutsBelowTheBarCentredOnTheScreen)
{
    AboutBox* box = AboutBox::Shared(bar);
    // Lets pending layout and move events arrive before positions are measured.
    QApplication::processEvents();
    QWidget* content = box->centralWidget();
    ASSERT_NE(box->menuBar(), nullptr);
    EXPECT_EQ(content->size(), QSize(AboutBox::kWidth, AboutBox::kHeight));
    // The window is taller than the layout by the height of the bar, whatever that is on the
    // platform.
    EXPECT_EQ(box->size(), QSize(300, 234 + box->menuBar()->height())) << "the bar is above the content, not in it";
    EXPECT_EQ(content->mapTo(box, QPoint()), QPoint(0, box->menuBar()->height()));
    for (const char* name :
         {"Canvas1", "StaticText1", "StaticText2", "VersionText", "PellwickLinkLabel", "tremsolLinkLabel"}) {
        const QWidget* control = ui::Control<QWidget>(box, QString::fromLatin1(name));
        // The control's corner is mapped into the content's coordinates first, because geometry()
        // would be relative to its direct parent.
        EXPECT_TRUE(content->rect().contains(QRect(control->mapTo(content, QPoint()), control->size()))) << name;
    }
    // Both credit lines show whole in the label's 24 points: ink in each
    // half, none on the bottom row, where a line cut off would end.
    auto* credit = ui::Control<QLabel>(box, "StaticText2");
    // The row numbers below rest on this height: rows 0 to 23, split into 0 to 11, 12 to 22 and
    // the last row alone. They also take one image pixel per point.
    ASSERT_EQ(credit->height(), 24);
    const QImage shown = credit->grab().toImage();
    // Tells whether a pixel darker than mid grey lies in the rows from top to bottom, both
    // included. Pale smoothing around the letters stays at 128 or above and does not count.
    const auto inkIn = [&](int top, int bottom) {
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(0, 11));
    EXPECT_TRUE(inkIn(12, 22));
    EXPECT_FALSE(inkIn(23, 23)) << "the second line runs into the label's edge";

    const QScreen* main = QGuiApplication::primaryScreen();
    // CentredTopLeft gets sizes only, so its answer counts from (0, 0). It equals a global
    // position when the main screen begins at that origin.
    EXPECT_EQ(content->mapToGlobal(QPoint()), AboutBox::CentredTopLeft(main->geometry().size(), content->size()));
}

TEST_F(AuxWindowsTest, EachMenuBarKeepsItsOwnAboutBox)
{
    AboutBox* box = AboutBox::Shared(bar);
    // A second bar on the stack. Its box is deleted by hand below, while the bar still exists.
    MenuBar1 other;
    AboutBox* otherBox = AboutBox::Shared(other);
    EXPECT_NE(otherBox, box) << "the other bar's box shows the other bar";
    EXPECT_EQ(AboutBox::Shared(other), otherBox);
    EXPECT_EQ(AboutBox::Shared(bar), box);
    // Before the bar it shows.
    delete otherBox;
    // Deleting one bar's box must leave the box kept for the other bar in place.
    EXPECT_EQ(AboutBox::Shared(bar), box);
}

TEST_F(AuxWindowsTest, AMissingIconLeavesTheAreaEmptyAndIsTriedAgain)
{
    int loads = 0;
    // The lambda counts its calls through a reference to the local loads and answers with a null
    // image, which stands for a missing picture.
    bar.appIcon = [&] {
        ++loads;
        return QImage();
    };
    AboutBox* box = AboutBox::Shared(bar);
    QWidget* canvas = ui::Control<QWidget>(box, "Canvas1");
    // Each grab paints the canvas anew, and each paint without a picture has to call appIcon
    // again.
    canvas->grab();
    canvas->grab();
    // At least two and not exactly two, since showing the box may already have painted the canvas.
    EXPECT_GE(loads, 2) << "every paint asks again while there is no picture";
    box->close();

    EXPECT_EQ(ui::VemoIcon().size(), QSize(128, 128));
    // Copies of one Qt image share a cache key, while a second load would get a new one.
    EXPECT_EQ(ui::VemoIcon().cacheKey(), ui::VemoIcon().cacheKey()) << "loaded once";
}

// ---- start-up options ----

TEST_F(AuxWindowsTest, OnlyStartupWithTheseOptionsSetsTheFlag)
{
    // One way to leave the dialog, the state of the checkbox beforehand and the flag expected
    // afterwards.
    struct Case {
        const char* how;
        bool checked;
        bool expected;
    };
    // Return counts as the options button, so a ticked box sets the flag. The last three rows have
    // the box ticked and still expect false, because those ways out ignore it.
    const std::vector<Case> cases = {
        {"with options", true, true}, {"with options", false, false}, {"Return", true, true},
        {"normally", true, false},    {"Escape", true, false},        {"close box", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.checked ? " checked" : " unchecked"));
        // A fresh state for each case, so a flag set by one row can not carry over to the next.
        ProgramState state;
        StartupOptionsWindow window(state);
        window.show();
        QApplication::setActiveWindow(&window);
        ui::Control<QCheckBox>(&window, "DisableGraphSavesCheckbox")->setChecked(c.checked);
        // The text picks the action. "close box" has no branch of its own and reaches the final
        // else, as a misspelt entry would.
        const QString how = c.how;
        if (how == "with options")
            ui::Control<QPushButton>(&window, "StartupWithOptionsButton")->click();
        else if (how == "normally")
            ui::Control<QPushButton>(&window, "StartupNormallyButton")->click();
        else if (how == "Return")
            QTest::keyClick(&window, Qt::Key_Return);
        else if (how == "Escape")
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            window.close();
        EXPECT_EQ(state.soDisableGraphSaves, c.expected);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(AuxWindowsTest, StartupOptionsDialogLayoutAndModalShow)
{
    ProgramState state;
    StartupOptionsWindow window(state);
    EXPECT_EQ(window.windowTitle(), "Startup Options");
    EXPECT_EQ(window.size(), QSize(600, 188));
    EXPECT_EQ(ui::Control<QLabel>(&window, "Label1")->text(), StartupOptionsWindow::kExplanation);
    window.show();
    screenshot(&window, "startup-options");
    window.resize(700, 220);
    // The new size may arrive from the platform later, so the next line waits up to a second for
    // it. Its result is dropped, as the position check below decides.
    QApplication::processEvents();
    (void)QTest::qWaitFor([&] { return window.size() == QSize(700, 220); }, 1000);
    // At 700 x 220 the button's corner is 700 - 446 = 254 from the right and 220 - 180 = 40 from
    // the bottom. In the 600 x 188 layout the same distances give (346, 148).
    EXPECT_EQ(ui::Control<QPushButton>(&window, "StartupWithOptionsButton")->geometry().topLeft(), QPoint(446, 180))
        << "kept at the right and bottom edges";
    window.close();

    // The start-up's modal show returns once the dialog closes.
    ProgramState startupState;
    // The answer is bound to the test: should the dialog never wait, it
    // dies with the test instead of answering a later one.
    QObject answers;
    // Queued before the modal call below, which blocks: the zero timer fires in the dialog's own
    // event loop and presses the button from there.
    QTimer::singleShot(0, &answers, [] {
        auto* dialog = dynamic_cast<StartupOptionsWindow*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, not the test around it.
        ASSERT_NE(dialog, nullptr);
        ui::Control<QCheckBox>(dialog, "DisableGraphSavesCheckbox")->setChecked(true);
        ui::Control<QPushButton>(dialog, "StartupWithOptionsButton")->click();
    });
    AppWindowsPart part(startupState, bar, prompts);
    part.showStartupOptions();
    EXPECT_TRUE(startupState.soDisableGraphSaves);
}

TEST_F(AuxWindowsTest, WindowsPartShowsTheDebugMenuAndMessages)
{
    ProgramState state;
    AppWindowsPart part(state, bar, prompts);
    // Hidden first, so that seeing it afterwards can only be the work of showDebugMenu.
    bar.DebugMenuItem().setVisible(false);
    part.showDebugMenu();
    EXPECT_TRUE(bar.DebugMenuItem().visible());
    bar.DebugMenuItem().setVisible(false);
    part.tellInMessageBox("the database folder is missing");
    // Asserted rather than expected, because the next lines index the first entry.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, testsupport::ScriptedPrompts::Kind::Tell);
    EXPECT_EQ(prompts.asked[0].text, "the database folder is missing");
}

// ---- debug memory window ----

TEST_F(AuxWindowsTest, ObjectReportCountsByClassInTextOrder)
{
    // Twelve, two and one names make the 15 of the report's first line.
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << "cDatabase";
    names << "QTimer"
          << "QTimer"
          << "odd:name:here";
    // Names are grouped by the text before their first colon, so "odd:name:here" counts as "odd".
    // Counts are padded to six digits, which makes text order equal to number order up to 999999.
    const QString report = memoryWindow::ObjectReport(names, 1234567);
    EXPECT_EQ(report, QString("Object Count: 15\r\n"
                              "Memory Used: %1\r\n\r\n"
                              "000001   odd\r\n"
                              "000002   QTimer\r\n"
                              "000012   cDatabase\r\n")
                          .arg(Format(1234567, "#,")));

    // Sorted as text, a seven-digit count keeps its digits and lands by its
    // leading digit: before 200000.
    QStringList many(1000000, "cGraph");
    many += QStringList(200000, "QTimer");
    const QString big = memoryWindow::ObjectReport(many, 0);
    // "1000000" sorts before "200000" because '1' comes before '2', although the number is larger.
    // On failure only the last 60 characters are printed.
    EXPECT_TRUE(big.endsWith("1000000   cGraph\r\n200000   QTimer\r\n")) << big.right(60).toStdString();
}

TEST_F(AuxWindowsTest, MemoryWindowAppendsReportsAndDrainsTheRenderersEntries)
{
    EXPECT_FALSE(MemoryDebugLog::Add("before any window")) << "nothing is kept without a window";
    // Made with new because the window is deleted after it closes, as the end of this test checks.
    // An object on the stack would then be destroyed twice.
    auto* window = new memoryWindow(catalogue, nullptr, &bar);
    QPointer<memoryWindow> watch(window);
    auto* text = ui::Control<QPlainTextEdit>(window, "TextArea1");
    EXPECT_EQ(window->windowTitle(), "Untitled");
    EXPECT_TRUE(text->toPlainText().isEmpty());
    // The layout's 552 x 626 is the content, below the menu bar: the text
    // area and the buttons keep their places in it.
    QApplication::processEvents();
    EXPECT_EQ(window->centralWidget()->size(), QSize(552, 626));
    EXPECT_EQ(text->geometry(), QRect(0, 0, 552, 575));
    EXPECT_EQ(ui::Control<QPushButton>(window, "QuenstarBufferButton")->geometry(), QRect(155, 587, 123, 20));

    window->CountObjectsButton_Action();
    const QString once = text->toPlainText();
    EXPECT_TRUE(once.startsWith("Object Count: "));
    // The report ends its lines with \r\n, but the text area gives its text back with plain \n,
    // hence the shorter ending here.
    EXPECT_TRUE(once.contains("   QPlainTextEdit\n")) << "its own text area is among the live objects";
    window->CountObjectsButton_Action();
    EXPECT_EQ(text->toPlainText().count("Object Count: "), 2) << "the second report follows the first";

    // The mark at the end shows where appended text starts, and that the drain puts no line break
    // of its own in front.
    text->setPlainText("kept|");
    window->Timer1_Action();
    EXPECT_EQ(text->toPlainText(), "kept|") << "an empty queue changes nothing";
    ASSERT_TRUE(MemoryDebugLog::Add("graph A 12 MB\n"));
    ASSERT_TRUE(MemoryDebugLog::Add("graph B 3 MB\n"));
    // One tick takes everything that waits, oldest entry first. The entries bring their own line
    // ends.
    window->Timer1_Action();
    EXPECT_EQ(text->toPlainText(), "kept|graph A 12 MB\ngraph B 3 MB\n");

    // The host report: a stopped link adds nothing and says so.
    window->QuenstarBufferButton_Action();
    EXPECT_EQ(text->toPlainText(), "kept|graph A 12 MB\ngraph B 3 MB\n");
    EXPECT_TRUE(log.containsPart("no host connection"));
    // The line breaks at both ends set the report apart from whatever text stands around it.
    EXPECT_EQ(memoryWindow::BufferReport(1234567, 42),
              "\nQuenstar total transferred: " + Format(1234567, "#,###,###,###,###,###,###,###") +
                  " Current Buffer Size: 42\n");

    QApplication::processEvents();
    screenshot(window, "debug-memory-window");

    // Closing discards what still waits.
    ASSERT_TRUE(MemoryDebugLog::Add("lost"));
    // No tick runs between the Add above and this close, so the entry is still queued when the
    // window goes.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch) << "a closed window is deleted";
    EXPECT_FALSE(MemoryDebugLog::IsOpen());
    // The queue is empty although "lost" was never taken out by a tick.
    EXPECT_FALSE(MemoryDebugLog::TakeFirst().has_value());
}
