#pragma once
// The datapoint list: one unit's records between two dates, a row per
// record (date, value), loaded in blocks of 100 on a 100 ms timer so the
// program stays responsive over a long range and the user may stop it.
// Selected records can be deleted from the unit's store and the list saved
// as "query.csv". Every query opens a window of its own.
//
// The window holds the unit it was opened for, not its id: once that unit
// is deleted the list stops loading, its title says the unit is gone, and
// Delete removes nothing, also of a unit that has taken the id since.
//
// The list is the shared ListBox: a row is an item of its model, never a
// widget, and only the visible rows are drawn, so a year of minute records
// costs memory for its rows and nothing more to draw.

#include "platform/DateValue.h"
#include "ui/common/ControlTable.h"
#include "ui/common/HeldUnit.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class FileLayer;
class Prompts;
class cCacheStream;
class IndexSupport;
class cDatabase;
class ListBox;
class QLabel;

namespace ui {
class MenuModel;
}

class QueryListWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 493;
    static constexpr int kHeight = 300;
    static constexpr int kBlockRecords = 100;
    static constexpr int kBlockMs = 100;

    // Queries the units of `catalogue`; the saved lists are written through
    // `files`, and the user is asked through `prompts`. `menus`: where the
    // window registers Close, Delete and Save and gets its menu bar; none: no
    // commands. All outlive the window.
    QueryListWindow(IndexSupport& catalogue, FileLayer& files, Prompts& prompts, ui::MenuModel* menus = nullptr);
    ~QueryListWindow() override;

    static const ui::ControlTable& Controls();

    // Sets the window up for one unit and range, lists the first block and
    // starts the timer for the rest.
    void RunQuery(double unitID, const DateValue& startDate, const DateValue& endDate);
    // One block of at most 100 records.
    void loadBlock();
    void CancelButton_Action();
    // EditClear: deletes the selected records after the user confirms.
    bool EditClear_Action();
    // FileSave: the list as a text file ("query.csv" proposed).
    bool FileSave_Action();
    // Writes the rows, in the order shown, to `path`; false (logged) when
    // the file could not be written.
    bool SaveRows(const QString& path);
    // A date as the unit windows show it: short date, a blank, long time.
    static QString DateText(const DateValue& date);
    // The value column's text of a record value.
    static QString ValueText(double value);

    ListBox& list() const { return *m_list; }
    bool loading() const { return bool(m_reader); }
    QTimer& loadBlockTimer() { return m_timer; }

private:
    void finishLoading();
    // The unit is gone: loading stops and the title and the status say so.
    void markUnitGone();
    void ListBox1_CompareRows(int row1, int row2, int column, int& result, bool& handled) const;

    IndexSupport& m_catalogue;
    FileLayer& m_files;
    Prompts& m_prompts;
    DateValue m_start;
    DateValue m_end;
    ui::HeldUnit m_held;
    std::unique_ptr<cCacheStream> m_reader;
    QTimer m_timer;
    ListBox* m_list = nullptr;
    QLabel* m_dates = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_wheel = nullptr;
    QWidget* m_cancel = nullptr;
};
