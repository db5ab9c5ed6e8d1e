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
//
// Once the person types into the field or steps a part, it holds what it
// shows: the parts its format hides below the last one shown (the seconds of
// a field to the minute, the time of day of a date alone) are zero. Qt's
// field keeps them from the value it was given, so an end typed as 23:59
// over a last record at 23:59:37 ran the query to 23:59:37. A value the
// program sets keeps them, to be shown as it was given.
//
// Every date and time field of the program is one of these, made by the
// control-table kinds DatePicker and DateTimePicker.

#include <QDateTimeEdit>

namespace ui {

class DateTimeField : public QDateTimeEdit {
public:
    explicit DateTimeField(QWidget* parent = nullptr);

    // The display formats of the two kinds: the system's short date; the
    // same with its hour mode and minutes, without seconds.
    static QString DateFormat();
    static QString DateAndMinuteFormat();

    // `when` as this field's format shows it: the hidden parts below the
    // last part shown are zero.
    QDateTime Shown(const QDateTime& when) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void stepBy(int steps) override;

private:
    void selectPart(Section section);
    // Drops the hidden parts before the person's edit, so that the edit
    // builds on what the field shows.
    void holdWhatIsShown();
    // Whether something was typed into the current part since it was
    // selected: a separator then ends the part, and is otherwise dropped.
    bool m_typedInPart = false;
};

}  // namespace ui
