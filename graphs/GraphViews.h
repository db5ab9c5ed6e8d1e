#pragma once
// The windows and menu entries of a graph, as the graph model sees them.
// The windows (graph window, graph editor, gauge editor, Graphs menu) live
// in ui/, above this folder, so the model reaches them only through these
// narrow interfaces; the ui's factory is handed to GraphingModule.
// Without one the graphs run headless: nothing opens, pictures still go to
// subscribers and image files.
//
// Back-links: a window clears its graph's pointer to it (MyWindow,
// MyEditWindow, myEditGaugeWindow) when it closes, so the graph never holds
// a window that is gone. Everything here runs on the main thread.

#include <QImage>
#include <QString>
#include <memory>

class cGraph;

namespace GraphViews {

// The title of a graph's window: its name first. A window manager cuts a
// title too long for the window's title bar at its end, and gauge windows
// are narrow; so that the windows of two graphs read apart, the name goes
// where the cut leaves it, and the program's name follows it as on the rest
// of the desktop.
inline QString WindowTitle(const QString& graphName)
{
    return graphName + QStringLiteral(" - Vemo");
}

// The window that shows one graph (GraphWindow).
class GraphWindowLink {
public:
    virtual ~GraphWindowLink() = default;
    // Binds the window to the graph: title WindowTitle(name), saved bounds.
    virtual void Setup(cGraph& graph) = 0;
    // Sizes the window to the picture (pixels over the scale factor), keeps
    // it and makes the window visible; a null picture does nothing.
    virtual void SetImage(const QImage& picture) = 0;
    // Shows the window and brings it to the front.
    virtual void Show() = 0;
    virtual void SetTitle(const QString& title) = 0;
    // Closes the window (as by the program, not the user: "visible" stays).
    virtual void Close() = 0;
};

// A graph editor or gauge editor (GraphSetupWindow, GaugeSetupWindow).
class GraphEditorLink {
public:
    virtual ~GraphEditorLink() = default;
    // Binds the editor (SetupForGraph / setupForGraph), which fills its
    // controls and asks for a preview drawing.
    virtual void SetupForGraph(cGraph& graph) = 0;
    // The preview canvas's picture (Canvas1 / GaugeCanvas); null: none.
    virtual void SetPicture(const QImage& picture) = 0;
    virtual void Show() = 0;
    virtual void SetTitle(const QString& title) = 0;
    // Closes the editor; its own closing clears the graph's pointer, saves
    // the preferences and, for the graph editor, sends the graph list.
    virtual void Close() = 0;
};

// A graph's entry in the Graphs menu (cGraphMenuitem). Destroying it takes
// it out of the menu.
class GraphMenuLink {
public:
    virtual ~GraphMenuLink() = default;
    virtual void SetText(const QString& text) = 0;
};

// Makes the windows and menu entries; the ui provides it.
class Factory {
public:
    virtual ~Factory() = default;
    virtual GraphWindowLink* NewGraphWindow() = 0;
    virtual GraphEditorLink* NewGraphEditor() = 0;
    virtual GraphEditorLink* NewGaugeEditor() = 0;
    // Appended at the end of the Graphs menu; choosing it shows the graph.
    virtual std::unique_ptr<GraphMenuLink> NewMenuItem(cGraph& graph, const QString& text) = 0;
    // SortGraphMenu.
    virtual void SortGraphMenu() = 0;
    // Brings the application's process to the front (the host's "Edit").
    virtual void BringToFront() = 0;
};

}  // namespace GraphViews
