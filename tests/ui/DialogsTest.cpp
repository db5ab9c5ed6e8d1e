// The yes/no and name sheets as the user answers them: buttons, Return and
// Escape, a fresh dialog per question, plain-text prompts, names taken as
// typed.

#include "ui/dialogs/AreYouSureDialog.h"
#include "ui/dialogs/EnterNameWindow.h"
#include "ui/dialogs/SheetPrompts.h"

#include "tests/support/TestSupport.h"
#include "tests/ui/PromptLines.h"
#include "tests/ui/QuestionAnswers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using questionanswers::onNextSheet;

// Hands the next message box shown to `act`, once, while `poll` runs.
void onNextMessageBox(QTimer& poll, const std::function<void(QMessageBox&)>& act)
{
    QObject::connect(&poll, &QTimer::timeout, [&poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                poll.stop();
                act(*box);
                return;
            }
    });
    poll.start(1);
}

struct YesNoCase {
    const char* how;
    std::function<void(AreYouSureDialog&)> answer;
    bool reply;
};

TEST(YesNoSheet, EachWayOfAnsweringGivesItsReply)
{
    QWidget parent;
    parent.setObjectName(QStringLiteral("asker"));
    parent.show();
    const YesNoCase cases[] = {
        {"OK clicked", [](AreYouSureDialog& d) { d.OKButton()->click(); }, true},
        {"Cancel clicked", [](AreYouSureDialog& d) { d.CancelButton()->click(); }, false},
        {"Return", [](AreYouSureDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
        {"Escape", [](AreYouSureDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"closed by other means", [](AreYouSureDialog& d) { d.close(); }, false},
    };
    SheetPrompts prompts;
    for (const YesNoCase& c : cases) {
        SCOPED_TRACE(c.how);
        // The answer before is OK: nothing may carry over.
        auto ok = onNextSheet<AreYouSureDialog>([](AreYouSureDialog& d) { d.OKButton()->click(); });
        ASSERT_TRUE(prompts.askYesNo(&parent, QStringLiteral("first")));
        auto seen = onNextSheet<AreYouSureDialog>(c.answer);
        EXPECT_EQ(prompts.askYesNo(&parent, QStringLiteral("<b>Lamp</b> & \"Fan\"?")), c.reply);
        EXPECT_EQ(seen->prompt, QStringLiteral("<b>Lamp</b> & \"Fan\"?"));
        EXPECT_TRUE(seen->windowModal);
    }
    // Without a parent it answers all the same.
    const auto plain = onNextSheet<AreYouSureDialog>([](AreYouSureDialog& d) { d.OKButton()->click(); });
    EXPECT_TRUE(prompts.askYesNo(nullptr, QString()));
    // Every sheet is gone after its question.
    EXPECT_TRUE(parent.findChildren<AreYouSureDialog*>().isEmpty());
}

// The window manager gives the question a title bar of its own: it reads
// the asking window's title (also when a control of it asks), or the
// program's name with no asking window or one without a title. So do Qt's
// message boxes, which have no title of their own either.
TEST(YesNoSheet, TheQuestionIsTitledByTheWindowThatAsks)
{
    QWidget titled;
    titled.setWindowTitle(QStringLiteral("Vemo: Porch"));
    auto* control = new QPushButton(&titled);
    titled.show();
    QWidget untitled;
    untitled.show();
    const struct {
        const char* how;
        QWidget* asking;
        QString title;
    } cases[] = {
        {"the window asks", &titled, QStringLiteral("Vemo: Porch")},
        {"a control of it asks", control, QStringLiteral("Vemo: Porch")},
        {"a window without a title asks", &untitled, QStringLiteral("Vemo")},
        {"nobody asks", nullptr, QStringLiteral("Vemo")},
    };
    SheetPrompts prompts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto seen = onNextSheet<AreYouSureDialog>([](AreYouSureDialog& d) { d.OKButton()->click(); });
        ASSERT_TRUE(prompts.askYesNo(c.asking, QStringLiteral("Are you sure?")));
        EXPECT_EQ(seen->title.toStdString(), c.title.toStdString());

        QString messageTitle;
        QTimer poll;
        onNextMessageBox(poll, [&](QMessageBox& box) {
            messageTitle = box.windowTitle();
            box.button(QMessageBox::Ok)->click();
        });
        prompts.showMessage(c.asking, QStringLiteral("The port is not a number."));
        EXPECT_EQ(messageTitle.toStdString(), c.title.toStdString());
    }
}

// A message told does not wait: the box is on screen when the call returns,
// no loop ran inside it (a call posted before it is still waiting), it goes
// when closed, and a box nobody closed goes with the prompts, before the
// application object.
// A window manager's title bar holds, beside the title, the frame's icon
// and three buttons, often in a bold font: a short message under a longer
// title ("Database appears OK" under the unit window's) must leave the
// title room enough not to be cut ("Dat... etail"), whichever way the box
// is shown.
TEST(MessageTold, AShortMessageLeavesItsTitleRoomInTheFrame)
{
    QWidget asking;
    asking.setWindowTitle(QStringLiteral("Database Unit Detail"));
    asking.show();
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(asking.windowTitle()) + 120;
    SheetPrompts prompts;
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"shown", [&] { prompts.showMessage(&asking, QStringLiteral("Database appears OK")); }},
        {"told", [&] { prompts.tell(&asking, QStringLiteral("Database appears OK")); }},
    };
    for (const auto& [how, show] : ways) {
        SCOPED_TRACE(how);
        int width = 0;
        QTimer poll;
        onNextMessageBox(poll, [&, how = how](QMessageBox& box) {
            width = box.width();
            if (!testsupport::samplesFolder().isEmpty())
                box.grab().save(QDir(testsupport::samplesFolder())
                                    .filePath(QStringLiteral("message_%1.png").arg(QLatin1String(how))));
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        });
        show();
        EXPECT_TRUE(testsupport::waitUntil([&] { return width > 0 && !poll.isActive(); }, 5000));
        EXPECT_GE(width, needed);
    }
}

