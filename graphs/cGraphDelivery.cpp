// cGraph's picture delivery: the previews, the graph window and the
// subscribed host clients, and showing the graph's window and editor.

#include "graphs/cGraph.h"

#include "graphs/GraphPictureData.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"
#include "platform/ImageEncoding.h"

void cGraph::RedrawImageNow()
{
    if (mDeleted)
        return;
    if (MyEditWindow)
        MyEditWindow->SetPicture(LastImage);
    if (myEditGaugeWindow)
        myEditGaugeWindow->SetPicture(LastImage);
    if (MyWindow) {
        MyWindow->SetImage(LastImage);
        openWindowAtNextImage = false;
    } else if (openWindowAtNextImage && !LastImage.isNull()) {
        // The window shows with its first picture: without one it would
        // stay hidden, so it waits for the next.
        openWindowAtNextImage = false;
        if (GraphViews::Factory* views = mGraphs->views) {
            MyWindow = views->NewGraphWindow();
            MyWindow->Setup(*this);
            MyWindow->SetImage(LastImage);
        }
    }
    if (SubscribedIDs.empty() || LastImage.isNull())
        return;

    // One PNG and one payload per delivery, however many subscribers. The
    // picture is this delivery's own copy and the encoder touches nothing
    // shared, so the other threads run meanwhile.
    const QImage picture = LastImage;
    const LayerPointDataRef pointData = layerPointData;
    QByteArray png;
    {
        BatonRelease released;
        png = ImageEncoding::EncodePNG(picture);
    }
    if (mDeleted || png.isEmpty())
        return;
    const std::shared_ptr<MemoryBlock> payload = GraphPictureData::Build(png, pointData.get());
    // Every packet of a delivery is the same (the subscriber ids decide only
    // how many go out), so one packet is sent once per subscriber.
    const std::unique_ptr<cTargetCommand> packet =
        GraphPictureData::MakePacket(UniqueID, payload, GraphPictureData::ScaleFactor(mGraphs->state));
    const size_t count = SubscribedIDs.size();
    for (size_t i = 0; i < count && !mDeleted; ++i) {
        mGraphs->SendToHost(*packet);
        YieldToNextThread();
    }
}

void cGraph::ShowWindow()
{
    if (MyWindow) {
        MyWindow->Show();
        mGraphs->wakeupARedrawThread();
        return;
    }
    MyXML->SetBooleanValue(GraphSettingsKeys::kVisible, true);
    GraphViews::Factory* views = mGraphs->views;
    if (!LastImage.isNull() && views) {
        MyWindow = views->NewGraphWindow();
        MyWindow->Setup(*this);
        MyWindow->SetImage(LastImage);
        openWindowAtNextImage = false;
    } else {
        openWindowAtNextImage = true;
    }
    mGraphs->workSets.EnterRedraw(shared_from_this());
    mGraphs->wakeupARedrawThread();
}

void cGraph::ShowEditWindow()
{
    GraphViews::Factory* views = mGraphs->views;
    const QString kind = MyXML->GetStringValue(GraphSettingsKeys::kGraphType, GraphSettingsKeys::kDefaultGraphType);
    const bool lineGraph = kind.compare(GraphSettingsKeys::kDefaultGraphType, Qt::CaseInsensitive) == 0;
    GraphViews::GraphEditorLink*& editor = lineGraph ? MyEditWindow : myEditGaugeWindow;
    if (editor) {
        editor->Show();
        return;
    }
    if (!views)
        return;
    GraphViews::GraphEditorLink* made = lineGraph ? views->NewGraphEditor() : views->NewGaugeEditor();
    // No editor of this kind is installed (yet): nothing to open.
    if (!made)
        return;
    editor = made;
    made->SetupForGraph(*this);
    made->Show();
}
