/*
 * Gives a graph typed access to its settings document and ties it to the registry, its menu item
 * and its windows. The accessors read and write MyXML directly, so LoadFromXML must have bound a
 * document before they are called. Loading copies type, id and name into fields, registers the
 * graph unless it is detached, and then loads its series. A later rename keeps the document, menu
 * item, titles and name index in step.
 */
#include "graphs/cGraph.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "core/TimeHelpers.h"
#include "graphs/ChartColour.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "graphs/GraphingModule.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"

#include <cmath>

using namespace GraphSettingsKeys;

cGraph::cGraph(GraphingModule& graphs) : mGraphs(&graphs) {}
cGraph::~cGraph() = default;

// ---- settings accessors ----

namespace {
// Settings kept per axis have the axis number appended to their key, so axis 2 uses the prefix
// followed by "2".
QString axisKey(const QString& prefix, qint64 axis)
{
    return prefix + QString::number(axis);
}
}  // namespace

bool cGraph::GetAppendDate() const
{
    return MyXML->GetBooleanValue(kAppendDate);
}
bool cGraph::GetAutoscale(qint64 axis) const
{
    // An axis without a stored choice is autoscaled.
    return MyXML->getBooleanValue(axisKey(kAutoscale, axis), true);
}
bool cGraph::GetDrawBackground() const
{
    return MyXML->GetBooleanValue(kDrawBackground);
}
QString cGraph::GetHeight() const
{
    return MyXML->GetStringValue(kHeight, kDefaultHeight);
}
bool cGraph::GetKeepUpdated() const
{
    return MyXML->GetBooleanValue(kKeepUpdated);
}
QString cGraph::GetLegendLocation() const
{
    return MyXML->GetStringValue(kLegendLocation, kDefaultLegendLocation);
}
std::optional<DateValue> cGraph::GetReportDate() const
{
    return MyXML->getDate(kReportDate);
}
QString cGraph::GetReportType() const
{
    return MyXML->GetStringValue(kReportType, kDefaultReportType);
}
QString cGraph::GetSecondaySuffix() const
{
    return MyXML->GetStringValue(kSuffix2);
}
QString cGraph::GetSuffix() const
{
    return MyXML->GetStringValue(kSuffix);
}
QString cGraph::GetWidth() const
{
    return MyXML->GetStringValue(kWidth, kDefaultWidth);
}

void cGraph::SetAppendDate(bool value)
{
    MyXML->SetBooleanValue(kAppendDate, value);
}
void cGraph::SetAutoscale(bool value, qint64 axis)
{
    MyXML->SetBooleanValue(axisKey(kAutoscale, axis), value);
}
void cGraph::SetDrawBackground(bool value)
{
    MyXML->SetBooleanValue(kDrawBackground, value);
}
void cGraph::SetHeight(const QString& value)
{
    MyXML->SetStringValue(kHeight, value);
}
void cGraph::SetImageSaveType(const QString& value)
{
    MyXML->SetStringValue(kImageFormat, value);
}
void cGraph::SetKeepUpdated(bool value)
{
    MyXML->SetBooleanValue(kKeepUpdated, value);
}
void cGraph::SetLegendLocation(const QString& value)
{
    MyXML->SetStringValue(kLegendLocation, value);
}
void cGraph::SetSecondarySuffix(const QString& value)
{
    MyXML->SetStringValue(kSuffix2, value);
}
void cGraph::SetSuffix(const QString& value)
{
    MyXML->SetStringValue(kSuffix, value);
}
void cGraph::SetWidth(const QString& value)
{
    MyXML->SetStringValue(kWidth, value);
}
// Stores the limit only; the axis's autoscale setting has its own key and stays as it was.
void cGraph::SetYAxisEnd(double value, qint64 axis)
{
    MyXML->SetDoubleValue(axisKey(kYAxisEnd, axis), value);
}
void cGraph::SetYAxisStart(double value, qint64 axis)
{
    MyXML->SetDoubleValue(axisKey(kYAxisStart, axis), value);
}

void cGraph::SetReportDate(const std::optional<DateValue>& date)
{
    MyXML->SetDate(kReportDate, date);
    // The loaded range belongs to the old day.
    invalidateLocalCache(nullptr);
}

void cGraph::SetReportType(const QString& value)
{
    MyXML->SetStringValue(kReportType, value);
    // What is loaded was read for the old report type, so it is dropped as for a new date.
    invalidateLocalCache(nullptr);
}

// ---- chart fonts and colours ----

QString cGraph::baseFontName() const
{
    if (!MyXML)
        throw NilObjectException("cGraph.baseFontName: the graph has no settings document");
    // The graph's own font comes first, then the one in the preferences, then the built-in
    // default. The key's presence decides, so an empty name stored in the graph is returned as it
    // is.
    if (MyXML->ObjectExists(kFont))
        return MyXML->GetStringValue(kFont);
    if (const CXMLRef& preferences = graphs().state.PrefRoot)
        return preferences->GetStringValue(kPrefFont, kDefaultFontName);
    return kDefaultFontName;
}