TEST(MessageTold, ShowsWithoutWaitingAndGoesWhenClosedOrWithThePrompts)
{
    const auto toldBoxes = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes.push_back(box);
        return boxes;
    };
    auto prompts = std::make_unique<SheetPrompts>();
    bool posted = false;
    QMetaObject::invokeMethod(
        qApp, [&] { posted = true; }, Qt::QueuedConnection);
    prompts->tell(nullptr, QStringLiteral("The preferences could not be saved."));
    EXPECT_FALSE(posted);
    std::vector<QMessageBox*> boxes = toldBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("The preferences could not be saved."));
    EXPECT_EQ(boxes[0]->windowTitle(), QStringLiteral("Vemo"));
    const QPointer<QMessageBox> first = boxes[0];
    first->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(posted);

    prompts->tell(nullptr, QStringLiteral("Vemo could not finish starting."));
    boxes = toldBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const QPointer<QMessageBox> second = boxes[0];
    prompts.reset();
    EXPECT_TRUE(second.isNull());
}

// The prompt is in the system font at its own size (13 pixels, one a
// point, as the buttons). A prompt a little too long for the label's two
// lines takes the room above the buttons; the sheet keeps its size.
TEST(YesNoSheet, LayoutAndALongPromptThatFitsWithoutGrowing)
{
    AreYouSureDialog d;
    EXPECT_EQ(d.size(), QSize(392, 143));
    EXPECT_EQ(d.PromptText()->text(), QStringLiteral("Are You Sure?"));
    EXPECT_EQ(d.PromptText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.OKButton()->mapTo(&d, QPoint(0, 0)), QPoint(279, 91));
    EXPECT_TRUE(d.OKButton()->isDefault());
    EXPECT_EQ(d.OKButton()->font().pixelSize(), 13);
    EXPECT_EQ(d.PromptText()->font().pixelSize(), 13);
    d.show();
    EXPECT_EQ(d.PromptText()->mapTo(&d, QPoint(0, 0)), QPoint(40, 29));
    EXPECT_EQ(d.PromptText()->size(), QSize(323, 42)) << "a short prompt keeps the layout's label";
    d.hide();

    QLabel* prompt = d.PromptText();
    prompt->setText(QStringLiteral("Are you sure you want to permanently delete all the stored data for "
                                   "database entry \"Kitchen ceiling light over the island\"?"));
    ASSERT_GT(prompt->heightForWidth(323), 42) << "the case: more than two lines";
    d.show();
    EXPECT_EQ(prompt->width(), 323);
    EXPECT_GE(prompt->height(), prompt->heightForWidth(323)) << "every line shows";
    EXPECT_LT(prompt->mapTo(&d, QPoint(0, prompt->height())).y(), d.OKButton()->mapTo(&d, QPoint()).y());
    EXPECT_EQ(d.size(), QSize(392, 143));
    // As the first paint comes: after the scroll area's pending layout.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(d.findChild<QScrollArea*>()->verticalScrollBar()->isVisible()) << "a prompt that fits shows a scroll bar";
    if (!testsupport::samplesFolder().isEmpty())
        d.grab().save(QDir(testsupport::samplesFolder()).filePath(QStringLiteral("yes_no_sheet.png")));
}

