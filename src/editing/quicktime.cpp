/*
 * Handles typing in a time field on two levels. One class decides from a counter and the character
 * whether it goes to the field, picks a category, resets to midnight or starts the text; the other
 * keeps hours and minutes and fills the current section digit by digit. Each tracks its own
 * position, so both need their focusIn when the field gets the focus.
 */
#include "editing/quicktime.h"

#include <cmath>

namespace zf {

namespace {
constexpr double kMinute = 1.0 / 1440.0;
}

void TimeFieldModel::setTime(int hour, int minute) {
    hour_ = hour;
    minute_ = minute;
    extraSeconds_ = 0;
    buffered_ = 0;
}

double TimeFieldModel::fraction() const { return (hour_ * 60 + minute_) * kMinute + extraSeconds_; }

void TimeFieldModel::setFraction(double f) {
    // Whole days drop out, also below zero: -0.25 becomes 0.75.
    f = f - std::floor(f);
    // Round to the millisecond first, so that a stored 00:59 does not read as 00:58.
    const long long ms = std::llround(f * 86400000.0) % 86400000LL;
    hour_ = static_cast<int>(ms / 3600000);
    minute_ = static_cast<int>(ms / 60000 % 60);
    const long long rest = ms % 60000;
    extraSeconds_ = f - (hour_ * 60 + minute_) * kMinute;
    if (rest == 0) extraSeconds_ = 0;
    buffered_ = 0;
}

void TimeFieldModel::focusIn() {
    section_ = 0;
    buffered_ = 0;
}

void TimeFieldModel::right() {
    section_ = 1;
    buffered_ = 0;
}

void TimeFieldModel::left() {
    section_ = 0;
    buffered_ = 0;
}

void TimeFieldModel::typeDigit(int d) {
    int& value = section_ == 0 ? hour_ : minute_;
    const int max = section_ == 0 ? 23 : 59;
    extraSeconds_ = 0;
    // In the hours, 1 then 2 gives 12; 3 then 5 would be 35, above 23, so the 5 starts the section
    // again.
    if (buffered_ == 1 && value * 10 + d <= max) {
        value = value * 10 + d;
        buffered_ = 0; // the section is full; the next digit starts it again
    } else {
        value = d;
        buffered_ = 1;
    }
}

bool TimeFieldModel::type(QChar ch) {
    if (ch >= u'0' && ch <= u'9') {
        typeDigit(ch.unicode() - u'0');
        return true;
    }
    if (QuickTimeEntry::isSeparator(ch)) {
        right();
        return true;
    }
    return false;
}

int prefixCategory(QChar ch) {
    switch (ch.unicode()) {
    case u'§': return 1;
    case u'$': return 2;
    case u'%': return 3;
    case u'&': return 4;
    default: return 0;
    }
}

QuickTimeAction QuickTimeEntry::typed(QChar ch, DialogClosing closing) {
    QuickTimeAction a;
    if (closing == DialogClosing::Ok) return a;

    const bool sep = isSeparator(ch);
    if (c_ < 0) {
        c_ -= 1;
    } else {
        c_ += 1;
        // The second character ends the hours: "12" asks for Right, while in "9:" the separator
        // moves the field itself. From -2 on the counter only falls, so this happens once per
        // focus.
        if (c_ == 2) {
            c_ = -2;
            if (!sep) a.rightArrow = true;
        }
    }
    if (c_ == -3 && sep) a.rightArrow = true;

    if (ch == QChar(u'\b')) {
        a.midnight = true;
    } else if (const int k = prefixCategory(ch); k > 0) {
        a.category = k;
    } else if (sep || (ch >= u'0' && ch <= u'9')) {
        a.toTimeField = true;
    } else {
        if (ch != u' ') a.prepend = QString(ch);
        a.focusText = closing != DialogClosing::Cancel;
    }
    return a;
}

} // namespace zf
