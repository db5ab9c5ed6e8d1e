// The graph window over a known picture and point data: its size from the
// picture, the mouse-over readout where the mouse puts it (probed pixels),
// the paint's error report, every command, the Graphs menu entry, closing
// (also while the graph redraws and when the graph is deleted), and
// screenshots with the readout showing at scale factors 1 and 2.

#include "ui/graphwindow/GraphWindow.h"

#include "app/CompositionRoot.h"
#include "platform/QuitSignals.h"
#include "ui/menus/AppMenuCommands.h"

#include "graphs/series/cLayerPointData.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MouseMoves.h"
#include "tests/support/QuitPath.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/ReadoutPointData.h"
#include "ui/common/Graphics.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/graphwindow/MouseOverReadout.h"
#include "ui/graphwindow/ReadoutLayout.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/graphwindow/cGraphMenuitem.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace graphtest;
using testsupport::moveMouse;

// Plot area and columns of the worked examples: 50..651 by 20..220.
constexpr qint64 kLeft = 50, kRight = 651, kTop = 20, kBottom = 220;
const QColor kRed(200, 30, 30);
const QColor kGreen(30, 160, 60);
const QColor kPaper(255, 255, 255);

// A white picture of `w` x `h` points at `scale`.
QImage paper(int w = 700, int h = 260, double scale = 1.0)
{
    QImage picture(int(w * scale), int(h * scale), QImage::Format_RGB32);
    picture.fill(kPaper);
    picture.setDevicePixelRatio(scale);
    return picture;
}

// Point data with columns at x 100, 351 and 500; column 351 holds a red
// point at y 120 (21.456) and a green one at y 60 (-1.234), sorted top first.
LayerPointDataRef knownPointData()
{
    return readouttest::pointDataOf(
        {{100, {150}, {3}, {0}}, {351, {60, 120}, {-1.234, 21.456}, {1, 0}}, {500, {200}, {7}, {0}}}, kLeft, kRight,
        kTop, kBottom, {kRed, kGreen});
}

void leaveCanvas(QWidget* canvas)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
}

// What the canvas paints now, at `scale` device pixels per point.
QImage paintOf(GraphWindow& window, double scale = 1.0)
{
    const QSize size = window.contentSize();
    QImage shot(int(size.width() * scale), int(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(scale);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    window.graphCanvas_Paint(painter);
    painter.end();
    return shot;
}

double measureWidth(const QString& text)
{
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    ui::Graphics g(painter, QSizeF(1, 1));
    g.TextSize = 9;
    return g.StringWidth(text);
}

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class GraphWindowTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        graphModel.views = &windowViews;
    }

    void TearDown() override
    {
        // Deleting a window deletes its menus, which are top-level widgets
        // too: pick the windows first.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<GraphWindow*>(w))
                windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        graphs.clear();
        GraphTest::TearDown();
    }

    // A registered graph with a picture and the known point data, shown.
    GraphWindow* shownGraph(const QString& name = QStringLiteral("Kitchen"), double scale = 1.0)
    {
        prepareRegistry();
        GraphRef graph = addGraph(name, 1000 + double(graphs.size()));
        graphs.push_back(graph);
        graph->LastImage = paper(700, 260, scale);
        graph->layerPointData = knownPointData();
        graph->ShowWindow();
        auto* window = dynamic_cast<GraphWindow*>(graph->MyWindow);
        EXPECT_NE(window, nullptr);
        return window;
    }

    std::vector<GraphRef> graphs;
    // The test's menu bar, which the windows and the graphs' menu entries
    // show; the graph model goes in TearDown, before it.
    MenuBar1 bar;
    // The graph windows' factory, without editors.
    ScriptedPrompts prompts;
    GraphWindowStartup::Views windowViews{bar, prompts};
};