// Every line of every question shows above the buttons before the user
// answers it: the program's questions as they are asked, with names as
// long as a unit's name may be (with spaces and without), and a prompt
// longer than the screen, which scrolls in a sheet that fits the screen.
TEST(YesNoSheet, EveryLineOfEveryQuestionShowsAboveTheButtons)
{
    const QString longName = QStringLiteral("Kitchen ceiling light over the island ").repeated(7).left(255);
    const QString longWord = QString(255, QLatin1Char('W'));
    const QString range = QStringLiteral(
        "The maximum field is empty and the minimum field holds \"abc\", which is not a number; both count as 0. "
        "Remove every record of \"Porch Light\" whose value is not between 0 and 0?");
    const struct {
        const char* what;
        QString prompt;
        bool grows;  // taller than the layout's sheet
        bool scrolls;
    } cases[] = {
        {"no prompt", QString(), false, false},
        {"one line", QStringLiteral("Are you sure you want to permanently delete this graph?"), false, false},
        {"two lines",
         QStringLiteral("are you sure you want to delete the selected datapoints? This action cannot be undone."),
         false, false},
        {"the range filter's four lines", range, true, false},
        {"a unit's longest name",
         QStringLiteral("Are you sure you want to permanently delete all the stored data for database entry \"") +
             longName + QStringLiteral("\"?"),
         true, false},
        {"a name without a space",
         QStringLiteral("Are you sure you want to permanently delete all the stored data for database entry \"") +
             longWord + QStringLiteral("\"?"),
         true, false},
        {"a name with line breaks",
         QStringLiteral("this will delete every record of \"Hall\nLamp\n\n\". Are you sure?"), true, false},
        {"longer than the screen", (range + QLatin1Char(' ')).repeated(40), true, true},
    };
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    SheetPrompts prompts;
    int sample = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList unseen;
        int lines = 0;
        QSize size;
        bool scrolls = false;
        auto seen = onNextSheet<AreYouSureDialog>([&](AreYouSureDialog& sheet) {
            unseen = promptlines::unseenParts(sheet, &lines);
            size = sheet.size();
            auto* view = sheet.findChild<QScrollArea*>();
            scrolls = view && view->verticalScrollBar()->isVisible();
            if (!testsupport::samplesFolder().isEmpty())
                sheet.grab().save(
                    QDir(testsupport::samplesFolder()).filePath(QStringLiteral("yes_no_%1.png").arg(++sample)));
            QTest::keyClick(&sheet, Qt::Key_Escape);
        });
        EXPECT_FALSE(prompts.askYesNo(&parent, c.prompt));
        ASSERT_TRUE(seen->shown);
        EXPECT_EQ(seen->prompt, c.prompt);
        EXPECT_TRUE(unseen.isEmpty()) << lines << " lines, " << unseen.size()
                                      << " faults: " << unseen.mid(0, 5).join(u'\n').toStdString();
        EXPECT_EQ(size.width(), AreYouSureDialog::kWidth);
        EXPECT_EQ(size.height() > AreYouSureDialog::kHeight, c.grows) << size.height();
        EXPECT_EQ(scrolls, c.scrolls);
    }
}

