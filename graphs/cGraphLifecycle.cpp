// cGraph's registry operations: Delete and Duplicate.

#include "graphs/cGraph.h"

#include "core/Preferences.h"
#include "core/TimeHelpers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "platform/Baton.h"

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
    Globals::SaveChangedPreferences(mGraphs->state, QStringLiteral("the deletion of a graph"),
                                    QStringLiteral("the graph is gone meanwhile"));
}

namespace {

// The counter plus one, worked on its decimal text: in binary doubles
// "0.14" plus one is 1.1400000000000001. The sum keeps the counter's own
// fraction digits, and a whole sum has no fraction. Counters of any length
// count exactly, so the search for a free name always moves on.
QString countUp(const QString& counter)
{
    if (counter.isEmpty())
        return QStringLiteral("1");
    const bool negative = counter.startsWith(QLatin1Char('-'));
    QString magnitude = negative ? counter.mid(1) : counter;
    const qsizetype point = magnitude.indexOf(QLatin1Char('.'));
    const qsizetype scale = point < 0 ? 0 : magnitude.size() - point - 1;
    if (point >= 0)
        magnitude.remove(point, 1);
    // Both as digit strings of one length: the counter's digits without the
    // point, and one at the counter's scale.
    QString one = QLatin1Char('1') + QString(scale, QLatin1Char('0'));
    const qsizetype width = qMax(magnitude.size(), one.size()) + 1;
    magnitude = magnitude.rightJustified(width, QLatin1Char('0'));
    one = one.rightJustified(width, QLatin1Char('0'));
    const auto digit = [](const QString& text, qsizetype i) { return text.at(i).unicode() - u'0'; };

    QString sum(width, QLatin1Char('0'));
    bool sumNegative = false;
    if (!negative) {
        int carry = 0;
        for (qsizetype i = width - 1; i >= 0; --i) {
            const int d = digit(magnitude, i) + digit(one, i) + carry;
            sum[i] = QLatin1Char(char('0' + d % 10));
            carry = d / 10;
        }
    } else {
        // -m + 1: one less than m below zero, or 1 - m above it.
        sumNegative = magnitude > one;  // same width: text order is number order
        const QString& larger = sumNegative ? magnitude : one;
        const QString& smaller = sumNegative ? one : magnitude;
        int borrow = 0;
        for (qsizetype i = width - 1; i >= 0; --i) {
            int d = digit(larger, i) - digit(smaller, i) - borrow;
            borrow = d < 0 ? 1 : 0;
            sum[i] = QLatin1Char(char('0' + d + 10 * borrow));
        }
    }

    QString whole = sum.left(width - scale);
    QString fraction = sum.right(scale);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    const bool isWhole = fraction.count(QLatin1Char('0')) == fraction.size();
    QString text = isWhole ? whole : whole + QLatin1Char('.') + fraction;
    if (sumNegative && text != QLatin1String("0"))
        text.prepend(QLatin1Char('-'));
    return text;
}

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
        counter = countUp(counter);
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
    Globals::SaveChangedPreferences(mGraphs->state, QStringLiteral("a duplicated graph"),
                                    QStringLiteral("the duplicate is shown meanwhile"));
    return graph;
}
