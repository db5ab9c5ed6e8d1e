#include "ui/graphwindow/GraphWindow.h"

#include "chart/ChartTypes.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "store/cDatabase.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/Graphics.h"
#include "ui/common/WindowFront.h"
#include "ui/common/WindowPlace.h"
#include "ui/graphwindow/GraphCommands.h"
#include "ui/graphwindow/MouseOverReadout.h"
#include "ui/menus/GlobalsWindows.h"
#include "ui/menus/MenuBar1.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

using namespace GraphSettingsKeys;

namespace {

const QString kCanvasName = QStringLiteral("graphCanvas");
const QString kDebugItem = QStringLiteral("DebugAddDatapointsMenu");

// Identical readout errors are logged once a second at most: the canvas
// repaints at every mouse move, and a lasting fault would flood the log.
constexpr qint64 kRepeatedErrorMs = 1000;

}  // namespace

// ---------------------------------------------------------------- canvas

GraphCanvas::GraphCanvas(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void GraphCanvas::paintEvent(QPaintEvent*)
{
    if (!onPaint)
        return;
    QPainter painter(this);
    onPaint(painter);
}

void GraphCanvas::mouseMoveEvent(QMouseEvent* event)
{
    m_mouse = event->position().toPoint();
    if (onMouseMove)
        onMouseMove();
}

void GraphCanvas::enterEvent(QEnterEvent* event)
{
    m_mouse = event->position().toPoint();
    if (onMouseEnter)
        onMouseEnter();
}

void GraphCanvas::leaveEvent(QEvent*)
{
    m_mouse.reset();
    if (onMouseExit)
        onMouseExit();
}

// ---------------------------------------------------------------- window

GraphWindow::GraphWindow(MenuBar1& bar, Prompts& prompts) : mBar(bar), mPrompts(prompts)
{
    setObjectName(QStringLiteral("GraphWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    AddMenuHandlers();
    mBar.installOn(this);
    // The window follows its canvas, whose size follows the picture; the
    // user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Hidden until Setup has placed it and its first picture shows it: a
    // window manager places a window mapped without a place of its own by
    // its own rule, and a move made while it does so is lost or undone.
}

GraphWindow::~GraphWindow()
{
    // Closing has normally cleared the graph's link; a window destroyed
    // without closing (at quit) must not leave the graph pointing at it.
    if (const std::shared_ptr<cGraph> graph = m_graph.lock())
        if (graph->MyWindow == this)
            graph->MyWindow = nullptr;
}

void GraphWindow::Layout()
{
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

void GraphWindow::CreateControls()
{
    auto* canvas = new GraphCanvas(this);
    canvas->setObjectName(kCanvasName);
    canvas->setFixedSize(kWidth, kHeight);
    setCentralWidget(canvas);
    canvas->onPaint = [this](QPainter& painter) { graphCanvas_Paint(painter); };
    canvas->onMouseMove = [this] { graphCanvas_MouseMove(); };
    canvas->onMouseEnter = [this] { graphCanvas_MouseEnter(); };
    canvas->onMouseExit = [this] { graphCanvas_MouseExit(); };
}

void GraphWindow::AddMenuHandlers()
{
    const std::pair<const char*, bool (GraphWindow::*)()> handlers[] = {
        {"CloseMenuitem", &GraphWindow::_CloseMenuitem_Action},
        {"DebugAddDatapointsMenu", &GraphWindow::_DebugAddDatapointsMenu_Action},
        {"duplicateMenuitem", &GraphWindow::_duplicateMenuitem_Action},
        {"EditClear", &GraphWindow::_EditClear_Action},
        {"editCopy", &GraphWindow::_editCopy_Action},
        {"EditGraphMenuitem", &GraphWindow::_EditGraphMenuitem_Action},
        {"EditInvalidateLocalCache", &GraphWindow::_EditInvalidateLocalCache_Action},
        {"FileSave", &GraphWindow::_FileSave_Action},
        {"MinimizeMenuitem", &GraphWindow::_MinimizeMenuitem_Action},
        {"RenameMenuitem", &GraphWindow::_RenameMenuitem_Action},
        {"ZoomMenuitem", &GraphWindow::_ZoomMenuitem_Action},
    };
    for (const auto& entry : handlers) {
        const auto handler = entry.second;
        mBar.setWindowHandler(this, QString::fromLatin1(entry.first), [this, handler] { return (this->*handler)(); });
    }
    mBar.setEnabler(this, [this] { Event_EnableMenuItems(); });
}

GraphCanvas* GraphWindow::graphCanvas() const
{
    return findChild<GraphCanvas*>(kCanvasName);
}

std::shared_ptr<cGraph> GraphWindow::MyGraph() const
{
    std::shared_ptr<cGraph> graph = m_graph.lock();
    if (graph && graph->isDeleted())
        return nullptr;
    return graph;
}

QSize GraphWindow::contentSize() const
{
    return graphCanvas()->size();
}

void GraphWindow::Setup(cGraph& graph)
{
    ui::SettingUpGuard settingUp(m_settingUp);
    m_graph = graph.weak_from_this();
    setWindowTitle(GraphViews::WindowTitle(graph.Name));
    const QString bounds = graph.MyXML->GetStringValue(kBounds);
    m_managerPlaced = bounds.isEmpty();
    Globals::SetWindowLocation(this, bounds);
    if (!Globals::isOnScreen(this))
        if (const QScreen* main = QGuiApplication::primaryScreen()) {
            placeAtTopCentre(*main);
            ui::MarkBroughtBack(this);
        }
    mBar.item(kDebugItem).setChecked(graph.DEBUGAddDatapoint());
}

void GraphWindow::SetImage(const QImage& picture)
{
    if (picture.isNull())
        return;
    // The picture says at which scale factor it was drawn; the factor in
    // force now may have changed since (the "retina" preference).
    const double scale = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
    const int width = std::clamp(int(double(picture.width()) / scale), kMinimumSize, kMaximumSize);
    const int height = std::clamp(int(double(picture.height()) / scale), kMinimumSize, kMaximumSize);
    GraphCanvas* canvas = graphCanvas();
    if (canvas->width() != width || canvas->height() != height)
        canvas->setFixedSize(width, height);
    m_currentImage = picture;
    canvas->update();
    if (!isVisible())
        show();
}

void GraphWindow::Show()
{
    if (isMinimized())
        showNormal();
    show();
    ui::BringToFront(this);
}

void GraphWindow::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

void GraphWindow::Close()
{
    m_programClose = true;
    close();
}

// ---------------------------------------------------------------- canvas events

void GraphWindow::graphCanvas_Paint(QPainter& painter)
{
    if (m_currentImage.isNull())
        return;
    GraphCanvas* canvas = graphCanvas();
    ui::Graphics g(painter, canvas->size());
    g.DrawPicture(m_currentImage, 0, 0);
    const std::shared_ptr<cGraph> graph = MyGraph();
    MouseOverReadout::Options options;
    options.scaleFactor = m_currentImage.devicePixelRatio();
    options.onError = [this](const std::exception& error, int step) { reportPaintError(error, step); };
    MouseOverReadout::Paint(g, canvas->mousePosition(), graph.get(), options);
}

void GraphWindow::reportPaintError(const std::exception& error, int step)
{
    const QString context = QStringLiteral("graphCanvas(") + QString::number(step) + QLatin1Char(')');
    const QString line = ExceptionInfo::TypeName(typeid(error)) + QLatin1Char(' ') + context + QLatin1Char(' ') +
                         QString::fromStdString(error.what());
    const qint64 now = Clocks::Milliseconds();
    if (line == m_lastErrorLine && now - m_lastErrorAt < kRepeatedErrorMs)
        return;
    m_lastErrorLine = line;
    m_lastErrorAt = now;
    Globals::describeException(error, context);
}

void GraphWindow::graphCanvas_MouseMove()
{
    // At the next paint, not now: many moves between two paints cost one.
    graphCanvas()->update();
}

void GraphWindow::graphCanvas_MouseEnter()
{
    graphCanvas()->update();
}

void GraphWindow::graphCanvas_MouseExit()
{
    graphCanvas()->update();
}

// ---------------------------------------------------------------- window events

void GraphWindow::Event_Activate()
{
    const std::shared_ptr<cGraph> graph = MyGraph();
    mBar.item(kDebugItem).setChecked(graph && graph->DEBUGAddDatapoint());
}

void GraphWindow::Event_Deactivate()
{
    mBar.item(kDebugItem).setChecked(false);
}

void GraphWindow::Event_EnableMenuItems()
{
    mBar.item(QStringLiteral("RenameMenuitem")).setEnabled(true);
    const std::shared_ptr<cGraph> graph = MyGraph();
    mBar.item(QStringLiteral("EditCopy")).setEnabled(graph && !graph->LastImage.isNull());
}

void GraphWindow::Event_Moved()
{
    if (m_settingUp.raised())
        return;
    // A window opened at a place of its own: until the window manager has
    // mapped it, its moves are the showing's and the manager's framing,
    // not the user's, and the place kept stays the one it was opened at.
    // So it does when the window was moved onto the screen (a smaller
    // screen than the one it was left on), to come back there when that
    // screen is back. A window opened at none goes where the manager puts
    // it as it maps it (or where the program then moves it onto the
    // screen), which is the place to come back to: the manager would
    // choose another at the next start, beside the windows that opened
    // before it then.
    if (!m_managerPlaced && (!ui::PlacedOnScreen(this) || ui::KeptOnScreen(this)))
        return;
    keepPlace();
}

void GraphWindow::keepPlace()
{
    if (const std::shared_ptr<cGraph> graph = MyGraph())
        graph->MyXML->SetStringValue(kBounds, Globals::GetWindowLocation(this));
}

bool GraphWindow::Event_CancelClose(bool quitting)
{
    if (quitting)
        return false;
    if (const std::shared_ptr<cGraph> graph = m_graph.lock()) {
        // A deleted graph's settings are out of the preferences already, and
        // the program's own close leaves "visible" for the next start.
        if (!m_programClose && !graph->isDeleted())
            graph->MyXML->SetBooleanValue(kVisible, false);
        if (graph->MyWindow == this)
            graph->MyWindow = nullptr;
    }
    m_graph.reset();
    m_currentImage = QImage();
    return false;
}

void GraphWindow::closeEvent(QCloseEvent* event)
{
    if (Event_CancelClose(ui::ApplicationQuitting()))
        event->ignore();
    else
        event->accept();
}

void GraphWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    Event_Moved();
}

void GraphWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window system's window exists once the window shows; installing
    // again changes nothing.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
}

bool GraphWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Where the window system put a window opened at no place of its own
    // is known once it is mapped; a move event need not bring it (Qt may
    // have heard of the place before the window showed).
    if (m_managerPlaced && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed() && !m_settingUp.raised())
        keepPlace();
    return QMainWindow::eventFilter(watched, event);
}

void GraphWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Event_Activate();
        else
            Event_Deactivate();
    }
}

