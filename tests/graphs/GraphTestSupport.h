#pragma once
// Fixture of the graph model tests: a database folder of its own, the
// preferences in memory (saved into that folder), the redraw work sets and
// an empty registry, the graph registry installed for the store, windows
// that only record what they are given, and a renderer of the tests' own
// that draws a known picture and records every drawing.

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphRenderers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/GraphingModuleAE.h"
#include "graphs/GraphsStartup.h"
#include "graphs/QSGraphRequests.h"
#include "graphs/cGraph.h"
#include "graphs/cRedrawThread.h"
#include "graphs/gauges/GaugeRendering.h"
#include "graphs/linegraph/LineGraphRenderer.h"
#include "graphs/series/NewDatapointsWaiting.h"
#include "graphs/series/cSavedQuery.h"
#include "hostlink/cTargetCommand.h"
#include "platform/Baton.h"
#include "platform/cSemaphore.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/cDatabase.h"
#include "tests/support/FakeFileLayer.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <stdexcept>

namespace graphtest {

using namespace testsupport;
using namespace GraphSettingsKeys;

// Draws every graph as a 120 by 60 picture of one colour (the graph's
// "testColor" setting, else grey) and records what it drew. Tells a
// failure (no picture) or an error for the graphs named so.
class TestPictureRenderer : public GraphRenderers::LineGraphRenderer, public GraphRenderers::GaugeRenderer {
public:
    struct Drawing {
        const cGraph* graph = nullptr;
        QString name;
        bool deletedAtStart = false;
        QString reportType;
        QString startDate;
        QString endDate;
        GraphRenderers::GaugeKind kind = GraphRenderers::GaugeKind::HorizontalMeter;
        int orientation = 0;
        bool gauge = false;
    };

    QImage makeGraphTypeGraph(cGraph& graph) override { return draw(graph, false, {}, 0); }
    QImage makeGauge(cGraph& graph, GraphRenderers::GaugeKind kind, int orientation) override
    {
        return draw(graph, true, kind, orientation);
    }

    std::vector<Drawing> drawings;
    std::set<QString> failFor;
    std::set<QString> throwFor;
    // Hands the baton on while drawing, so threads interleave as real
    // drawings make them.
    bool yieldWhileDrawing = false;
    // Called at the start of every drawing, on the drawing thread.
    std::function<void()> onDrawing;

    int count(const QString& name) const
    {
        int n = 0;
        for (const Drawing& d : drawings)
            n += d.name == name;
        return n;
    }

    static QColor colourOf(const cGraph& graph)
    {
        return QColor(graph.MyXML->GetStringValue(QStringLiteral("testColor"), QStringLiteral("#808080")));
    }

private:
    QImage draw(cGraph& graph, bool gauge, GraphRenderers::GaugeKind kind, int orientation)
    {
        Drawing d;
        d.graph = &graph;
        d.name = graph.Name;
        d.deletedAtStart = graph.isDeleted();
        d.reportType = graph.GetReportType();
        d.startDate = graph.MyXML->GetStringValue(kStartDate);
        d.endDate = graph.MyXML->GetStringValue(kEndDate);
        d.gauge = gauge;
        d.kind = kind;
        d.orientation = orientation;
        drawings.push_back(d);
        if (onDrawing)
            onDrawing();
        if (yieldWhileDrawing)
            Baton::HandOn();
        if (throwFor.count(graph.Name))
            throw std::runtime_error("test renderer refuses " + graph.Name.toStdString());
        if (failFor.count(graph.Name))
            return {};
        QImage picture(120, 60, QImage::Format_RGB32);
        picture.fill(colourOf(graph));
        return picture;
    }
};

// Windows and menu entries that record what the model gives them.
struct FakeWindow : GraphViews::GraphWindowLink, GraphViews::GraphEditorLink {
    cGraph* bound = nullptr;
    std::vector<QImage> images;
    int shows = 0;
    QString title;
    bool closed = false;
    // The editor's own closing clears the graph's pointer to it.
    GraphViews::GraphEditorLink** backLink = nullptr;

    void Setup(cGraph& graph) override { bound = &graph; }
    void SetupForGraph(cGraph& graph) override { bound = &graph; }
    void SetImage(const QImage& picture) override
    {
        if (!picture.isNull())
            images.push_back(picture);
    }
    void SetPicture(const QImage& picture) override { images.push_back(picture); }
    void Show() override { ++shows; }
    void SetTitle(const QString& text) override { title = text; }
    void Close() override
    {
        closed = true;
        if (backLink)
            *backLink = nullptr;
    }
};

struct FakeMenuItem : GraphViews::GraphMenuLink {
    QString text;
    std::vector<QString>* removed = nullptr;
    ~FakeMenuItem() override
    {
        if (removed)
            removed->push_back(text);
    }
    void SetText(const QString& t) override { text = t; }
};

struct FakeViews : GraphViews::Factory {
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<std::unique_ptr<FakeWindow>> editors;
    std::vector<FakeMenuItem*> menuItems;
    std::vector<QString> removedMenuTexts;
    int sorts = 0;
    int frontmost = 0;

