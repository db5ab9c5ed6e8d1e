#include "ui/dialogs/AreYouSureDialog.h"

#include "ui/common/ControlTable.h"
#include "ui/common/Prompts.h"
#include "ui/dialogs/PromptLabel.h"
#include "ui/dialogs/SheetModal.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

const ui::ControlTable& AreYouSureDialog::Controls()
{
    using ui::ControlKind;
    static const ui::ControlTable table{
        {.name = "GroupBox1", .kind = ControlKind::GroupBox, .geometry = {20, 20, 352, 103}, .tabIndex = 3},
        // A prompt may carry a unit name from the host: the label shows
        // plain text, never markup, in the system font at its own size.
        {.name = "PromptText",
         .kind = ControlKind::Custom,
         .parent = "GroupBox1",
         .geometry = {40, 29, 323, kPromptHeight},
         .tabIndex = 2,
         .textColor = Qt::black,
         .make = [](QWidget* parent) -> QWidget* {
             auto* prompt = new PromptLabel(parent);
             prompt->setText(QStringLiteral("Are You Sure?"));
             return prompt;
         }},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox1",
         .geometry = {187, 91, 80, 20},
         .text = "Cancel",
         .tabIndex = 1,
         .role = ui::ButtonRole::Cancel},
        {.name = "OKButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox1",
         .geometry = {279, 91, 80, 20},
         .text = "OK",
         .tabIndex = 0,
         .role = ui::ButtonRole::Default},
    };
    return table;
}

AreYouSureDialog::AreYouSureDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AreYouSureDialog"));
    // Shown in a title bar of its own here, where the question comes from.
    setWindowTitle(ui::QuestionTitle(parent));
    setFixedSize(kWidth, kHeight);
    ui::BuildControls(this, Controls());
    mGroup = ui::Control<QGroupBox>(this, QStringLiteral("GroupBox1"));
    mPrompt = ui::Control<QLabel>(this, QStringLiteral("PromptText"));
    mCancel = ui::Control<QPushButton>(this, QStringLiteral("CancelButton"));
    mOK = ui::Control<QPushButton>(this, QStringLiteral("OKButton"));

    // The prompt's place in the layout holds a view of it without a frame,
    // which the sheet's background shows through.
    mPromptView = new QScrollArea(mGroup);
    mPromptView->setObjectName(QStringLiteral("PromptView"));
    mPromptView->setGeometry(mPrompt->geometry());
    mPromptView->setFrameShape(QFrame::NoFrame);
    mPromptView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mPromptView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mPromptView->setFocusPolicy(Qt::NoFocus);
    mPromptView->viewport()->setAutoFillBackground(false);
    mPromptView->setWidget(mPrompt);
    mPrompt->setAutoFillBackground(false);

    connect(mOK, &QPushButton::clicked, this, [this] { OKButton_Action(); });
    connect(mCancel, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
}

void AreYouSureDialog::fitPrompt()
{
    // The layout's places, from which a longer prompt moves the buttons
    // and the group's bottom edge down.
    const ui::ControlTable& table = Controls();
    const auto home = [&](const char* name) {
        return std::find_if(table.begin(), table.end(),
                            [&](const auto& row) { return row.name == QLatin1String(name); })
            ->geometry;
    };
    const QRect group = home("GroupBox1");
    const QRect prompt = home("PromptText");
    const QRect cancel = home("CancelButton");
    const QRect ok = home("OKButton");

    // The room the layout leaves above the buttons; beyond it the sheet
    // grows by what the prompt needs, as far as the screen allows.
    const int room = cancel.top() - kPromptGap - prompt.top();
    int labelWidth = prompt.width();
    int labelHeight = std::max(kPromptHeight, mPrompt->heightForWidth(labelWidth));
    int grow = std::max(0, labelHeight - room);
    int viewHeight = labelHeight;
    QWidget* over = parentWidget() ? parentWidget() : this;
    if (const QScreen* screen = over->screen()) {
        const int most = std::max(kHeight, screen->availableGeometry().height() - kScreenMargin);
        if (kHeight + grow > most) {
            // Too long for the screen: all the room there is, and the
            // prompt scrolls in it, narrower by the scroll bar.
            grow = most - kHeight;
            viewHeight = room + grow;
            labelWidth -= mPromptView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mPromptView);
            labelHeight = mPrompt->heightForWidth(labelWidth);
        }
    }
    mPrompt->resize(labelWidth, labelHeight);
    mPromptView->resize(prompt.width(), viewHeight);
    mPromptView->verticalScrollBar()->setValue(0);
    mGroup->resize(group.width(), group.height() + grow);
    const QPoint down(0, grow);
    mCancel->move(mCancel->parentWidget()->mapFrom(this, cancel.topLeft() + down));
    mOK->move(mOK->parentWidget()->mapFrom(this, ok.topLeft() + down));
    setFixedSize(kWidth, kHeight + grow);
}

void AreYouSureDialog::showEvent(QShowEvent* event)
{
    // Before the dialog places itself over its parent, which keeps it on
    // the screen at the size it has then.
    fitPrompt();
    QDialog::showEvent(event);
}

void AreYouSureDialog::OKButton_Action()
{
    MyReply = true;
    hide();
}

void AreYouSureDialog::CancelButton_Action()
{
    MyReply = false;
    hide();
}

void AreYouSureDialog::reject()
{
    hide();
}

bool AreYouSureDialog::Ask(QWidget* parent, const QString& prompt)
{
    return SheetModal::ask<AreYouSureDialog>(
        parent, [&](AreYouSureDialog& d) { d.PromptText()->setText(prompt); },
        [](AreYouSureDialog& d) { return d.MyReply; }, false);
}
