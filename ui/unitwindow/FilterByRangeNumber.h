#pragma once
// The range filter sheet of a unit window: OK removes from the window's
// unit every record whose value lies outside the maximum and minimum typed
// (read with the user's decimal and grouping separators); Cancel removes
// nothing. Empty fields remove nothing (RangeDeleteFields).

#include "ui/common/ControlTable.h"

#include <QDialog>
#include <QPointer>

class Prompts;
class UnitWindow;
class QLineEdit;

class FilterByRangeNumber : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 503;
    static constexpr int kHeight = 124;

    // A sheet of `parent`, which it reaches the unit through. A question
    // before the delete is asked through `prompts`, which outlives it.
    FilterByRangeNumber(UnitWindow* parent, Prompts& prompts);
    ~FilterByRangeNumber() override;

    static const ui::ControlTable& Controls();

    void OKButton_Action();
    void cancelButton_Action();

    QLineEdit& maxField() const { return *m_max; }
    QLineEdit& minField() const { return *m_min; }
    UnitWindow* MyParent() const { return m_parent; }

private:
    QPointer<UnitWindow> m_parent;
    Prompts& m_prompts;
    QLineEdit* m_max = nullptr;
    QLineEdit* m_min = nullptr;
};
