#pragma once
// The graph registry as the store and the scripts reach it
// (StoreLinks::GraphRegistry): the store tells every graph of a stored
// value or of data changed under its series, and the scripts' "GGDa" (a
// graph's picture as PNG, fitted to a bound) and "GGLs" (the graph names)
// are answered here. Main thread only.

#include "graphs/GraphingModule.h"
#include "store/StoreLinks.h"

class GraphingModule::GraphRegistryLink : public StoreLinks::GraphRegistry {
public:
    explicit GraphRegistryLink(GraphingModule& graphs) : mGraphs(graphs) {}

    int GetGraphCount() override;
    bool HasGraph(int index) override;
    QString GraphName(int index) override;
    void DataHasUpdated(int index, cDatabase& unit) override;
    void invalidateLocalCache(int index, cDatabase* unit) override;
    bool GetGraphAE(AppleEvent& event) override;
    bool GetGraphListAE(AppleEvent& event) override;

    // How long "GGDa" waits for a graph's first picture.
    static constexpr int kPictureWaitMs = 1000;

private:
    GraphingModule& mGraphs;
};
