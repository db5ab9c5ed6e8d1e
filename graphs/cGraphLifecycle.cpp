// cGraph's registry operations: Delete and Duplicate.

#include "graphs/cGraph.h"

#include "core/Preferences.h"
#include "core/TimeHelpers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"

#include <QRegularExpression>

using namespace GraphSettingsKeys;

void cGraph::Delete()
{
    const GraphRef self = shared_from_this();
    if (mGraphs->GetGraphByID(UniqueID))
        mGraphs->UnregisterID(UniqueID);
    if (mGraphs->NameTaken(Name))
        mGraphs->UnregisterName(Name);
    MyMenuitem.reset();
    if (GraphViews::GraphEditorLink* editor = MyEditWindow)
        editor->Close();
    if (GraphViews::GraphEditorLink* editor = myEditGaugeWindow)
        editor->Close();
    // The window of a deleted graph closes too, however the graph was
    // deleted (its window, its editor, the host): no window is left showing
    // a graph that is gone. Its closing clears MyWindow.
    if (GraphViews::GraphWindowLink* window = MyWindow) {
        MyWindow = nullptr;
        window->Close();
    }
    // A deleted graph left in the work sets or with subscribers would still
    // be drawn by a redraw thread and sent to the host: take it out of
    // everything a thread or the host link can reach before it goes.
    mDeleted = true;
    mGraphs->workSets.RemoveGraphEverywhere(*this);
    SubscribedIDs.clear();
    openWindowAtNextImage = false;
    if (mGraphs->gGraphXML && MyXML)
        mGraphs->gGraphXML->removeContainer(MyXML);
    Globals::SavePreferences(mGraphs->state);
}

namespace {

// The duplicate's name: the base gets " (duplicate)" unless it says so in
// any letter case; a trailing number is kept as the counter and counts up
// until the name is free.
QString duplicateName(const GraphingModule& graphs, const QString& name)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    QStringList words = name.split(QLatin1Char(' '));
    QString base = name;
    QString counter;
    if (words.size() > 1 && number.match(words.last()).hasMatch()) {
        counter = words.takeLast();
        base = words.join(QLatin1Char(' '));
    } else if (words.size() == 1 && number.match(words.last()).hasMatch()) {
        counter = words.last();
        base.clear();
    }
    if (!base.contains(QStringLiteral("(duplicate)"), Qt::CaseInsensitive))
        base += QStringLiteral(" (duplicate)");
    QString candidate = counter.isEmpty() ? base : base + QLatin1Char(' ') + counter;
    while (graphs.NameTaken(candidate)) {
        const double current = counter.isEmpty() ? 0.0 : counter.toDouble();
        const double next = current + 1.0;
        if (!(next > current)) {
            // Too large to count on (2^53 and up): the taken name becomes
            // the base and a new counter starts after it.
            base = candidate;
            counter = QStringLiteral("1");
            candidate = base + QLatin1Char(' ') + counter;
            YieldToNextThread();
            continue;
        }
        counter = Str(next);
        candidate = base + QLatin1Char(' ') + counter;
        YieldToNextThread();
    }
    return candidate;
}

}  // namespace

GraphRef cGraph::Duplicate()
{
    const QString newName = duplicateName(*mGraphs, Name);
    CXMLRef copy = MyXML->Clone();
    copy->Name = kGraphNode;
    copy->SetDoubleValue(kUniqueID, Globals::uniqueMicroseconds());
    copy->SetStringValue(kName, newName);
    // The copy would write the same image file as this graph, each
    // overwriting the other's picture; it keeps the file settings but keeps
    // no file updated until the user switches that on for it.
    if (copy->GetBooleanValue(kKeepUpdated))
        copy->SetBooleanValue(kKeepUpdated, false);
    mGraphs->gGraphXML->InsertContainer(copy);
    auto graph = std::make_shared<cGraph>(*mGraphs);
    graph->LoadFromXML(copy);
    graph->ShowWindow();
    Globals::SavePreferences(mGraphs->state);
    return graph;
}
