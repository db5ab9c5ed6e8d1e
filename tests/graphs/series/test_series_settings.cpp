// The series object and its "SavedQuery" settings: binding to a unit and an
// element, value ranges, the chart colour, display and unit names.

#include "SeriesTestSupport.h"

#include "core/CXMLErrors.h"
#include "platform/MemoryBlock.h"

using namespace seriestest;

namespace {

// The fixture adds nothing of its own; the units, the catalogue and seriesFor come from
// SeriesTest. The separate class only gives these tests a suite name of their own.
class SeriesSettings : public SeriesTest {};

// Returns an element with just its Name set and no keys, so each test decides which settings are
// present and which are missing.
CXMLRef savedQueryElement()
{
    auto element = std::make_shared<CXML>();
    element->Name = QStringLiteral("SavedQuery");
    return element;
}

}  // namespace

TEST_F(SeriesSettings, LoadFromXMLBindsTheNamedUnitAndRefreshesItsName)
{
    auto unit = addUnit(41, QStringLiteral("Porch Light"), ascending(3));
    auto element = savedQueryElement();
    // This number has to equal the id given to addUnit above, because the unit is looked up in the
    // catalogue by it.
    element->SetDoubleValue(QStringLiteral("UniqueID"), 41);
    // The stored name differs from the unit's on purpose: the check on "Name" below can pass only
    // if loading writes the unit's current name into the element.
    element->SetStringValue(QStringLiteral("Name"), QStringLiteral("Old Porch"));
    element->SetStringValue(QStringLiteral("PlotType"), QStringLiteral("OnOff"));

    cSavedQuery series;
    series.LoadFromXML(element, &catalogue);
    EXPECT_EQ(series.MyUnit, unit);
    // Comparing shared pointers compares addresses, so this proves that the series holds the
    // caller's own element and not a copy. Later setter calls therefore change the caller's
    // settings.
    EXPECT_EQ(series.MyXML, element);
    EXPECT_EQ(element->GetStringValue(QStringLiteral("Name")), QStringLiteral("Porch Light"));
    EXPECT_FALSE(series.DataValidForAdjustment);

    // A unit that is gone leaves the series unbound and the element as it was.
    auto orphan = savedQueryElement();
    orphan->SetDoubleValue(QStringLiteral("UniqueID"), 99);
    orphan->SetStringValue(QStringLiteral("Name"), QStringLiteral("Shed"));
    cSavedQuery unbound;
    unbound.LoadFromXML(orphan, &catalogue);
    EXPECT_EQ(unbound.MyUnit, nullptr);
    EXPECT_EQ(orphan->GetStringValue(QStringLiteral("Name")), QStringLiteral("Shed"));
    // Without a unit the name falls back to the one stored in the element, with a suffix that
    // marks it as lost.
    EXPECT_EQ(unbound.getUnitName(), QStringLiteral("Shed (not found)"));

    EXPECT_THROW(unbound.LoadFromXML(nullptr, &catalogue), NilObjectException);
}

TEST_F(SeriesSettings, RebindingKeepsTheStyleAndClearsTheLoadedState)
{
    auto first = addUnit(1, QStringLiteral("Kitchen"), ascending(3));
    auto second = addUnit(2, QStringLiteral("Hall"), ascending(3));
    auto series = seriesFor(first);
    EXPECT_EQ(series->MyXML->Name, QStringLiteral("SavedQuery"));
    series->SetPlotType(QStringLiteral("discreet"));
    series->SetColor(0x00FF3333);
    series->SetDisplayName(QStringLiteral("Heat"));
    // Set by hand so that the check after the rebinding sees a real change. Points loaded for the
    // first unit must not pass as valid data for the second.
    series->DataValidForAdjustment = true;

    series->SetupForNew(second);
    EXPECT_EQ(series->MyUnit, second);
    EXPECT_EQ(series->MyXML->GetDoubleValue(QStringLiteral("UniqueID")), 2);
    EXPECT_EQ(series->MyXML->GetStringValue(QStringLiteral("Name")), QStringLiteral("Hall"));
    EXPECT_EQ(series->GetPlotType(), QStringLiteral("discreet"));
    // The colour is stored as decimal red, green, blue text: 0x00FF3333 splits into FF, 33 and 33,
    // which gives 255, 51, 51.
    EXPECT_EQ(series->MyXML->GetStringValue(QStringLiteral("color")), QStringLiteral("255, 51, 51"));
    EXPECT_EQ(series->GetDisplayName(false), QStringLiteral("Heat"));
    EXPECT_FALSE(series->DataValidForAdjustment);

    EXPECT_THROW(series->SetupForNew(nullptr), NilObjectException);
    // A null unit is refused before the element is touched, so the series still names the unit of
    // the last successful binding.
    EXPECT_EQ(series->MyXML->GetStringValue(QStringLiteral("Name")), QStringLiteral("Hall"));
}

