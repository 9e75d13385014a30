#pragma once
// Quick time entry in the appointment's time field: digits fill hours and minutes, anything else starts the
// text. The time field itself is modelled too, so that the dialog can show a value instead of depending on
// how a particular widget edits its sections.
#include <QChar>
#include <QString>

namespace zf {

// Whether the dialog is already on its way out when a character arrives.
enum class DialogClosing { None, Ok, Cancel };

// An "HH:mm" field edited section by section, like a date-time picker: digits go into the current section,
// the Right arrow or a separator (".", ",", ":") moves from the hours to the minutes.
class TimeFieldModel {
public:
    void setTime(int hour, int minute);
    // Time of day as a day fraction; keeps the seconds of a value set by setFraction until the user types.
    double fraction() const;
    void setFraction(double f);
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int section() const { return section_; } // 0 hours, 1 minutes

    // Focus gives the hours section with an empty digit buffer.
    void focusIn();
    void right();
    void left();
    // A character the field receives; returns false when the field ignores it.
    bool type(QChar ch);

private:
    void typeDigit(int d);

    int hour_ = 0;
    int minute_ = 0;
    double extraSeconds_ = 0; // fraction beyond hours and minutes of a loaded value
    int section_ = 0;
    int buffered_ = 0; // digits typed into the current section
};

// What the dialog does after the time field got a character. The character itself reaches the time field
// first (when `toTimeField`); a requested Right arrow follows it, as a posted key press would.
struct QuickTimeAction {
    bool toTimeField = false;
    bool rightArrow = false;
    bool midnight = false;  // time := 00:00
    int category = -1;      // >= 0: the category box takes this item
    QString prepend;        // put in front of the appointment text
    bool focusText = false; // the text field gets the focus, caret at its end
};

class QuickTimeEntry {
public:
    // The counter starts again each time the time field gets the focus.
    void focusIn() { c_ = 0; }
    int counter() const { return c_; }
    QuickTimeAction typed(QChar ch, DialogClosing closing);

    static bool isSeparator(QChar ch) { return ch == u'.' || ch == u',' || ch == u':'; }

private:
    int c_ = 0;
};

// Category chosen by one of the prefix characters "§", "$", "%", "&" (1 to 4), 0 for any other character.
int prefixCategory(QChar ch);

} // namespace zf
