#pragma once
// The units a run of failures or refusals has met, named in a line that does
// not grow with them: a full or read-only disk fails every unit of a home of
// thousands, and a line that named the unit whose turn it was read as if one
// unit had failed thousands of times. So a line names the first few units
// met, in the order met, and counts the others: "Hall, Porch" while they are
// few, "250 units: Hall, Porch, Lamp and 247 more" past that.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class UnitsMet {
public:
    // The units a text names; the others are counted.
    static constexpr int kUnitsNamed = 3;

    // `unit` failed or refused (again).
    void Meet(const QString& unit);
    // A new run begins, with `unit` alone, or with none.
    void Restart(const QString& unit);
    void Clear();

    qsizetype Count() const { return mUnits.size(); }
    // Whether `unit` is the only one met.
    bool OnlyUnit(const QString& unit) const { return mUnits.size() == 1 && mUnits.contains(unit); }
    // "Hall, Porch, Lamp", or "<n> units: Hall, Porch, Lamp and <n-3> more".
    QString Text() const;

private:
    QSet<QString> mUnits;
    QStringList mFirstUnits;  // the first kUnitsNamed of them, in order met
};
