#pragma once
// The window that shows one graph or gauge: its latest picture on the one
// canvas that fills the window, with the mouse-over readout over it while
// the mouse is over the plot area of a line graph. The graph model makes it
// (GraphViews::Factory), binds it with Setup and hands it every picture with
// SetImage; the window carries the commands on its graph (copy, save,
// rename, duplicate, delete, edit, the debug entries) and the window
// commands (close, minimize, zoom).
//
// The window never keeps its graph alive and never reaches a deleted one:
// it holds it weakly, and every handler that waited on a dialog looks again
// (itself through a QPointer, the graph through graph()). Deleting the graph
// closes the window (cGraph::Delete calls Close).

#include "graphs/GraphViews.h"
#include "ui/common/SettingUpGuard.h"

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

class MenuBar1;
class Prompts;
class cGraph;
class QPainter;
class QScreen;

// The canvas: paints through its window and asks for a repaint at every
// mouse move, entry and exit. It remembers where the mouse last was over it
// (the control's MouseX and MouseY), so a paint reads the position itself.
class GraphCanvas : public QWidget {
public:
    explicit GraphCanvas(QWidget* parent);
    // The mouse position in canvas coordinates; none while the mouse is not
    // over the canvas.
    std::optional<QPoint> mousePosition() const { return m_mouse; }
    // Paints with `painter` on whatever device it draws on (screenshots at
    // another pixel ratio).
    std::function<void(QPainter& painter)> onPaint;
    std::function<void()> onMouseMove;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QPoint> m_mouse;
};

class GraphWindow : public QMainWindow, public GraphViews::GraphWindowLink {
public:
    // Built hidden: 443 x 307, "Untitled", no picture, no graph; Setup
    // places it and the first picture shows it. It shows `bar` and its
    // commands ask through `prompts`, which outlive it.
    GraphWindow(MenuBar1& bar, Prompts& prompts);
    ~GraphWindow() override;

    // ---- GraphWindowLink ----
    void Setup(cGraph& graph) override;
    void SetImage(const QImage& picture) override;
    void Show() override;
    void SetTitle(const QString& title) override;
    // Closes as the program does (the graph was deleted): "visible" is not
    // written.
    void Close() override;

    GraphCanvas* graphCanvas() const;
    // The graph shown; null before Setup, after closing, and once the graph
    // is deleted or gone.
    std::shared_ptr<cGraph> MyGraph() const;
    const QImage& currentImage() const { return m_currentImage; }
    bool SettingUP() const { return m_settingUp.raised(); }
    // The window's content size: the canvas's.
    QSize contentSize() const;

    // ---- canvas ----
    void graphCanvas_Paint(QPainter& painter);
    void graphCanvas_MouseMove();
    void graphCanvas_MouseEnter();
    void graphCanvas_MouseExit();

    // ---- window events ----
    void Event_Activate();
    void Event_Deactivate();
    void Event_EnableMenuItems();
    void Event_Moved();
    // `quitting`: the application is quitting. Never cancels.
    bool Event_CancelClose(bool quitting);

    // ---- commands: true when handled ----
    bool _CloseMenuitem_Action();
    bool _DebugAddDatapointsMenu_Action();
    bool _duplicateMenuitem_Action();
    bool _EditClear_Action();
    bool _editCopy_Action();
    bool _EditGraphMenuitem_Action();
    bool _EditInvalidateLocalCache_Action();
    bool _FileSave_Action();
    bool _MinimizeMenuitem_Action();
    bool _RenameMenuitem_Action();
    bool _ZoomMenuitem_Action();

    static constexpr int kWidth = 443;
    static constexpr int kHeight = 307;
    static constexpr int kMinimumSize = 64;
    static constexpr int kMaximumSize = 32000;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Centred across `screen`, 50 pixels below its available top: where
    // Zoom puts the window, and where a saved place on no screen opens
    // (the screen keeper cascades several brought back at once from there).
    void placeAtTopCentre(const QScreen& screen);
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    // The readout's error report: identical lines at most once a second.
    void reportPaintError(const std::exception& error, int step);
    // Keeps where the window is now as the graph's place.
    void keepPlace();

    MenuBar1& mBar;
    Prompts& mPrompts;
    std::weak_ptr<cGraph> m_graph;
    QImage m_currentImage;
    ui::SettingUp m_settingUp;
    bool m_programClose = false;
    // Opened with no saved place: the window manager chose where it went.
    bool m_managerPlaced = false;
    QString m_lastErrorLine;
    qint64 m_lastErrorAt = 0;
};
