#pragma once
// Answers the next yes/no or name sheet the code under test shows, from
// inside its modal wait, by pressing the sheet's own buttons; records the
// prompt it saw.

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
};

// Runs `answer` on the sheet once it is shown.
template <class Sheet>
std::shared_ptr<Seen> onNextSheet(std::function<void(Sheet&)> answer)
{
    auto seen = std::make_shared<Seen>();
    auto* poll = new QTimer;
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [poll, seen, answer] {
        Sheet* sheet = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<Sheet*>(w); s && s->isVisible())
                sheet = s;
        if (!sheet)
            return;
        poll->stop();
        poll->deleteLater();
        seen->shown = true;
        seen->windowModal = sheet->windowModality() == Qt::WindowModal;
        if constexpr (std::is_same_v<Sheet, AreYouSureDialog>) {
            seen->prompt = sheet->PromptText()->text();
        } else {
            seen->field = sheet->EditField1()->text();
            seen->fieldFocused = sheet->focusWidget() == sheet->EditField1();
        }
        answer(*sheet);
    });
    poll->start();
    return seen;
}

inline std::shared_ptr<Seen> answerYesNo(bool ok)
{
    return onNextSheet<AreYouSureDialog>(
        [ok](AreYouSureDialog& d) { (ok ? d.OKButton() : d.CancelButton())->click(); });
}

}  // namespace questionanswers
