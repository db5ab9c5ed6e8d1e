#pragma once
// What a gauge maker reads of its gauge and of the gauge's series. The
// graph model's cGraph and cSavedQuery answer it through a thin adapter;
// tests give their own. Every read goes to the live object at the moment it
// is made, because the makers yield after each zone and each series and
// the gauge editor may change settings in between.

#include "core/CXML.h"

#include <QString>

class GaugeSeriesSource {
public:
    virtual ~GaugeSeriesSource() = default;
    // The series has a unit (MyUnit) ...
    virtual bool hasUnit() = 0;
    // ... and this is its CurrentValue, which may load the unit from disk
    // and raise.
    virtual double unitCurrentValue() = 0;
    // The series' "SavedQuery" settings document; null when it has none.
    virtual CXMLRef MyXML() = 0;
    virtual bool getDrawOutline() = 0;
    virtual int GetColorInteger() = 0;
    virtual int getPointer() = 0;
    virtual QString GetDisplayName(bool parse) = 0;
};

class GaugeSource {
public:
    virtual ~GaugeSource() = default;
    // The gauge's "GRAPH" settings document; null when it has none.
    virtual CXMLRef MyXML() = 0;
    // Series in order (MyQueries); 0 when the gauge has none. Read again
    // after each series, so one added meanwhile is drawn too.
    virtual int seriesCount() = 0;
    virtual GaugeSeriesSource* series(int index) = 0;
    virtual QString Name() = 0;
    virtual QString fontBold() = 0;
    virtual QString fontNormal() = 0;
};