QString cGraph::fontNormal() const
{
    // The part after the bar picks the style of the same font: Arial gives "Arial|0" here,
    // "Arial|1" for bold and "Arial|3" for bold italic.
    return baseFontName() + QStringLiteral("|0");
}
QString cGraph::fontBold() const
{
    return baseFontName() + QStringLiteral("|1");
}
QString cGraph::fontBoldItalic() const
{
    return baseFontName() + QStringLiteral("|3");
}

qint64 cGraph::translateColorAndOpacity(CXML::Color color, qint64 opacity) const
{
    // The step through quint32 keeps a colour with its top bit set positive: 0x80FF0000 becomes
    // 2164195328, where widening it as a signed 32-bit number would give -2130771968.
    return qint64(quint32(ChartColour::translateColorAndOpacity(color, double(opacity))));
}

// ---- binding and naming ----

QString cGraph::menuText(const QString& name) const
{
    const QString title = MyXML->GetStringValue(kTitle);
    // The title is added only when it says more than the name: "Rain" titled "rain" stays "Rain",
    // while the title "Last day" gives "Rain (Last day)".
    if (!title.isEmpty() && title.compare(name, Qt::CaseInsensitive) != 0)
        return name + QStringLiteral(" (") + title + QStringLiteral(")");
    return name;
}

void cGraph::makeOrRetitleMenuItem(const QString& text)
{
    if (mDetached)
        return;
    // An item once made is retitled, so loading or renaming again adds no second one.
    if (MyMenuitem) {
        MyMenuitem->SetText(text);
        return;
    }
    // Without views MyMenuitem stays null, and a later call tries again.
    if (GraphViews::Factory* views = mGraphs->views)
        MyMenuitem = views->NewMenuItem(*this, text);
}

void cGraph::LoadFromXML(const CXMLRef& element)
{
    // Bound first, since everything below reads through it. The reference is to the element
    // itself, so the setters change the document it belongs to.
    MyXML = element;
    // The setting is switched off in the document itself, so it stays off after
    // soDisableGraphSaves is cleared, until it is set again.
    if (mGraphs->state.soDisableGraphSaves && MyXML->getBooleanValue(kKeepUpdated, false)) {
        SetKeepUpdated(false);
        Globals::WriteLog(QStringLiteral("saves disabled for graph ") + MyXML->GetStringValue(kName),
                          Globals::kOrdinary);
    }
    graphType = MyXML->GetStringValue(kGraphType, kDefaultGraphType);
    // The id and name must be set before the registration below, which files the graph under them.
    // A document without an id gets a fresh one from the clock.
    UniqueID = MyXML->ObjectExists(kUniqueID) ? MyXML->GetDoubleValue(kUniqueID) : Globals::uniqueMicroseconds();
    Name = MyXML->GetStringValue(kName);
    if (!mDetached) {
        // shared_from_this needs the graph to be owned by a shared pointer already, so loading
        // cannot be done from a constructor.
        mGraphs->RegisterByID(shared_from_this());
        mGraphs->RegisterName(Name, shared_from_this());
    }
    loadSeries();
    makeOrRetitleMenuItem(menuText(Name));
    if (MyXML->getBooleanValue(kDebugAddDatapoint, false))
        setDEBUGAddDatapoint(true);
}

void cGraph::SetName(const QString& name)
{
    MyXML->SetStringValue(kName, name);
    makeOrRetitleMenuItem(menuText(name));
    if (MyWindow)
        MyWindow->SetTitle(GraphViews::WindowTitle(name));
    // The old entry must go before the new one is made. Letter case is ignored in the index, so
    // for a change from "rain" to "Rain" the reverse order would remove the entry just added. Name
    // still holds the old name here.
    if (!Name.isEmpty())
        mGraphs->UnregisterName(Name, *this);
    Name = name;
    mGraphs->RegisterName(Name, shared_from_this());
    if (MyEditWindow)
        MyEditWindow->SetTitle(QStringLiteral("Edit Graph: ") + name);
    if (myEditGaugeWindow)
        myEditGaugeWindow->SetTitle(QStringLiteral("Edit Gauge: ") + name);
}

// ---- diagnostics ----

void cGraph::logTime(double start)
{
    // The start must be a reading of Globals::cocoaMicroseconds(); the difference is logged in
    // whole microseconds, 1500.7 as 1500.
    Globals::WriteLog(QStringLiteral("GRAPH: ") + Name + QStringLiteral(" total draw time: ") +
                          QString::number(qint64(std::floor(Globals::cocoaMicroseconds() - start))),
                      Globals::kOrdinary);
}

// Ignores the date and returns a null image, which callers must be ready for.
QImage cGraph::RebuildForAlternateDate(const std::optional<DateValue>&)
{
    Globals::WriteLog(QStringLiteral("rebuild for alternative date not supported"), Globals::kOrdinary);
    return {};
}
