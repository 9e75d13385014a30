/*
 * Turns typed characters into edits of a three-part date and checks the result. typeChar() asks
 * DateTyping whether a character reaches the field and whether the field then moves right. Both
 * keep a position of their own, so they have to start over together.
 */
#include "editing/gotodate.h"

#include <algorithm>

namespace zf {

TypedKey DateTyping::typed(QChar c) {
    const bool digit = isDigit(c), sep = isSeparator(c);
    if (!digit && !sep) return {};
    switch (state_) {
    case 0: state_ = digit ? 1 : 2; return {digit, false};
    case 1: state_ = 2; return {true, digit};
    // After "31" the field has already moved to the month, so a "." typed next is dropped here
    // instead of skipping that section.
    case 2: state_ = digit ? 3 : 4; return {digit, false};
    case 3: state_ = 4; return {true, digit};
    default:
        if (digit && state_ < 7) ++state_;
        return {};
    }
}

void DateField::setDate(const QDate& d) {
    if (d.isValid()) {
        day_ = d.day();
        month_ = d.month();
        year_ = d.year();
    }
    section_ = 0;
    typed_ = 0;
}

void DateField::setSection(int s) {
    section_ = std::clamp(s, 0, 2);
    typed_ = 0;
}

void DateField::digit(int d) {
    int& v = section_ == 0 ? day_ : section_ == 1 ? month_ : year_;
    const int width = section_ == 2 ? 4 : 2;
    // A full section starts over: typing 3, 1, 5 gives 3, 31, then 5.
    if (typed_ == 0 || typed_ >= width) {
        v = d;
        typed_ = 1;
    } else {
        v = v * 10 + d;
        ++typed_;
    }
}

void DateField::step(int delta) {
    typed_ = 0;
    // Adding 31 * 4 keeps the operand of % from going negative: day 1 with delta -1 gives 123 % 31
    // + 1 = 31.
    if (section_ == 0) day_ = (day_ - 1 + delta + 31 * 4) % 31 + 1;
    else if (section_ == 1) month_ = (month_ - 1 + delta + 12 * 4) % 12 + 1;
    else year_ = std::clamp(year_ + delta, 1, 9999);
}

QString DateField::text() const {
    return QStringLiteral("%1.%2.%3")
        .arg(day_, 2, 10, QLatin1Char('0'))
        .arg(month_, 2, 10, QLatin1Char('0'))
        .arg(year_, 4, 10, QLatin1Char('0'));
}

void DateField::typeChar(DateTyping& typing, QChar c) {
    const TypedKey k = typing.typed(c);
    if (k.toField) {
        if (DateTyping::isDigit(c)) digit(c.unicode() - u'0');
        else if (DateTyping::isSeparator(c)) separator();
    }
    if (k.thenRight) right();
}

Result<QDate> DateField::check() const {
    if (year_ < 1 || year_ > 9999) return Error{gotodate_text::kOutOfRange};
    const QDate d(year_, month_, day_);
    if (!d.isValid()) return Error{gotodate_text::kInvalid.arg(text())};
    return d;
}

} // namespace zf
