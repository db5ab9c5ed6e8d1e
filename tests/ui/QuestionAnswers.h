#pragma once
// Answers the next yes/no or name sheet the code under test shows, from
// inside its modal wait, by pressing the sheet's own buttons; records the
// prompt it saw. The answer waits only as long as its record is kept.

#include "ui/dialogs/AreYouSureDialog.h"
#include "ui/dialogs/EnterNameWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace questionanswers {

struct Seen {
    bool shown = false;
    QString prompt;
    QString field;
    bool fieldFocused = false;
    bool windowModal = false;
    QString title;
    // The poll that waits for the sheet. It goes with this record, so a
    // sheet that never came leaves no timer behind to answer a later
    // test's sheet.
    std::unique_ptr<QTimer> poll;
};

// Runs `answer` on the sheet once it is shown, for as long as the returned
// record is kept.
template <class Sheet>
[[nodiscard]] std::shared_ptr<Seen> onNextSheet(std::function<void(Sheet&)> answer)
{
    auto seen = std::make_shared<Seen>();
    seen->poll = std::make_unique<QTimer>();
    QTimer* poll = seen->poll.get();
    poll->setInterval(1);
    // The record owns the timer, so the timer never outlives the record.
    Seen* record = seen.get();
    QObject::connect(poll, &QTimer::timeout, [poll, record, answer] {
        Sheet* sheet = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<Sheet*>(w); s && s->isVisible())
                sheet = s;
        if (!sheet)
            return;
        poll->stop();
        record->shown = true;
        record->windowModal = sheet->windowModality() == Qt::WindowModal;
        record->title = sheet->windowTitle();
        if constexpr (std::is_same_v<Sheet, AreYouSureDialog>) {
            record->prompt = sheet->PromptText()->text();
        } else {
            record->field = sheet->EditField1()->text();
            record->fieldFocused = sheet->focusWidget() == sheet->EditField1();
        }
        answer(*sheet);
    });
    poll->start();
    return seen;
}

[[nodiscard]] inline std::shared_ptr<Seen> answerYesNo(bool ok)
{
    return onNextSheet<AreYouSureDialog>(
        [ok](AreYouSureDialog& d) { (ok ? d.OKButton() : d.CancelButton())->click(); });
}

}  // namespace questionanswers
