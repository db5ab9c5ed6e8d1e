#include "ui/common/DateTimeField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

namespace ui {

DateTimeField::DateTimeField(QWidget* parent) : QDateTimeEdit(parent)
{
    // The text field inside gets the clicks; the field itself the keys.
    lineEdit()->installEventFilter(this);
}

QString DateTimeField::DateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString DateTimeField::DateAndMinuteFormat()
{
    QString time = QLocale::system().timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss")).remove(QStringLiteral(":s"));
    return DateFormat() + QLatin1Char(' ') + time;
}

QDateTime DateTimeField::Shown(const QDateTime& when) const
{
    const Sections parts = displayedSections();
    if (parts & MSecSection)
        return when;
    const QTime time = when.time();
    int hour = time.hour();
    int minute = time.minute();
    int second = time.second();
    if (!(parts & SecondSection)) {
        second = 0;
        if (!(parts & MinuteSection)) {
            minute = 0;
            if (!(parts & HourSection))
                hour = 0;
        }
    }
    QDateTime shown = when;
    shown.setTime(QTime(hour, minute, second));
    return shown;
}

void DateTimeField::holdWhatIsShown()
{
    const QDateTime held = dateTime();
    const QDateTime shown = Shown(held);
    // A time the clock skips that day (a shift at midnight) stays as it is.
    if (shown == held || !shown.isValid())
        return;
    // A text left unfinished is the person's own, not to be written over.
    if (lineEdit()->text() != textFromDateTime(held))
        return;
    setDateTime(shown);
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
    const bool edits = typed || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                       event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (edits)
        holdWhatIsShown();
    const Section part = currentSection();
    QDateTimeEdit::keyPressEvent(event);
    if (currentSection() != part)
        m_typedInPart = false;
    else if (typed)
        m_typedInPart = true;
}

void DateTimeField::stepBy(int steps)
{
    // The arrow keys, Page Up and Down, the wheel and the field's buttons.
    holdWhatIsShown();
    QDateTimeEdit::stepBy(steps);
}

}  // namespace ui
