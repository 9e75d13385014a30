#pragma once
// The go-to-date window's logic: the typing state of its date field, the field itself (day, month and year
// sections, as a date picker has them) and the check of the chosen date.
#include "core/result.h"

#include <QChar>
#include <QDate>
#include <QString>

#include <algorithm>

namespace zf {

namespace gotodate_text {
inline const QString kCaption = QStringLiteral("Gehe zu...");
inline const QString kAbbrechen = QStringLiteral("Abbrechen");
inline const QString kOk = QStringLiteral("Ok");
inline const QString kButtonHint =
    QStringLiteral("Öffnet ein Fenster, mit dem zum eingegebenen Datum gesprungen werden kann. [F4]");
inline const QString kInvalid = QStringLiteral("„%1“ ist kein gültiges Datum.");
inline const QString kOutOfRange =
    QStringLiteral("Das Datum muss zwischen dem 01.01.0001 und dem 31.12.9999 liegen.");
} // namespace gotodate_text

// What becomes of a typed character.
struct TypedKey {
    bool toField = true;    // false: the character is dropped
    bool thenRight = false; // afterwards a Right-arrow press goes to the field
};

// The typing state of the date field: 0 when the field gets the focus. Digits and the separators ".", ","
// and ":" move it on; any other character goes to the field unchanged.
class DateTyping {
public:
    void reset() { state_ = 0; }
    int state() const { return state_; }
    TypedKey typed(QChar c);

    static bool isSeparator(QChar c) { return c == u'.' || c == u',' || c == u':'; }
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

private:
    int state_ = 0;
};

// The date field: three sections (day, month, year), the current one takes the digits typed. A section
// that has all its digits takes the next digit as a new start; a separator or Right goes on to the next
// section, Left back. The values may form no date (31.02.): check() says so.
class DateField {
public:
    void setDate(const QDate& d);
    int day() const { return day_; }
    int month() const { return month_; }
    int year() const { return year_; }
    int section() const { return section_; } // 0 day, 1 month, 2 year
    void setSection(int s);

    void digit(int d);
    void separator() { right(); }
    void right() { setSection(std::min(section_ + 1, 2)); }
    void left() { setSection(std::max(section_ - 1, 0)); }
    // Up and Down step the current section's value.
    void step(int delta);

    // "dd.MM.yyyy"
    QString text() const;
    // Where the current section stands in text().
    int sectionStart() const { return section_ == 0 ? 0 : section_ == 1 ? 3 : 6; }
    int sectionLength() const { return section_ == 2 ? 4 : 2; }

    // The key handling of the window: the typing state decides, the field follows.
    void typeChar(DateTyping& typing, QChar c);

    // The date of the field, or the message that refuses it.
    Result<QDate> check() const;

private:
    int day_ = 1, month_ = 1, year_ = 2000;
    int section_ = 0;
    int typed_ = 0; // digits typed into the current section
};

} // namespace zf