TEST_F(SeriesSettings, DebugFlagReachesTheBoundUnit)
{
    auto unit = addUnit(3, QStringLiteral("Den"), ascending(2));
    auto series = seriesFor(unit);
    series->setDEBUGAddDatapoint(true);
    EXPECT_TRUE(series->DEBUGAddDatapoint());
    EXPECT_TRUE(unit->DEBUGAddDatapoint);
    // With no unit to pass the flag on to, the setter must still keep it on the series and not
    // fail.
    cSavedQuery unbound;
    unbound.setDEBUGAddDatapoint(true);
    EXPECT_TRUE(unbound.DEBUGAddDatapoint());
}

// CalculateRanges does two jobs in one pass: it widens the range the caller passes by reference,
// shared between series, and it records this series' own extremes in MaxValue and MinValue. The
// two can differ, so each case checks both.
TEST_F(SeriesSettings, CalculateRangesWidensOnlyWithStrictComparisons)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        double max, min;          // on entry
        double wantMax, wantMin;  // caller's range after
        double wantMaxValue, wantMinValue;
    };
    // In the second case 1, 2 and 3 each raise max from -1000, so none of them is tried against
    // min and the caller's min stays 1000, while the series' own minimum is 1. In the third, 4
    // raises max, every comparison with not-a-number is false, and 1 is neither above 4 nor below
    // 0.
    const Case cases[] = {
        {"mixed values", {5, -3, 2}, 0, 0, 5, -3, 5, -3},
        // A value that raises max is not compared with min.
        {"ascending with max below min", {1, 2, 3}, -1000, 1000, 3, 1000, 3, 1},
        {"not-a-number changes nothing", {4, std::nan(""), 1}, 0, 0, 4, 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cSavedQuery series;
        // Filling ValueCache is enough: the calculation needs no dates, no unit and no element.
        series.ValueCache.assign(c.values.begin(), c.values.end());
        double max = c.max, min = c.min;
        series.CalculateRanges(max, min);
        EXPECT_EQ(max, c.wantMax);
        EXPECT_EQ(min, c.wantMin);
        EXPECT_EQ(series.MaxValue, c.wantMaxValue);
        EXPECT_EQ(series.MinValue, c.wantMinValue);
    }
    // With no values, both the extremes from an earlier calculation and the caller's range stay as
    // they were. The 7 and -7 are there to show that nothing is reset to zero.
    cSavedQuery empty;
    empty.MaxValue = 7;
    empty.MinValue = -7;
    double max = 1, min = 0;
    empty.CalculateRanges(max, min);
    EXPECT_EQ(empty.MaxValue, 7);
    EXPECT_EQ(empty.MinValue, -7);
    EXPECT_EQ(max, 1);
}