    GraphViews::GraphWindowLink* NewGraphWindow() override
    {
        windows.push_back(std::make_unique<FakeWindow>());
        return windows.back().get();
    }
    GraphViews::GraphEditorLink* NewGraphEditor() override
    {
        editors.push_back(std::make_unique<FakeWindow>());
        return editors.back().get();
    }
    GraphViews::GraphEditorLink* NewGaugeEditor() override { return NewGraphEditor(); }
    std::unique_ptr<GraphViews::GraphMenuLink> NewMenuItem(cGraph&, const QString& text) override
    {
        auto item = std::make_unique<FakeMenuItem>();
        item->text = text;
        item->removed = &removedMenuTexts;
        menuItems.push_back(item.get());
        return item;
    }
    void SortGraphMenu() override { ++sorts; }
    void BringToFront() override { ++frontmost; }
};

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        freshPreferences();
        useEmptyDatabaseIn(catalogue, dir.path());
        Globals::MakeColors(graphModel.state);
        graphModel.workSets.CreateRedrawWorkSets();
        catalogue.setGraphRegistry(&*registryLink);
        log.listen();
    }

    void TearDown() override
    {
        stopThreads();
        graphModel.workSets.DestroyRedrawWorkSets();
        // The graphs go before the program state they were made in.
        catalogue.setGraphRegistry(nullptr);
        registryLink.reset();
        madeModel.reset();
        // The ended threads' last log lines are posted to the main thread:
        // delivered here, they cannot reach the next test's log.
        QCoreApplication::sendPostedEvents();
    }

    // Empty preferences for the graph model, their file in the test's folder.
    void freshPreferences()
    {
        graphModel.state.PrefFolder = FolderItem(dir.filePath(QStringLiteral("Preferences")));
        graphModel.state.PrefRoot = std::make_shared<CXML>();
    }

    // The tests' renderer, views, file layer and catalogue.
    GraphingModule::Providers testProviders() { return {&renderer, &renderer, &views, &fileLayer, &catalogue}; }

    // The preferences' "SavedGraphs" and the registry, without threads.
    void prepareRegistry()
    {
        graphModel.gGraphXML = graphModel.state.PrefRoot->GetContainer(kSavedGraphs, 1);
        if (!graphModel.gGraphXML) {
            graphModel.gGraphXML = std::make_shared<CXML>();
            graphModel.gGraphXML->Name = kSavedGraphs;
            graphModel.state.PrefRoot->InsertContainer(graphModel.gGraphXML);
        }
        graphModel.addNewDatapointsSemaphore = std::make_unique<cSemaphore>(1);
        graphModel.getNextGraphWaitingSemaphore = std::make_unique<cSemaphore>(1);
        graphModel.chartTimeOffset = GraphingModule::kChartTimeOffset;
    }

    // A "GRAPH" document with a name and id, added to "SavedGraphs".
    CXMLRef savedGraph(const QString& name, double id, const QString& kind = QStringLiteral("graph"))
    {
        if (!graphModel.gGraphXML)
            prepareRegistry();
        auto doc = std::make_shared<CXML>();
        doc->Name = kGraphNode;
        doc->SetStringValue(kName, name);
        doc->SetDoubleValue(kUniqueID, id);
        doc->SetStringValue(kGraphType, kind);
        graphModel.gGraphXML->InsertContainer(doc);
        return doc;
    }

    // A registered graph bound to a new saved document.
    GraphRef addGraph(const QString& name, double id, const QString& kind = QStringLiteral("graph"))
    {
        auto graph = std::make_shared<cGraph>(graphModel);
        graph->LoadFromXML(savedGraph(name, id, kind));
        return graph;
    }

    IndexSupport::UnitRef makeUnit(const QString& name, double id)
    {
        return catalogue.MakeNewDatabaseWithName(name, id);
    }

    void startThreads() { graphModel.ResetRedrawThreads(); }

    void stopThreads()
    {
        for (const auto& thread : graphModel.gRedrawThreads) {
            if (!thread)
                continue;
            thread->doQuit = true;
            thread->Resume();
        }
        for (const auto& thread : graphModel.gRedrawThreads) {
            if (thread)
                waitUntil([&] { return thread->State() == cThread::ThreadState::NotRunning; }, 10000);
        }
        graphModel.DropEndedThreads();
    }

    bool inRedrawSet(const GraphRef& graph) const
    {
        return graphModel.workSets.RedrawNeededDictionary->contains(RedrawItem(graph));
    }

    QTemporaryDir dir;
    // Before the graph model, which finds the series' units in it.
    IndexSupport catalogue;
    TestPictureRenderer renderer;
    FakeViews views;
    // The picture files' writes, syncs and exchanges; faults set by a test.
    testsupport::FakeFileLayer fileLayer;
    // The program's own renderers, for the tests that draw real pictures.
    LineGraphRendering::Renderer realLineRenderer;
    GaugeRendering::Renderer realGaugeRenderer;
    // A fresh graph model for each test, dropped at its end; it reads the
    // catalogue's state, one state as in the program.
    std::optional<GraphingModule> madeModel{std::in_place, catalogue.state(), testProviders()};
    GraphingModule& graphModel = *madeModel;
    std::optional<GraphingModule::GraphRegistryLink> registryLink{std::in_place, graphModel};
    LogCapture log;
};

}  // namespace graphtest

namespace graphtest {

// Runs `work` on a worker thread of its own and waits (lending the baton)
// until it has ended.
class WorkerRun : public cThread {
public:
    explicit WorkerRun(std::function<void()> work) : mWork(std::move(work)) {}
    static void run(std::function<void()> work)
    {
        WorkerRun worker(std::move(work));
        worker.Start();
        testsupport::waitUntil([&] { return worker.State() == cThread::ThreadState::NotRunning; }, 10000);
    }

protected:
    void Run() override { mWork(); }

private:
    std::function<void()> mWork;
};

}  // namespace graphtest
