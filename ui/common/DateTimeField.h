#pragma once
// A date-and-time field that takes a date typed as it shows it. Qt's field
// edits one part (day, month, year, hour...) at a time and has traps for
// someone who types the whole text: a click only places the cursor, so a
// digit would make the part too long and is refused; a part that is full
// moves on by itself, and the separator typed after it then skips the next
// part ("15 Mar 2005 10:30" became "15 May 2005 20:05"); with all of the
// text selected (Ctrl+A) the typing lands in the wrong parts.
//
// Here a click selects the part under the pointer, as Tab selects the first
// part, so typing replaces it; a separator right after a part moved on by
// itself is taken as already typed; and typing over a selection wider than
// one part starts at the first part. Tab between the parts, the arrow keys
// and the rest behave as in Qt's field.

#include <QDateTimeEdit>

namespace ui {

class DateTimeField : public QDateTimeEdit {
public:
    explicit DateTimeField(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectPart(Section section);
    // Whether something was typed into the current part since it was
    // selected: a separator then ends the part, and is otherwise dropped.
    bool m_typedInPart = false;
};

}  // namespace ui
