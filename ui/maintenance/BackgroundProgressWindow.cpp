/*
 * Mirrors a job's shared progress object into a small stay-on-top window. The constructor starts
 * one timer, and its slot does all the regular work: it copies title, bar and message, notices the
 * job's end, and on a last, longer interval closes the window. In the other direction the window
 * writes to the job: doCancel to ask for a stop, and bringToFront, a callback it installs and
 * later clears. closeEvent refuses a close until m_closing is set or the program quits, so the
 * timer slot sets that flag first.
 */
#include "ui/maintenance/BackgroundProgressWindow.h"

#include "ui/common/ControlTable.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/WindowFront.h"
#include "ui/maintenance/ProgressBars.h"
#include "ui/maintenance/ProgressWheel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

using ui::ButtonRole;
using ui::ControlKind;

namespace {

// The accessors below look the controls up by these name strings, so a name must be changed in
// both places. The bar starts hidden; the first tick shows it if the job has showProgress set.
ui::ControlTable controls()
{
    return {
        {.name = "GroupBox1", .kind = ControlKind::GroupBox, .geometry = {7, 9, 440, 54}},
        {.name = "ProgressWheel1",
         .kind = ControlKind::Custom,
         .parent = "GroupBox1",
         .geometry = {21, 18, 32, 32},
         .make = [](QWidget* parent) -> QWidget* { return new ProgressWheel(parent); }},
        {.name = "StatusText",
         .kind = ControlKind::MultiLabel,
         .parent = "GroupBox1",
         .geometry = {65, 18, 362, 25},
         .text = BackgroundProgress::kInitialMessage,
         .fontPixels = ui::kSmallSystemFontPixels,
         .textColor = Qt::black,
         .alignment = Qt::AlignLeft | Qt::AlignTop},
        {.name = "progress",
         .kind = ControlKind::ProgressBar,
         .parent = "GroupBox1",
         .geometry = {65, 37, 303, 20},
         .visible = false,
         .value = 50,
         .maximum = 100},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox1",
         .geometry = {380, 36, 60, 20},
         .text = "Cancel",
         .role = ButtonRole::Cancel},
    };
}

}  // namespace

// The job must not be null: its title is read here and its callback is set.
BackgroundProgressWindow::BackgroundProgressWindow(std::shared_ptr<BackgroundProgress> job)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_job(std::move(job))
{
    setObjectName(QStringLiteral("BackgroundProgressWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(456, 74);
    setWindowTitle(m_job->title);
    ui::BuildControls(this, controls());
    connect(CancelButton(), &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    m_updateTimer.setInterval(kTickMs);
    connect(&m_updateTimer, &QTimer::timeout, this, [this] { updateTimer_Action(); });
    m_updateTimer.start();
    // The job is shared and can outlive this window, and the callback lives in the job. The
    // guarded pointer turns null when the window is deleted, so a late call does nothing.
    QPointer<BackgroundProgressWindow> self(this);
    m_job->bringToFront = [self] {
        if (!self)
            return;
        self->show();
        ui::BringToFront(self);
    };
    // The quit is seen before it closes the windows.
    QCoreApplication::instance()->installEventFilter(this);
    show();
}

QLabel* BackgroundProgressWindow::StatusText() const
{
    return ui::Control<QLabel>(this, QStringLiteral("StatusText"));
}
QProgressBar* BackgroundProgressWindow::progress() const
{
    return ui::Control<QProgressBar>(this, QStringLiteral("progress"));
}
QPushButton* BackgroundProgressWindow::CancelButton() const
{
    return ui::Control<QPushButton>(this, QStringLiteral("CancelButton"));
}
QWidget* BackgroundProgressWindow::ProgressWheel1() const
{
    return ui::Control<QWidget>(this, QStringLiteral("ProgressWheel1"));
}

void BackgroundProgressWindow::updateTimer_Action()
{
    // The timer's interval doubles as the window's state: once it is kFinishMs, this timeout is
    // the closing one. m_closing has to be set before close(), or closeEvent would ignore the
    // request.
    if (m_updateTimer.interval() == kFinishMs) {
        m_closing = true;
        m_job->bringToFront = nullptr;
        close();
        return;
    }
    // The title is the job's to set once it has made its window.
    if (windowTitle() != m_job->title)
        setWindowTitle(m_job->title);
    // After a cancel the controls stay as CancelButton_Action left them; copying on would replace
    // "Cancelling..." with the job's own message at the next tick.
    if (!m_job->doCancel) {
        QProgressBar* bar = progress();
        // isVisibleTo gives the bar's state relative to this window, so the comparison also holds
        // while the window itself is hidden.
        if (bar->isVisibleTo(this) != m_job->showProgress)
            bar->setVisible(m_job->showProgress);
        if (ProgressBars::Maximum(bar) != m_job->progressMax)
            ProgressBars::SetMaximum(bar, m_job->progressMax);
        if (double(ProgressBars::Value(bar)) != double(m_job->progressValue)) {
            ProgressBars::SetValue(bar, m_job->progressValue);
            bar->repaint();
        }
        QLabel* text = StatusText();
        if (text->text().compare(m_job->displayMessage, Qt::CaseInsensitive) != 0) {
            text->setText(m_job->displayMessage);
            text->repaint();
        }
    }
    // Tested after the copying above, so the job's last message is on show during the final wait.
    // Changing the interval of the running timer restarts it: the next timeout comes 5000 ms from
    // now, not 100.
    if (m_job->done) {
        if (m_job->doCancel)
            StatusText()->setText(QStringLiteral("Cancelled."));
        CancelButton()->hide();
        ProgressWheel1()->hide();
        progress()->hide();
        m_updateTimer.setInterval(kFinishMs);
    }
}

void BackgroundProgressWindow::CancelButton_Action()
{
    // This is only a request: the window stays open and keeps ticking until the job reports done.
    // The value of -1 empties the bar.
    m_job->doCancel = true;
    CancelButton()->setEnabled(false);
    StatusText()->setText(QStringLiteral("Cancelling..."));
    ProgressWheel1()->hide();
    ProgressBars::SetValue(progress(), -1);
}

bool BackgroundProgressWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only takes note of the quit and passes the event on; closeEvent reads the flag when the
    // windows are closed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_programQuits = true;
    return QWidget::eventFilter(watched, event);
}

void BackgroundProgressWindow::closeEvent(QCloseEvent* event)
{
    // A close event starts out accepted, so returning here lets the window close and
    // WA_DeleteOnClose delete it.
    if (m_closing)
        return;
    // The user cannot close it: a job whose window went away would have no
    // Cancel and no one to show its end.
    if (!m_programQuits && !ui::ApplicationQuitting()) {
        event->ignore();
        return;
    }
    // The quit closes it (an open window would refuse the quit): the job is
    // cancelled and stops at its next safe point, and the commit of the
    // quit waits for it.
    m_closing = true;
    m_job->doCancel = true;
    m_job->bringToFront = nullptr;
}

void BackgroundProgressWindows::open(const std::shared_ptr<BackgroundProgress>& progress)
{
    new BackgroundProgressWindow(progress);
}