// ---------------------------------------------------------------- commands

bool GraphWindow::_CloseMenuitem_Action()
{
    close();
    return true;
}

bool GraphWindow::_DebugAddDatapointsMenu_Action()
{
    if (const std::shared_ptr<cGraph> graph = MyGraph()) {
        graph->setDEBUGAddDatapoint(!graph->DEBUGAddDatapoint());
        mBar.item(kDebugItem).setChecked(graph->DEBUGAddDatapoint());
    }
    return true;
}

bool GraphWindow::_duplicateMenuitem_Action()
{
    if (const std::shared_ptr<cGraph> graph = MyGraph())
        graph->Duplicate();
    return true;
}

bool GraphWindow::_EditClear_Action()
{
    QPointer<GraphWindow> self(this);
    const bool yes = Globals::ShowAreYouSureDialog(
        mPrompts, this, QStringLiteral("Are you sure you want to permanently delete this graph?"));
    // The question ran a loop of its own: the window or its graph may be
    // gone by now.
    if (!self || !yes)
        return true;
    if (const std::shared_ptr<cGraph> graph = MyGraph())
        graph->Delete();
    if (self)
        close();
    return true;
}

bool GraphWindow::_editCopy_Action()
{
    const std::shared_ptr<cGraph> graph = MyGraph();
    if (!graph || graph->LastImage.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(graph->LastImage);
    return true;
}

bool GraphWindow::_EditGraphMenuitem_Action()
{
    if (const std::shared_ptr<cGraph> graph = MyGraph())
        graph->ShowEditWindow();
    return true;
}

bool GraphWindow::_EditInvalidateLocalCache_Action()
{
    const std::shared_ptr<cGraph> graph = MyGraph();
    if (!graph)
        return true;
    Globals::WriteLog(graph->Name + QStringLiteral(": Invalidating local data cache"), Globals::kOrdinary);
    for (size_t i = 0; i < graph->MyQueries.size(); ++i) {
        const SavedQueryRef query = graph->MyQueries[i];
        if (query) {
            const QString unit = query->MyUnit ? query->MyUnit->name : QString();
            if (query->DataValidForAdjustment) {
                Globals::WriteLog(query->MyUnit ? QStringLiteral("force reload for ") + unit
                                                : QStringLiteral("invalidate cache for query with nil unit reference"),
                                  Globals::kOrdinary);
                query->DataValidForAdjustment = false;
            } else {
                Globals::WriteLog(
                    query->MyUnit
                        ? unit + QStringLiteral(": dataValidForAdjustment is already false")
                        : QStringLiteral("dataValidForAdjustment is already false in query with no unit reference"),
                    Globals::kOrdinary);
            }
        }
        YieldToNextThread();
        if (graph->isDeleted())
            return true;
    }
    graph->graphs().workSets.EnterRedraw(graph);
    graph->graphs().wakeupARedrawThread();
    return true;
}

bool GraphWindow::_FileSave_Action()
{
    const std::shared_ptr<cGraph> graph = MyGraph();
    return graph && GraphCommands::SaveLastPictureAs(mPrompts, this, *graph);
}

bool GraphWindow::_MinimizeMenuitem_Action()
{
    showMinimized();
    return true;
}

bool GraphWindow::_RenameMenuitem_Action()
{
    if (const std::shared_ptr<cGraph> graph = MyGraph())
        GraphCommands::RenameGraph(mPrompts, this, *graph, mBar);
    return true;
}

bool GraphWindow::_ZoomMenuitem_Action()
{
    QScreen* screen = Globals::isOnScreen(this);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        placeAtTopCentre(*screen);
    return true;
}

void GraphWindow::placeAtTopCentre(const QScreen& screen)
{
    const QRect whole = screen.geometry();
    ui::PlaceContent(this, this,
                     QPoint(whole.left() + whole.width() / 2 - width() / 2, screen.availableGeometry().top() + 50));
}