TEST_F(GraphWindowTest, NewWindowIsBlankAndUntitled)
{
    GraphWindow window(bar, prompts);
    EXPECT_EQ(window.contentSize(), QSize(443, 307));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled"));
    EXPECT_TRUE(window.currentImage().isNull());
    EXPECT_EQ(window.MyGraph(), nullptr);
    EXPECT_FALSE(window.SettingUP());
    EXPECT_EQ(window.graphCanvas(), window.graphCanvas());
    EXPECT_EQ(window.centralWidget(), window.graphCanvas()) << "the canvas fills the window's content";
    // Nothing at all is painted without a picture, and nothing is logged.
    moveMouse(window.graphCanvas(), QPoint(100, 100));
    const QImage shot = paintOf(window);
    EXPECT_EQ(shot.pixelColor(10, 10).alpha(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(GraphWindowTest, WindowTakesThePictureSizeAtThePicturesOwnScale)
{
    GraphWindow window(bar, prompts);
    const struct {
        int w, h;
        double scale;
        QSize expected;
    } cases[] = {{1540, 470, 2, {770, 235}}, {1541, 471, 2, {770, 235}}, {640, 300, 1, {640, 300}}};
    for (const auto& c : cases) {
        QImage picture(c.w, c.h, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setDevicePixelRatio(c.scale);
        window.SetImage(picture);
        EXPECT_EQ(window.contentSize(), c.expected) << c.w << "x" << c.h << "@" << c.scale;
        EXPECT_EQ(window.currentImage().size(), picture.size());
    }
    window.hide();
    window.SetImage(QImage());
    EXPECT_FALSE(window.isVisible()) << "a missing picture changes nothing";
    window.SetImage(paper());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(GraphWindowTest, ReadoutFollowsTheMouseOverThePlotArea)
{
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kitchen - Vemo"));
    GraphCanvas* canvas = window->graphCanvas();

    // Mouse nearer to 351 than to 500: the column at 351.
    moveMouse(canvas, QPoint(360, 100));
    QImage shot = paintOf(*window);
    // The dashed blue cursor line: 4 drawn, 4 left out, from the top.
    for (int y = kTop; y < kTop + 16; ++y) {
        const bool dash = ((y - kTop) / 4) % 2 == 0;
        EXPECT_EQ(near(shot.pixelColor(351, y), QColor(0, 0, 255)), dash) << "y " << y;
    }
    EXPECT_FALSE(near(shot.pixelColor(100, 30), QColor(0, 0, 255)));
    // Markers on both points, in their series' colours.
    EXPECT_TRUE(near(shot.pixelColor(351, 120), kRed)) << shot.pixelColor(351, 120).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(351, 60), kGreen)) << shot.pixelColor(351, 60).name().toStdString();

    // The value blocks stand left of the point (351 is right of the middle
    // 350), each outlined in its series' colour around a dark box.
    QPainter measure(&shot);
    ui::Graphics g(measure, shot.size());
    g.TextSize = 9;
    const double ascent = g.TextAscent();
    const qint64 half = ReadoutLayout::ValueBlockHalfHeight(ascent);
    const qint64 redWidth = qint64(g.StringWidth(QStringLiteral("21.46")));
    measure.end();
    const qint64 redLeft = 351 - redWidth - 20;
    EXPECT_TRUE(near(shot.pixelColor(int(redLeft), 120), kRed, 60)) << "outline";
    EXPECT_TRUE(near(shot.pixelColor(int(redLeft + 3), int(120 - half + 3)), QColor(0x33, 0x33, 0x33), 30)) << "box";
    // The block's right edge is 10 pixels left of the point: paper between.
    EXPECT_TRUE(near(shot.pixelColor(346, 100), kPaper, 10));

    // The time label under the plot area, centred on the line.
    const qint64 labelWidth = qint64(measureWidth(MouseOverReadout::TimeText(3'900'000'351.0)));
    const int labelLeft = int(351 - labelWidth / 2 - 5);
    EXPECT_TRUE(near(shot.pixelColor(labelLeft + 2, int(kBottom + 3 + 4)), QColor(0x33, 0x33, 0x33), 30));
    EXPECT_TRUE(near(shot.pixelColor(labelLeft - 3, int(kBottom + 3 + 4)), kPaper, 30));

    // One pixel left of the plot area: the picture alone.
    moveMouse(canvas, QPoint(int(kLeft) - 1, 100));
    shot = paintOf(*window);
    EXPECT_TRUE(near(shot.pixelColor(100, 30), kPaper, 0));
    // On the left edge: the readout, on the nearest column (100).
    moveMouse(canvas, QPoint(int(kLeft), int(kBottom)));
    shot = paintOf(*window);
    EXPECT_TRUE(near(shot.pixelColor(100, kTop), QColor(0, 0, 255)));
    // The mouse leaves: the readout goes.
    leaveCanvas(canvas);
    shot = paintOf(*window);
    EXPECT_TRUE(near(shot.pixelColor(100, kTop), kPaper, 0));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(GraphWindowTest, PreviewOriginsShiftTheReadout)
{
    // The preview's worked example: picture at (10, 10) in a canvas at
    // (20, 30) of its window; the mouse at x 381 of the window hovers 351.
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    QImage shot(720, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    ui::Graphics g(painter, shot.size());
    MouseOverReadout::Options options;
    options.drawingOrigin = QPoint(10, 10);
    options.mouseOrigin = QPoint(30, 40);
    options.outlineCastsShadow = false;
    int errors = 0;
    options.onError = [&](const std::exception&, int) { ++errors; };
    MouseOverReadout::Paint(g, QPoint(381, 100), window->MyGraph().get(), options);
    painter.end();
    EXPECT_TRUE(near(shot.pixelColor(361, 30), QColor(0, 0, 255)));
    EXPECT_TRUE(near(shot.pixelColor(361, 130), kRed));
    EXPECT_EQ(errors, 0);
}

TEST_F(GraphWindowTest, PaintErrorsAreLoggedWithTheirPhaseOncePerSecond)
{
    GraphWindow window(bar, prompts);
    window.SetImage(paper());
    moveMouse(window.graphCanvas(), QPoint(200, 100));
    // A picture without a graph: the picture, and the error with phase 0.
    QImage shot = paintOf(window);
    EXPECT_TRUE(near(shot.pixelColor(200, 100), kPaper, 0));
    for (int i = 0; i < 20; ++i)
        paintOf(window);
    EXPECT_EQ(log.countPart(QStringLiteral("graphCanvas(0)")), 1) << log.messages().join('\n').toStdString();
    EXPECT_EQ(log.colours().first(), Globals::kError);
}

TEST_F(GraphWindowTest, BrokenPointDataIsReportedWithTheMarkerPhase)
{
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    // A colour index outside the colour table.
    window->MyGraph()->layerPointData->theData[1]->colorIndexes[0] = 9;
    moveMouse(window->graphCanvas(), QPoint(351, 100));
    const QImage shot = paintOf(*window);
    EXPECT_TRUE(near(shot.pixelColor(351, kTop), QColor(0, 0, 255))) << "the cursor line stays";
    EXPECT_EQ(log.countPart(QStringLiteral("graphCanvas(3)")), 1);
}

TEST_F(GraphWindowTest, EmptiedPointDataShowsThePictureOnly)
{
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    window->MyGraph()->layerPointData->clear();
    moveMouse(window->graphCanvas(), QPoint(351, 100));
    const QImage shot = paintOf(*window);
    EXPECT_TRUE(near(shot.pixelColor(351, kTop), kPaper, 0));
    window->MyGraph()->layerPointData.reset();
    paintOf(*window);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(GraphWindowTest, CopyPutsTheFullSizePictureOnTheClipboard)
{
    GraphWindow* window = shownGraph(QStringLiteral("Kitchen"), 2.0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->_editCopy_Action());
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(1400, 520));
    bar.frontWindow = [&] { return window; };
    bar.enablingPass();
    EXPECT_TRUE(bar.item(QStringLiteral("EditCopy")).enabled());

    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    window->MyGraph()->LastImage = QImage();
    EXPECT_FALSE(window->_editCopy_Action());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    bar.enablingPass();
    EXPECT_FALSE(bar.item(QStringLiteral("EditCopy")).enabled());
    bar.frontWindow = nullptr;
}

TEST_F(GraphWindowTest, SaveWritesThePictureInTheGraphsImageFormat)
{
    GraphWindow* window = shownGraph(QStringLiteral("Kitchen"), 2.0);
    ASSERT_NE(window, nullptr);
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const QString jpeg = dir.filePath(QStringLiteral("out.jpeg"));
    const struct {
        const char* format;
        std::optional<QString> answer;
        bool asks;
        const char* proposed;
        const char* written;
    } cases[] = {
        {"PNG", png, true, "Kitchen.png", "png"},
        {"jpeg", jpeg, true, "Kitchen.jpeg", "jpeg"},
        {"png", std::nullopt, true, "Kitchen.png", nullptr},
        {"gif", png, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QFile::remove(png);
        QFile::remove(jpeg);
        prompts.asked.clear();
        window->MyGraph()->MyXML->SetStringValue(GraphSettingsKeys::kImageFormat, QString::fromLatin1(c.format));
        if (c.asks)
            prompts.answerSaveFile(c.answer);
        EXPECT_TRUE(window->_FileSave_Action());
        ASSERT_EQ(prompts.asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(prompts.asked[0].text, QString::fromLatin1(c.proposed));
        }
        if (c.written) {
            const QString path = *c.answer;
            QImageReader reader(path);
            EXPECT_EQ(reader.format(), QByteArray(c.written));
            EXPECT_EQ(reader.size(), QSize(1400, 520));
        } else {
            EXPECT_FALSE(QFile::exists(png));
            EXPECT_FALSE(QFile::exists(jpeg));
        }
    }
    window->MyGraph()->LastImage = QImage();
    EXPECT_FALSE(window->_FileSave_Action());
    EXPECT_EQ(prompts.unscripted, 0);
}

TEST_F(GraphWindowTest, ASaveThatFailsKeepsTheChosenFileWholeAndIsLogged)
{
    GraphWindow* window = shownGraph(QStringLiteral("Kitchen"));
    ASSERT_NE(window, nullptr);
    window->MyGraph()->MyXML->SetStringValue(GraphSettingsKeys::kImageFormat, QStringLiteral("png"));
    const QString chosen = dir.filePath(QStringLiteral("chosen.png"));
    const QByteArray previous = "the picture saved before, kept whole";
    const struct {
        const char* name;
        std::function<void(const std::function<void()>& save)> underFault;
    } cases[] = {
        {"the picture never reaches the disk",
         [this](const std::function<void()>& save) {
             fileLayer.sync = [](const QString& p) {
                 return QFileInfo(p).fileName().startsWith(QLatin1String(".picture-")) ? EIO : 0;
             };
             save();
             fileLayer.sync = nullptr;
         }},
        {"a write that stops short",
         [](const std::function<void()>& save) {
             const testsupport::FileSizeLimit cap(64);  // far below a picture
             save();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(chosen);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(previous);
        }
        const qsizetype logged = log.messages().size();
        prompts.answerSaveFile(chosen);
        bool handled = false;
        c.underFault([&] { handled = window->_FileSave_Action(); });
        EXPECT_TRUE(handled);
        const QStringList lines = log.messages().mid(logged);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(QStringLiteral("could not save the picture of Kitchen to ") + chosen +
                                   QStringLiteral(": cannot "));
        })) << lines.join(QLatin1Char('\n')).toStdString();
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), previous);
        EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral(".picture-*")}, QDir::Files | QDir::Hidden),
                  QStringList{});
    }
    EXPECT_EQ(prompts.unscripted, 0);
}

TEST_F(GraphWindowTest, RenameRetitlesAndSortsTheGraphsMenu)
{
    GraphWindow* window = shownGraph(QStringLiteral("Kitchen"));
    shownGraph(QStringLiteral("Attic"));
    ASSERT_NE(window, nullptr);
    ui::MenuItem& menu = bar.GraphsMenuItem();
    prompts.answerName(std::nullopt);
    EXPECT_TRUE(window->_RenameMenuitem_Action());
    EXPECT_EQ(window->MyGraph()->Name, QStringLiteral("Kitchen"));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Kitchen"));

    prompts.answerName(QStringLiteral("Basement"));
    EXPECT_TRUE(window->_RenameMenuitem_Action());
    EXPECT_EQ(window->MyGraph()->Name, QStringLiteral("Basement"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Basement - Vemo"));
    QStringList titles;
    for (int i = 2; i < menu.count(); ++i)
        titles << menu.child(i)->displayTitle();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Attic"), QStringLiteral("Basement")}));
}

TEST_F(GraphWindowTest, GraphsMenuEntryOpensOneWindowPerGraph)
{
    GraphWindow* window = shownGraph(QStringLiteral("Kitchen"));
    ASSERT_NE(window, nullptr);
    auto* entry = dynamic_cast<cGraphMenuitem*>(graphs[0]->MyMenuitem.get());
    ASSERT_NE(entry, nullptr);
    ui::MenuItem& menu = bar.GraphsMenuItem();
    EXPECT_EQ(menu.child(0)->name(), QStringLiteral("EditGraphMenuitem"));
    EXPECT_GE(menu.indexOf(entry->item()), 2);
    EXPECT_EQ(entry->item()->displayTitle(), QStringLiteral("Kitchen"));

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(graphs[0]->MyWindow, nullptr);
    EXPECT_TRUE(bar.choose(entry->item()));
    auto* reopened = dynamic_cast<GraphWindow*>(graphs[0]->MyWindow);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(bar.choose(entry->item()));
    EXPECT_EQ(graphs[0]->MyWindow, reopened) << "a second choice shows the same window";

    // The entry leaves the menu with its graph.
    ui::MenuItem* item = entry->item();
    graphs[0]->Delete();
    EXPECT_LT(menu.indexOf(item), 0);
}

TEST_F(GraphWindowTest, ClosingByHandClearsBothLinksAndTheVisibleFlag)
{
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    GraphRef graph = graphs[0];
    EXPECT_TRUE(graph->MyXML->GetBooleanValue(GraphSettingsKeys::kVisible));
    QPointer<GraphWindow> watch(window);
    EXPECT_TRUE(window->_CloseMenuitem_Action());
    EXPECT_FALSE(graph->MyXML->GetBooleanValue(GraphSettingsKeys::kVisible));
    EXPECT_EQ(graph->MyWindow, nullptr);
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->MyGraph(), nullptr);
    EXPECT_TRUE(watch->currentImage().isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
}

// The program's real quit paths close the windows open at the quit with the
// quitting state set: their graphs keep "visible" for the next start, while
// a window the user closed before stays closed.
TEST_F(GraphWindowTest, WindowsOpenAtAQuitComeBackAndOnesClosedByHandDoNot)
{
    bar.links.quit = [] { CompositionRoot::RequestQuit(); };
    AppMenuCommands::Install(bar, catalogue, prompts);
    const struct {
        const char* path;
        std::function<void()> ask;
    } paths[] = {
        {"the Quit command", [this] { bar.dispatch(QStringLiteral("FileQuit")); }},
        {"a quit signal", [] { ::raise(SIGTERM); }},
        // The session manager's "die" at a logout reaches the program as
        // Qt's quit event, as does Qt's own quit().
        {"the end of the desktop session",
         [] {
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
         }},
        {"Qt's own quit", [] { QCoreApplication::quit(); }},
    };
    for (const auto& path : paths) {
        const auto quitSignals = CompositionRoot::InstallQuitSignals();
        GraphWindow* open = shownGraph(QStringLiteral("Attic ") + QLatin1String(path.path));
        GraphWindow* closed = shownGraph(QStringLiteral("Barn ") + QLatin1String(path.path));
        ASSERT_TRUE(open && closed);
        const GraphRef openGraph = graphs[graphs.size() - 2];
        const GraphRef closedGraph = graphs.back();
        // A closed window may be deleted by the loop.
        const QPointer<GraphWindow> openWindow(open);
        closed->close();
        EXPECT_TRUE(testsupport::runProgramLoop(path.ask)) << path.path << ": the loop ends";
        EXPECT_TRUE(cApplication::Quitting()) << path.path;
        EXPECT_TRUE(!openWindow || !openWindow->isVisible()) << path.path << ": the quit closes the window";
        EXPECT_TRUE(openGraph->MyXML->GetBooleanValue(GraphSettingsKeys::kVisible)) << path.path;
        EXPECT_FALSE(closedGraph->MyXML->GetBooleanValue(GraphSettingsKeys::kVisible)) << path.path;
        testsupport::endQuit();
        EXPECT_FALSE(cApplication::Quitting());
    }
}

// The desktop session asks to save at a checkpoint as well as before a
// logout, and Qt does not tell which: a save request leaves the program
// running with its windows open; the logout ends it by Qt's quit event.
TEST_F(GraphWindowTest, TheSessionsSaveRequestsDoNotQuit)
{
    GraphWindow* open = shownGraph(QStringLiteral("Cellar"));
    ASSERT_NE(open, nullptr);
    const QPointer<GraphWindow> window(open);
    // Qt gives no way to make a session manager object; the program reads
    // nothing of it.
    alignas(QSessionManager) unsigned char storage[sizeof(QSessionManager)] = {};
    auto& manager = *reinterpret_cast<QSessionManager*>(storage);
    auto* app = static_cast<QGuiApplication*>(QCoreApplication::instance());
    EXPECT_TRUE(testsupport::runProgramLoop([&] {
        emit app->commitDataRequest(manager);
        emit app->saveStateRequest(manager);
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
    }));
    EXPECT_FALSE(cApplication::Quitting());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(graphs[0]->MyXML->GetBooleanValue(GraphSettingsKeys::kVisible));
}

TEST_F(GraphWindowTest, DeletingTheGraphClosesItsWindow)
{
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    QPointer<GraphWindow> watch(window);
    prompts.answerYesNo(false);
    EXPECT_TRUE(window->_EditClear_Action());
    EXPECT_FALSE(graphs[0]->isDeleted());
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("Are you sure you want to permanently delete this graph?"));

    prompts.answerYesNo(true);
    EXPECT_TRUE(window->_EditClear_Action());
    EXPECT_TRUE(graphs[0]->isDeleted());
    EXPECT_EQ(graphs[0]->MyWindow, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);

    // Deleted elsewhere (the host, the editor) while its window is open,
    // and while a question on that window waits.
    GraphWindow* other = shownGraph(QStringLiteral("Attic"));
    ASSERT_NE(other, nullptr);
    QPointer<GraphWindow> otherWatch(other);
    GraphRef attic = graphs.back();
    prompts.onAsk = [&](const ScriptedPrompts::Question&) { attic->Delete(); };
    prompts.answerName(QStringLiteral("Loft"));
    EXPECT_TRUE(other->_RenameMenuitem_Action());
    prompts.onAsk = nullptr;
    EXPECT_EQ(attic->Name, QStringLiteral("Attic")) << "no handler reaches a deleted graph";
    EXPECT_EQ(attic->MyWindow, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(otherWatch);
}

// The place kept is the window's own area inside the frame the window
// manager draws (the offscreen platform draws one of 2 pixels), and the
// place restored is that same area: a window comes back exactly where it
// was, not shifted by its frame. The window is placed before it is first
// shown, so that a manager never maps it anywhere else; what it reports
// of its place while it is being shown is not the user's.
TEST_F(GraphWindowTest, BoundsAreTheWindowAreaAndAreWrittenBackOnlyAfterSettingUp)
{
    prepareRegistry();
    GraphRef graph = addGraph(QStringLiteral("Porch"), 77);
    graphs.push_back(graph);
    const auto bounds = [&] { return graph->MyXML->GetStringValue(GraphSettingsKeys::kBounds); };
    // A place on no screen: Setup recentres the window but keeps the text.
    graph->MyXML->SetStringValue(GraphSettingsKeys::kBounds, QStringLiteral("-5000,-5000"));
    GraphWindow window(bar, prompts);
    EXPECT_FALSE(window.isVisible()) << "shown before it is placed";
    window.Setup(*graph);
    EXPECT_FALSE(window.isVisible()) << "shown before its picture";
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint centred = window.geometry().topLeft();
    EXPECT_EQ(centred.y(), screen->availableGeometry().top() + 50);
    EXPECT_TRUE(screen->availableGeometry().contains(centred));
    EXPECT_FALSE(window.SettingUP());
    window.SetImage(paper());
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry().topLeft(), centred) << "the picture sizes the window; its place stays";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spinEventLoop(50);
    EXPECT_EQ(bounds(), QStringLiteral("-5000,-5000"));

    // The user moves the window by its frame; what is kept is the area
    // inside it.
    window.move(120, 90);
    EXPECT_TRUE(waitUntil([&] { return window.pos() == QPoint(120, 90); }, 2000));
    const QRect area = window.geometry();
    const QRect frame = window.frameGeometry();
    const QString kept = QString::number(area.left()) + QLatin1Char(',') + QString::number(area.top());
    EXPECT_TRUE(waitUntil([&] { return bounds() == kept; }, 2000))
        << bounds().toStdString() << " for the area at " << kept.toStdString();

    // Back at the next opening: the same area, so the same frame.
    GraphWindow again(bar, prompts);
    again.Setup(*graph);
    EXPECT_EQ(again.geometry().topLeft(), area.topLeft());
    again.SetImage(paper());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    spinEventLoop(50);
    EXPECT_EQ(again.geometry().topLeft(), area.topLeft());
    EXPECT_EQ(again.frameGeometry().topLeft(), frame.topLeft());
    EXPECT_EQ(bounds(), kept) << "restoring is no move";

    graph->MyXML->SetStringValue(GraphSettingsKeys::kBounds, QStringLiteral("60,70"));
    GraphWindow placed(bar, prompts);
    placed.Setup(*graph);
    EXPECT_EQ(placed.geometry().topLeft(), QPoint(60, 70));
}

// A window that opens with no place of its own (a new graph's) goes where
// the window system puts it as it maps it; that place is kept as a moved
// window's is, so that the next opening comes back there, and a move
// after it is kept too.
TEST_F(GraphWindowTest, APlaceTheWindowSystemChoseIsKept)
{
    prepareRegistry();
    GraphRef graph = addGraph(QStringLiteral("Porch"), 78);
    graphs.push_back(graph);
    const auto bounds = [&] { return graph->MyXML->GetStringValue(GraphSettingsKeys::kBounds); };
    ASSERT_TRUE(bounds().isEmpty());
    const auto location = [](const QWidget& w) {
        return QString::number(w.geometry().left()) + QLatin1Char(',') + QString::number(w.geometry().top());
    };
    GraphWindow window(bar, prompts);
    window.Setup(*graph);
    window.SetImage(paper());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spinEventLoop(50);
    EXPECT_EQ(bounds(), location(window));

    window.move(140, 110);
    EXPECT_TRUE(waitUntil([&] { return window.pos() == QPoint(140, 110); }, 2000));
    EXPECT_TRUE(waitUntil([&] { return bounds() == location(window); }, 2000)) << bounds().toStdString();

    GraphWindow again(bar, prompts);
    again.Setup(*graph);
    EXPECT_EQ(location(again), bounds());
}

TEST_F(GraphWindowTest, DebugDuplicateAndInvalidateActOnTheGraph)
{
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    GraphRef graph = graphs[0];
    ui::MenuItem& debug = bar.item(QStringLiteral("DebugAddDatapointsMenu"));
    EXPECT_TRUE(window->_DebugAddDatapointsMenu_Action());
    EXPECT_TRUE(graph->DEBUGAddDatapoint());
    EXPECT_TRUE(debug.checked());
    window->Event_Deactivate();
    EXPECT_FALSE(debug.checked());
    window->Event_Activate();
    EXPECT_TRUE(debug.checked());
    EXPECT_TRUE(window->_DebugAddDatapointsMenu_Action());
    EXPECT_FALSE(debug.checked());

    const qint64 before = graphModel.GetGraphCount();
    EXPECT_TRUE(window->_duplicateMenuitem_Action());
    EXPECT_EQ(graphModel.GetGraphCount(), before + 1);

    log.clear();
    EXPECT_TRUE(window->_EditInvalidateLocalCache_Action());
    EXPECT_TRUE(log.contains(QStringLiteral("Kitchen: Invalidating local data cache")));
    EXPECT_TRUE(inRedrawSet(graph));
}

TEST_F(GraphWindowTest, ClosingWhileTheGraphRedrawsLeavesNoWindowBehind)
{
    GraphWindow* window = shownGraph();
    ASSERT_NE(window, nullptr);
    GraphRef graph = graphs[0];
    renderer.yieldWhileDrawing = true;
    startThreads();
    const int drawn = renderer.count(QStringLiteral("Kitchen"));
    graphModel.workSets.EnterRedraw(graph);
    graphModel.wakeupARedrawThread();
    // Closed as soon as the drawing has begun (the renderer hands the baton
    // on in the middle of it).
    QPointer<GraphWindow> watch(window);
    bool closed = false;
    ASSERT_TRUE(waitUntil([&] {
        if (!closed && renderer.count(QStringLiteral("Kitchen")) > drawn) {
            if (watch)
                watch->close();
            closed = true;
        }
        return closed;
    }));
    spinEventLoop(200);
    EXPECT_EQ(graph->MyWindow, nullptr) << "the new picture opens no window";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<GraphWindow*>(w), nullptr);
}

TEST_F(GraphWindowTest, DisplayCanvasCentresThePictureAtItsSizeInPoints)
{
    cGraphDisplayCanvas canvas;
    canvas.resize(850, 377);
    QImage picture(1540, 470, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setDevicePixelRatio(2);
    int painted = 0;
    canvas.paint = [&](ui::Graphics&) { ++painted; };
    canvas.SetPicture(picture);
    QImage shot(850, 377, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    canvas.Event_Paint(painter);
    painter.end();
    EXPECT_EQ(canvas.picWidth, 770);
    EXPECT_EQ(canvas.picHeight, 235);
    EXPECT_EQ(canvas.picLeft, 40);
    EXPECT_EQ(canvas.picTop, 71);
    EXPECT_GE(painted, 1);
    EXPECT_EQ(shot.pixelColor(40, 100), QColor(Qt::black)) << "frame";
    EXPECT_EQ(shot.pixelColor(400, 150), QColor(Qt::white)) << "picture";
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(0x55, 0x55, 0x55)) << "backdrop";

    canvas.SetPicture(QImage());
    const int before = painted;
    QImage blank(850, 377, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    QPainter p2(&blank);
    canvas.Event_Paint(p2);
    p2.end();
    EXPECT_EQ(painted, before);
    EXPECT_EQ(blank.pixelColor(20, 20).alpha(), 0);
}

TEST_F(GraphWindowTest, ScreenshotsWithTheReadoutShowing)
{
    const QString folder = samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES names no folder";
    for (double scale : {1.0, 2.0}) {
        GraphWindow* window = shownGraph(QStringLiteral("Kitchen %1x").arg(scale), scale);
        ASSERT_NE(window, nullptr);
        // A picture with something to read: a grid and two lines.
        QImage picture = paper(700, 260, scale);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(220, 220, 220));
        for (int x = int(kLeft); x <= kRight; x += 50)
            p.drawLine(x, int(kTop), x, int(kBottom));
        for (int y = int(kTop); y <= kBottom; y += 40)
            p.drawLine(int(kLeft), y, int(kRight), y);
        p.setPen(QPen(kRed, 2));
        p.drawLine(QPoint(100, 150), QPoint(351, 120));
        p.drawLine(QPoint(351, 120), QPoint(500, 200));
        p.setPen(QPen(kGreen, 2));
        p.drawLine(QPoint(100, 70), QPoint(351, 60));
        p.end();
        window->SetImage(picture);
        window->MyGraph()->LastImage = picture;
        moveMouse(window->graphCanvas(), QPoint(355, 100));
        const QImage shot = paintOf(*window, scale);
        shot.save(QDir(folder).filePath(QStringLiteral("graph_window_readout_%1x.png").arg(int(scale))));
        moveMouse(window->graphCanvas(), QPoint(120, 100));
        paintOf(*window, scale)
            .save(QDir(folder).filePath(QStringLiteral("graph_window_readout_left_%1x.png").arg(int(scale))));
        // The window takes the picture's size once its layout has run, as
        // the event loop would let it before anything is drawn on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window->grab().save(QDir(folder).filePath(QStringLiteral("graph_window_%1x.png").arg(int(scale))));
    }
}

}  // namespace