TEST(NameSheet, NamesAreTakenAsTypedAndCancelGivesNone)
{
    QWidget parent;
    parent.show();
    SheetPrompts prompts;

    auto seen = onNextSheet<EnterNameWindow>([](EnterNameWindow& d) {
        QTest::keyClicks(d.EditField1(), QStringLiteral("  Porch  "));
        QTest::keyClick(d.EditField1(), Qt::Key_Return);
    });
    EXPECT_EQ(prompts.askName(&parent, std::nullopt), std::optional<QString>(QStringLiteral("  Porch  ")));
    EXPECT_EQ(seen->field, QString());

    // Renaming: the current name, focused; OK with it unchanged or emptied.
    seen = onNextSheet<EnterNameWindow>([](EnterNameWindow& d) { d.OKButton()->click(); });
    EXPECT_EQ(prompts.askName(&parent, QStringLiteral("Porch")), std::optional<QString>(QStringLiteral("Porch")));
    EXPECT_EQ(seen->field, QStringLiteral("Porch"));
    EXPECT_TRUE(seen->fieldFocused);
    seen = onNextSheet<EnterNameWindow>([](EnterNameWindow& d) {
        d.EditField1()->clear();
        d.OKButton()->click();
    });
    EXPECT_EQ(prompts.askName(&parent, QStringLiteral("Porch")), std::optional<QString>(QString()));

    // Escape in the field, and Cancel, give no name.
    seen = onNextSheet<EnterNameWindow>([](EnterNameWindow& d) {
        QTest::keyClicks(d.EditField1(), QStringLiteral("x"));
        QTest::keyClick(d.EditField1(), Qt::Key_Escape);
    });
    EXPECT_EQ(prompts.askName(&parent, std::nullopt), std::nullopt);
    seen = onNextSheet<EnterNameWindow>([](EnterNameWindow& d) { d.CancelButton()->click(); });
    EXPECT_EQ(prompts.askName(&parent, QStringLiteral("Porch")), std::nullopt);
    EXPECT_TRUE(parent.findChildren<EnterNameWindow*>().isEmpty());
}

TEST(NameSheet, Layout)
{
    EnterNameWindow d;
    EXPECT_EQ(d.size(), QSize(429, 152));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Give this display a name:"));
    EXPECT_EQ(d.PromptGroupbox()->title(), QStringLiteral("Give this display a name:"));
    EXPECT_EQ(d.EditField1()->mapTo(&d, QPoint(0, 0)), QPoint(107, 56));
    EXPECT_EQ(d.EditField1()->size(), QSize(282, 22));
    // Tab from the field reaches OK, then Cancel.
    auto nextFocusable = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        return w;
    };
    EXPECT_EQ(nextFocusable(d.EditField1()), d.OKButton());
    EXPECT_EQ(nextFocusable(d.OKButton()), d.CancelButton());
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    if (!testsupport::samplesFolder().isEmpty()) {
        d.EditField1()->setText(QStringLiteral("Living room temperatures"));
        d.grab().save(QDir(testsupport::samplesFolder()).filePath(QStringLiteral("name_sheet.png")));
    }
}

}  // namespace