TEST_F(SeriesSettings, ANewElementReadsTheDefaults)
{
    auto series = seriesFor(addUnit(4, QStringLiteral("Attic"), ascending(2)));
    EXPECT_EQ(series->GetPlotType(), QStringLiteral("smooth"));
    EXPECT_EQ(series->GetPointType(), QStringLiteral("none"));
    EXPECT_EQ(series->GetScaleIndex(), 0);
    EXPECT_EQ(series->getDiscreteIndex(), 1);
    EXPECT_EQ(series->getTransparency(), 100);
    EXPECT_EQ(series->getPointer(), 5);
    EXPECT_FALSE(series->getDrawOutline());
    EXPECT_FALSE(series->getMouseData());
    EXPECT_EQ(series->GetColor(), CXML::kTextColor);

    // Setters store what they are given, vocabulary or not.
    series->SetPlotType(QStringLiteral("zigzag"));
    series->setPointer(12);
    series->SetScaleIndex(2);
    series->SetDiscreteIndex(6);
    series->setMouseData(true);
    series->setDrawOutline(true);
    series->SetPointType(QStringLiteral("box"));
    EXPECT_EQ(series->GetPlotType(), QStringLiteral("zigzag"));
    EXPECT_EQ(series->getPointer(), 12);
    EXPECT_EQ(series->GetScaleIndex(), 2);
    EXPECT_EQ(series->getDiscreteIndex(), 6);
    EXPECT_TRUE(series->getMouseData());
    EXPECT_TRUE(series->getDrawOutline());
    EXPECT_EQ(series->GetPointType(), QStringLiteral("box"));

    // A series that was never bound has no element, so getters and setters that go through it
    // throw. GetDisplayName is the exception and answers with a fixed text.
    cSavedQuery bare;
    EXPECT_THROW(bare.GetPlotType(), NilObjectException);
    EXPECT_THROW(bare.SetColor(0), NilObjectException);
    EXPECT_EQ(bare.GetDisplayName(true), QStringLiteral("no unit data"));
}

TEST_F(SeriesSettings, ChartColourFromColourAndOpacity)
{
    struct Case {
        const char* colour;  // nullptr: key absent
        int opacity;         // -1: "Trans" absent
        // Signed 64 bits, because a colour with a high alpha such as 0xFFFF3333 does not fit a
        // signed 32-bit integer and would turn negative.
        qint64 want;
    };
    // The top byte is transparency, the reverse of opacity: (100 - opacity) * 255 / 100. Opacity
    // 80 gives 20 * 2.55 = 51, or 0x33, and an absent "Trans" counts as 100, so 0x00. A part that
    // is not a number counts as 0, and a fourth part is ignored. At 110 the result is -25.5,
    // rounded to -26, whose low byte is 0xE6.
    const Case cases[] = {
        {"255, 51, 51", -1, 0x00FF3333},
        {"255, 51, 51", 100, 0x00FF3333},
        {"255, 51, 51", 0, 0xFFFF3333},
        {"255, 51, 51", 80, 0x33FF3333},
        // The odd steps round half away from zero: 25.5 -> 26 (0x1A) ...
        {"255, 51, 51", 90, 0x1AFF3333},
        {"255, 51, 51", 70, 0x4DFF3333},
        {"255, 51, 51", 50, 0x80FF3333},
        {"255, 51, 51", 30, 0xB3FF3333},
        {"255, 51, 51", 10, 0xE6FF3333},
        // Only the last two hexadecimal digits of a part count.
        {"256,1,2,99", 100, 0x00000102},
        {"x, 7, 8", 100, 0x00000708},
        // An opacity above 100 gives a negative alpha, cut to its low byte.
        {"0, 0, 0", 110, 0xE6000000},
    };
    auto series = seriesFor(addUnit(5, QStringLiteral("Lamp"), ascending(2)));
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QString::fromLatin1(c.colour)).arg(c.opacity).toStdString());
        series->MyXML->SetStringValue(QStringLiteral("color"), QString::fromLatin1(c.colour));
        // All cases share one series, so a case without an opacity has to remove the key;
        // otherwise the value set by an earlier case would remain.
        if (c.opacity < 0)
            series->MyXML->removeObject(QStringLiteral("Trans"));
        else
            series->setTransparency(c.opacity);
        EXPECT_EQ(series->GetColorInteger(), c.want);
    }
    // A cut or missing colour draws in the default colour with the
    // series' opacity instead of failing the graph.
    series->setTransparency(60);
    series->MyXML->SetStringValue(QStringLiteral("color"), QStringLiteral("10,20"));
    // Two parts are too few for a colour, so the default is taken. The opacity of 60 still
    // applies: 40 * 2.55 = 102, or 0x66.
    EXPECT_EQ(series->GetColorInteger(), 0x66000000 | CXML::kTextColor);
    series->MyXML->removeObject(QStringLiteral("color"));
    EXPECT_EQ(series->GetColorInteger(), 0x66000000 | CXML::kTextColor);
    // GetColor gives the plain colour: "Trans" is still 60 here, yet no alpha is added.
    EXPECT_EQ(series->GetColor(), CXML::kTextColor);
}

