#include "ui/common/DateTimeField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace ui {

DateTimeField::DateTimeField(QWidget* parent) : QDateTimeEdit(parent)
{
    // The text field inside gets the clicks; the field itself the keys.
    lineEdit()->installEventFilter(this);
}

void DateTimeField::selectPart(Section section)
{
    setSelectedSection(section);
    m_typedInPart = false;
}

void DateTimeField::focusInEvent(QFocusEvent* event)
{
    // Qt selects a part of its own choosing (the first one after Tab).
    QDateTimeEdit::focusInEvent(event);
    m_typedInPart = false;
}

bool DateTimeField::eventFilter(QObject* watched, QEvent* event)
{
    // The press has placed the cursor by now; a drag that selected text
    // keeps its selection.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText()) {
        const bool handled = QDateTimeEdit::eventFilter(watched, event);
        selectPart(currentSection());
        return handled;
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

void DateTimeField::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool typed = text.size() == 1 && text.at(0).isPrint() &&
                       !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (typed) {
        if (lineEdit()->selectedText().size() > sectionText(currentSection()).size())
            selectPart(sectionAt(0));
        if (!text.at(0).isLetterOrNumber() && !m_typedInPart) {
            event->accept();
            return;
        }
    }
    const Section part = currentSection();
    QDateTimeEdit::keyPressEvent(event);
    if (currentSection() != part)
        m_typedInPart = false;
    else if (typed)
        m_typedInPart = true;
}

}  // namespace ui
