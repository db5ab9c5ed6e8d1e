/*
 * Shows the progress of a database copy that runs on the main thread, in a window-modal sheet. The
 * copy calls incrementDisplay for each step, which advances the bar and then runs a short nested
 * event loop, and a click on Cancel is handled inside that loop. Cancelling sets m_cancelled and
 * leaves the sheet open. closeSheet is what ends it, since reject() ignores other attempts.
 */
#include "ui/maintenance/copyDatabaseStatusWindow.h"

#include "platform/Baton.h"
#include "ui/common/ControlTable.h"
#include "ui/maintenance/ProgressBars.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using ui::ControlKind;

namespace {

constexpr Qt::Edges kCopySheetLeftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;

ui::ControlTable copySheetControls()
{
    return {
        {.name = "Label1",
         .kind = ControlKind::Label,
         .geometry = {11, 20, 462, 20},
         .anchors = kCopySheetLeftTopRight,
         .text = "Please wait while moving database to a different volume.",
         .fontPixels = 14,
         .bold = true,
         .alignment = Qt::AlignCenter},
        {.name = "GroupBox1",
         .kind = ControlKind::GroupBox,
         .geometry = {20, 52, 462, 80},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge},
        {.name = "StatusLabel",
         .kind = ControlKind::Label,
         .parent = "GroupBox1",
         .geometry = {40, 64, 422, 20},
         .anchors = kCopySheetLeftTopRight,
         .text = "Copying..."},
        {.name = "ProgressBar1",
         .kind = ControlKind::ProgressBar,
         .parent = "GroupBox1",
         .geometry = {40, 96, 422, 20},
         .anchors = kCopySheetLeftTopRight,
         .value = 50,
         .maximum = 100},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .geometry = {402, 144, 80, 20},
         .anchors = Qt::RightEdge | Qt::BottomEdge,
         .text = "Cancel"},
        {.name = "totalBytesLabel",
         .kind = ControlKind::Label,
         .geometry = {20, 144, 370, 20},
         .anchors = Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge,
         .text = "moving 0 bytes."},
    };
}

}  // namespace

copyDatabaseStatusWindow::copyDatabaseStatusWindow(QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("copyDatabaseStatusWindow"));
    // The nested event loop in incrementDisplay delivers user input; window modality keeps that
    // input from the parent window during the copy.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(64, 64);
    resize(502, 184);
    ui::BuildControls(this, copySheetControls());
    connect(CancelButton(), &QPushButton::clicked, this, [this] { CancelButton_Action(); });
}

QLabel* copyDatabaseStatusWindow::Label1() const
{
    return ui::Control<QLabel>(this, QStringLiteral("Label1"));
}
QLabel* copyDatabaseStatusWindow::StatusLabel() const
{
    return ui::Control<QLabel>(this, QStringLiteral("StatusLabel"));
}
QProgressBar* copyDatabaseStatusWindow::ProgressBar1() const
{
    return ui::Control<QProgressBar>(this, QStringLiteral("ProgressBar1"));
}
QPushButton* copyDatabaseStatusWindow::CancelButton() const
{
    return ui::Control<QPushButton>(this, QStringLiteral("CancelButton"));
}
QLabel* copyDatabaseStatusWindow::totalBytesLabel() const
{
    return ui::Control<QLabel>(this, QStringLiteral("totalBytesLabel"));
}

// Each call counts as one step, and an empty text leaves the label as it is. The call blocks for
// about kEventPumpMs, and other handlers run before it returns, so m_cancelled may have changed by
// then.
void copyDatabaseStatusWindow::incrementDisplay(const QString& text)
{
    if (!text.isEmpty())
        StatusLabel()->setText(text);
    QProgressBar* bar = ProgressBar1();
    ProgressBars::SetValue(bar, ProgressBars::Value(bar) + 1);
    // The copy runs on the main thread: this run of the event loop is when
    // the sheet redraws, Cancel is pressed, and the host link keeps
    // receiving (its values are queued while the units' writes are off).
    QEventLoop loop;
    // The loop is the timer's context object, so the quit can't reach a loop that has already been
    // destroyed.
    QTimer::singleShot(kEventPumpMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Called after the loop has ended, so the copy goes on with the baton acquired.
    Baton::Acquire();
}

void copyDatabaseStatusWindow::CancelButton_Action()
{
    // The copy's call is still on the stack when this runs, so the handler only sets the flag and
    // updates the controls. A maximum of 0 turns the bar into one without a fraction, and later
    // steps still count without showing one.
    m_cancelled = true;
    CancelButton()->setEnabled(false);
    StatusLabel()->setText(QStringLiteral("Canceling..."));
    ProgressBars::SetMaximum(ProgressBar1(), 0);
}

void copyDatabaseStatusWindow::closeSheet()
{
    // QDialog closes through reject(): let that one call through.
    m_closing = true;
    close();
}

// Escape and a window-system close arrive here too. Ignoring them keeps the sheet up while the
// copy runs, as QDialog also refuses a close event when the dialog is still visible after
// reject().
void copyDatabaseStatusWindow::reject()
{
    if (m_closing)
        QDialog::reject();
}
