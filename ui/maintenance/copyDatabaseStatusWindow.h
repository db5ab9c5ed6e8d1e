#pragma once
// The sheet shown while the database folder is copied to another volume:
// a heading, the unit being copied, a bar of the job's steps, the size of
// the job and Cancel. The copy runs on the main thread; every step lets the
// event loop run for 10 ms, which is when the sheet redraws and a press of
// Cancel is handled.

#include "store/maintenance/CopyStatus.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class copyDatabaseStatusWindow : public QDialog, public CopyStatus {
public:
    static constexpr int kEventPumpMs = 10;

    // A sheet of `parent` (window-modal); not shown until the caller shows it.
    explicit copyDatabaseStatusWindow(QWidget* parent);

    QLabel* Label1() const;
    QLabel* StatusLabel() const;
    QProgressBar* ProgressBar1() const;
    QPushButton* CancelButton() const;
    QLabel* totalBytesLabel() const;

    // CopyStatus: `cancelled` is set by Cancel only, never cleared.
    bool cancelled() const override { return m_cancelled; }
    void incrementDisplay(const QString& text) override;
    void CancelButton_Action();

    // The relocation's close, the only way the sheet goes: when the copy has
    // been made live or cleaned up.
    void closeSheet();

protected:
    // It has no title bar, and Escape or a close request from the window
    // system is refused: the user stops a copy with Cancel, and the sheet
    // stays until the relocation has finished with the units.
    void reject() override;

private:
    bool m_cancelled = false;
    bool m_closing = false;
};
