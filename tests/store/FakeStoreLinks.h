#pragma once
// Stand-ins for the providers the store reaches above itself, as plain
// functions a test fills. The graph registry installs itself on a catalogue
// while it lives; the others are handed to what uses them.

#include "store/IndexSupport.h"
#include "store/StoreLinks.h"

#include <functional>

class FakeGraphRegistry : public StoreLinks::GraphRegistry {
public:
    std::function<int()> count = [] { return 0; };
    // False: the graph at that position is gone.
    std::function<bool(int index)> exists = [](int) { return true; };
    std::function<QString(int index)> name = [](int index) { return QStringLiteral("graph %1").arg(index); };
    std::function<void(int index, cDatabase& unit)> dataHasUpdated;
    std::function<void(int index, cDatabase* unit)> invalidate;
    std::function<bool(AppleEvent& event)> getGraph;
    std::function<bool(AppleEvent& event)> getGraphList;

    // Heard by the units of `catalogue` and by the scripts served from it;
    // `catalogue` outlives the registry.
    explicit FakeGraphRegistry(IndexSupport& catalogue) : mCatalogue(catalogue) { catalogue.setGraphRegistry(this); }
    ~FakeGraphRegistry() override { mCatalogue.setGraphRegistry(nullptr); }

    int GetGraphCount() override { return count(); }
    bool HasGraph(int index) override { return exists(index); }
    QString GraphName(int index) override { return name(index); }
    void DataHasUpdated(int index, cDatabase& unit) override
    {
        if (dataHasUpdated)
            dataHasUpdated(index, unit);
    }
    void invalidateLocalCache(int index, cDatabase* unit) override
    {
        if (invalidate)
            invalidate(index, unit);
    }
    bool GetGraphAE(AppleEvent& event) override { return getGraph && getGraph(event); }
    bool GetGraphListAE(AppleEvent& event) override { return getGraphList && getGraphList(event); }

private:
    IndexSupport& mCatalogue;
};

class FakeVerifyRun : public StoreLinks::VerifyRun {
public:
    std::function<bool()> isActive = [] { return false; };
    std::function<void()> show;
    std::function<void(std::function<void(bool)> finished)> begin;

    bool active() override { return isActive(); }
    void showWindow() override
    {
        if (show)
            show();
    }
    void start(std::function<void(bool completed)> finished) override
    {
        if (begin)
            begin(std::move(finished));
    }
};

class FakeLoadingProgress : public StoreLinks::LoadingProgress {
public:
    std::function<void()> onShow;
    std::function<void()> onClose;
    std::function<void(qint64)> onMaximum;
    std::function<void(qint64)> onValue;
    std::function<void(const QString&)> onLabel;

    void show() override
    {
        if (onShow)
            onShow();
    }
    void close() override
    {
        if (onClose)
            onClose();
    }
    void setMaximum(qint64 maximum) override
    {
        if (onMaximum)
            onMaximum(maximum);
    }
    void setValue(qint64 value) override
    {
        if (onValue)
            onValue(value);
    }
    void setLabel(const QString& text) override
    {
        if (onLabel)
            onLabel(text);
    }
};