TEST_F(SeriesSettings, DisplayAndUnitNames)
{
    auto unit = addUnit(6, QStringLiteral("Thermostat"), {{3.0e9, 21.5}});
    auto unitDocument = std::make_shared<CXML>();
    unitDocument->SetStringValue(QStringLiteral("ONLabel"), QStringLiteral("heating"));
    unitDocument->SetStringValue(QStringLiteral("OFFLabel"), QStringLiteral(""));

    struct Case {
        const char* name;
        bool bound;
        const char* displayName;  // nullptr: key absent
        double value;
        bool hostDocument;
        bool expand;
        const char* want;
    };
    // Tags match in any letter case. A value of 0 picks the off label and any other value tried
    // here the on label, with plain "on" and "off" as fallbacks. In the last case the on label
    // itself contains a value tag, which must come out as written: text put in for one tag is not
    // expanded again.
    const Case cases[] = {
        {"absent, bound", true, nullptr, 0, false, true, "Thermostat"},
        {"absent, unbound", false, nullptr, 0, false, true, "unit not found"},
        {"present and empty", true, "", 0, false, true, ""},
        {"tags expanded", true, "<label> at <VALUE>", 21.5, true, true, "heating at 21.5"},
        {"tags kept for the editors", true, "<label> at <value>", 21.5, true, false, "<label> at <value>"},
        {"off with an empty OFFLabel", true, "<Label>", 0, true, true, "off"},
        {"negative values are on", true, "<label>", -1, true, true, "heating"},
        {"no host document", true, "<label>", 3, false, true, "on"},
        {"unbound keeps its tags", false, "<label> <value>", 0, false, true, "<label> <value>"},
        {"a label holding <value> keeps it", true, "<label>", 2, true, true, "<value>!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto series = seriesFor(unit);
        // The unit is dropped only after seriesFor has filled the element, which gives a series
        // whose settings outlived its unit.
        if (!c.bound)
            series->MyUnit = nullptr;
        // A null name leaves the key out altogether, which is not the same as storing an empty
        // one: only an absent key falls back to the unit's name.
        if (c.displayName)
            series->SetDisplayName(QString::fromLatin1(c.displayName));
        unit->setCurrentValue(c.value);
        // The label depends on the text of the case's name, compared by content through
        // string_view. If that case is renamed, change it here too, or it will run with "heating"
        // and fail.
        unitDocument->SetStringValue(QStringLiteral("ONLabel"),
                                     QString::fromLatin1(std::string_view(c.name) == "a label holding <value> keeps it"
                                                             ? "<value>!"
                                                             : "heating"));
        unit->unitXML = c.hostDocument ? unitDocument : nullptr;
        EXPECT_EQ(series->GetDisplayName(c.expand), QString::fromLatin1(c.want));
    }

    // The name is tried in three steps, and the order of the removals walks through them: the
    // bound unit's name, then the name stored in the element, then a fixed text.
    auto series = seriesFor(unit);
    EXPECT_EQ(series->getUnitName(), QStringLiteral("Thermostat"));
    series->MyUnit = nullptr;
    EXPECT_EQ(series->getUnitName(), QStringLiteral("Thermostat (not found)"));
    series->MyXML->removeObject(QStringLiteral("Name"));
    EXPECT_EQ(series->getUnitName(), QStringLiteral("(unit not found)"));
}
