// The settings of a series' "SavedQuery" element, its chart colour and its
// display name.
#include "graphs/series/cSavedQuery.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/TimeHelpers.h"
#include "graphs/series/SavedQueryKeys.h"
#include "platform/MemoryBlock.h"
#include "platform/NumberFormat.h"
#include "store/cDatabase.h"

#include <cmath>

using namespace SavedQueryKeys;

int cSavedQuery::chartAlpha(qint64 opacityPercent)
{
    // 2.55 * 80 is a hair above 204 in binary, so truncating would give 50
    // for 80 instead of 51: rounding is the only rule that hits the even
    // steps exactly, and it is applied to the odd ones alike.
    const double alpha = 255.0 - 2.55 * double(opacityPercent);
    return int(qint64(std::llround(alpha)) & 0xFF);
}

cSavedQuery::Color cSavedQuery::GetColor()
{
    return element("GetColor").GetColorValue(kColor);
}

qint64 cSavedQuery::GetColorInteger()
{
    CXML& xml = element("GetColorInteger");
    const QString text = xml.GetStringValue(kColor);
    const QStringList parts = text.split(u',');
    const qint64 alpha = chartAlpha(getTransparency());
    if (parts.size() < 3) {
        // A missing or cut colour draws in the default colour rather than
        // failing the whole graph at every redraw; said once per series.
        if (!m_loggedBadColour) {
            m_loggedBadColour = true;
            Globals::WriteLog(getUnitName() + QStringLiteral(": series colour \"") + text +
                                  QStringLiteral("\" is not \"red, green, blue\"; drawn in the default colour"),
                              Globals::kOrdinary);
        }
        return (alpha << 24) | (qint64(CXML::kTextColor) & 0xFFFFFF);
    }
    // Each part keeps only its last two hexadecimal digits (256 gives 00).
    const auto channel = [&](int i) { return qint64(Val(parts[i])) & 0xFF; };
    return (alpha << 24) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
}

double cSavedQuery::getDiscreteIndex()
{
    return element("getDiscreteIndex").GetDoubleValue(kDiscreteIndex, kDefaultDiscreteIndex);
}

QString cSavedQuery::GetDisplayName(bool expandTags)
{
    if (!MyXML)
        return QStringLiteral("no unit data");
    if (MyXML->ObjectExists(kDisplayName)) {
        const QString text = MyXML->GetStringValue(kDisplayName);
        return expandTags ? parseDisplayTags(text) : text;
    }
    if (MyUnit)
        return MyUnit->name;
    return QStringLiteral("unit not found");
}

bool cSavedQuery::getDrawOutline()
{
    return element("getDrawOutline").getBooleanValue(kDrawOutline, kDefaultDrawOutline);
}

bool cSavedQuery::getMouseData()
{
    return element("getMouseData").getBooleanValue(kMouseOver, kDefaultMouseOver);
}

QString cSavedQuery::GetPlotType()
{
    return element("GetPlotType").GetStringValue(kPlotType, kDefaultPlotType);
}

qint64 cSavedQuery::getPointer()
{
    return element("getPointer").GetIntegerValue(kPointerType, kDefaultPointerType);
}

QString cSavedQuery::GetPointType()
{
    return element("GetPointType").GetStringValue(kPointType, kDefaultPointType);
}

qint64 cSavedQuery::GetScaleIndex()
{
    return element("GetScaleIndex").GetIntegerValue(kScaleIndex, kDefaultScaleIndex);
}

qint64 cSavedQuery::getTransparency()
{
    return element("getTransparency").GetIntegerValue(kTrans, kDefaultTrans);
}

QString cSavedQuery::getUnitName()
{
    if (MyUnit)
        return MyUnit->name;
    CXML& xml = element("getUnitName");
    if (xml.ObjectExists(SavedQueryKeys::kName))
        return xml.GetStringValue(SavedQueryKeys::kName) + QStringLiteral(" (not found)");
    return QStringLiteral("(unit not found)");
}

QString cSavedQuery::parseDisplayTags(const QString& text)
{
    if (!MyUnit)
        return text;
    QString result = text;
    // "<value>" first, so a label that itself holds "<value>" keeps it.
    result.replace(QStringLiteral("<value>"), Globals::SpecialDisplayDoubleToString(MyUnit->CurrentValue()),
                   Qt::CaseInsensitive);
    // Every value other than exactly 0 is on here, negative ones included.
    const bool on = MyUnit->CurrentValue() != 0;
    QString label;
    if (MyUnit->unitXML)
        label = MyUnit->unitXML->GetStringValue(on ? QStringLiteral("ONLabel") : QStringLiteral("OFFLabel"));
    if (label.isEmpty())
        label = on ? QStringLiteral("on") : QStringLiteral("off");
    result.replace(QStringLiteral("<label>"), label, Qt::CaseInsensitive);
    return result;
}

void cSavedQuery::SetColor(Color colour)
{
    element("SetColor").SetColorValue(kColor, colour);
}

void cSavedQuery::SetDiscreteIndex(qint64 index)
{
    element("SetDiscreteIndex").SetIntegervalue(kDiscreteIndex, index);
}

void cSavedQuery::SetDisplayName(const QString& name)
{
    element("SetDisplayName").SetStringValue(kDisplayName, name);
}

void cSavedQuery::setDrawOutline(bool on)
{
    element("setDrawOutline").SetBooleanValue(kDrawOutline, on);
}

void cSavedQuery::setMouseData(bool on)
{
    element("setMouseData").SetBooleanValue(kMouseOver, on);
}

void cSavedQuery::SetPlotType(const QString& plotType)
{
    element("SetPlotType").SetStringValue(kPlotType, plotType);
}

void cSavedQuery::setPointer(qint64 shape)
{
    element("setPointer").SetIntegervalue(kPointerType, shape);
}

void cSavedQuery::SetPointType(const QString& pointType)
{
    element("SetPointType").SetStringValue(kPointType, pointType);
}

void cSavedQuery::SetScaleIndex(qint64 index)
{
    element("SetScaleIndex").SetIntegervalue(kScaleIndex, index);
}

void cSavedQuery::setTransparency(qint64 opacityPercent)
{
    element("setTransparency").SetIntegervalue(kTrans, opacityPercent);
}
