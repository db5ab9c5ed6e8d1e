#pragma once
// Commands on a graph that its window and its editors carry out alike: save
// the last picture to a file the user chooses, and rename the graph. Each
// asks through the `prompts` it is handed, over `parent`.

class MenuBar1;
class Prompts;
class cGraph;
class QWidget;

namespace GraphCommands {

// Save: when the graph has a picture, asks for a file for its
// "ImageFormat" ("png" or "jpeg"; another format asks nothing), proposing
// the graph's name with that ending, and writes the picture there. A
// failed write is logged. False when the graph has no picture yet.
bool SaveLastPictureAs(Prompts& prompts, QWidget* parent, cGraph& graph);

// Rename...: asks the new name (the field holding the current one); on OK
// renames the graph and re-sorts the Graphs menu of `bar`. Nothing when
// cancelled, or when the asking window or the graph went away meanwhile.
void RenameGraph(Prompts& prompts, QWidget* parent, cGraph& graph, MenuBar1& bar);

}  // namespace GraphCommands
