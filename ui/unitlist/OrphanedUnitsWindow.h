#pragma once
// "Manage Orphaned Units": the stored units that the host no longer
// reports, to be taken off the list or deleted with their stored data
// after one yes/no question.
//
// A unit is orphaned only once the host's unit list has arrived over the
// connection that is up now and has not marked the unit present: before
// that, every unit looks unreported and none may be offered for deletion.
// Delete checks each unit again just before deleting it, since the host
// may have reported it after the list was built.
//
// Its opener keeps at most one window; it shows itself when made.

#include "ui/common/ControlTable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class ListBox;
class Prompts;
class QuenstarLink;
class QLabel;
class QPushButton;
class IndexSupport;
class cDatabase;
namespace ui {
class MenuModel;
}

class OrphanedUnitsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 456;
    static constexpr int kHeight = 590;
    // The explanation's four lines of the layout need a size below the
    // system font's to fit its 67 pixels with the metric twin's widths.
    static constexpr int kExplanationFontPixels = 12;
    static inline const QString kTitle = QStringLiteral("Manage Orphaned Units");
    static inline const QString kExplanation = QStringLiteral(
        "The following list of units are still stored in your Vemo database but they were not found in the most "
        "recent connection to Quenstar. You can edit the list by selecting units and using the Remove From List "
        "button if you do not wish to delete them at this time.");
    // Shown instead of the explanation while no unit can be called
    // orphaned.
    static inline const QString kNoUnitList = QStringLiteral(
        "There is currently no active connection to Quenstar, or Quenstar has not sent its unit list yet, so no "
        "unit can be listed as orphaned. Connect to Quenstar and press Refresh List.");

    // The open window kept in `open` brought forward, or a new one (shown,
    // list built, and kept there) listing the units of `catalogue`, that
    // asks `link` whether the unit list arrived, asking before a delete
    // through `prompts`, showing the bar of `menus` (none: no menu bar). All
    // outlive it.
    static OrphanedUnitsWindow* Show(QPointer<OrphanedUnitsWindow>& open, IndexSupport& catalogue,
                                     const QuenstarLink& link, Prompts& prompts, ui::MenuModel* menus = nullptr);
    // The window kept in `open` while it is open; none once it has closed.
    static OrphanedUnitsWindow* current(const QPointer<OrphanedUnitsWindow>& open);

    // Whether the unit counts as orphaned now: still in the catalogue, the
    // host's unit list has arrived over the current connection of `link`,
    // and that list did not mark it present.
    static bool isOrphaned(IndexSupport& catalogue, const QuenstarLink& link, const cDatabase& unit);
    // Whether any unit of the catalogue is orphaned: the enabling rule of
    // the menu item that opens this window.
    static bool anyOrphaned(IndexSupport& catalogue, const QuenstarLink& link);

    ListBox* Listbox1() const { return mList; }
    QLabel* Label1() const { return mExplanation; }
    QLabel* CountLabel() const { return mCount; }
    QPushButton* removeFromListButton() const { return mRemove; }
    QPushButton* refreshButton() const { return mRefresh; }
    QPushButton* CancelButton() const { return mCancel; }
    QPushButton* DeleteButton() const { return mDelete; }

    void BuildList();

    // The window's controls.
    static const ui::ControlTable& Controls();

protected:
    // Closed, it is no longer the window Show() brings forward (it is
    // deleted soon after); nothing is saved.
    void closeEvent(QCloseEvent* event) override;

private:
    OrphanedUnitsWindow(IndexSupport& catalogue, const QuenstarLink& link, Prompts& prompts, ui::MenuModel* menus);
    void makeControls(QWidget* content);
    void showCount();
    void removeFromListButton_Action();
    void DeleteButton_Action();

    const QuenstarLink& mLink;
    Prompts& mPrompts;
    QLabel* mExplanation;
    QLabel* mCount;
    ListBox* mList;
    QPushButton* mRemove;
    QPushButton* mRefresh;
    QPushButton* mCancel;
    QPushButton* mDelete;
    IndexSupport& mCatalogue;
    bool mClosed = false;
};
