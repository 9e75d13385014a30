#pragma once
// German names of the months and weekdays, in the forms the program shows them. The painter, the menus, the
// editor's rule lists, the notes and the tool all take them from here.
#include <QString>
#include <QStringView>

namespace zf {

inline constexpr QStringView kMonthNames[12] = {u"Januar",    u"Februar", u"März",     u"April",
                                                u"Mai",       u"Juni",    u"Juli",     u"August",
                                                u"September", u"Oktober", u"November", u"Dezember"};
// Monday first, as weekdayMonday1 and QDate::dayOfWeek count.
inline constexpr QStringView kDayNames[7] = {u"Montag",  u"Dienstag", u"Mittwoch", u"Donnerstag",
                                             u"Freitag", u"Samstag",  u"Sonntag"};

// 1 "Januar" ... 12 "Dezember"; empty for any other number.
QString monthName(int month);
// The first three letters ("Jan", "Mär", "Dez"): a month name painted short and the month strip's labels.
QString shortMonthName(int month);
// 1 "Montag" ... 7 "Sonntag"; empty for any other number.
QString dayName(int isoDay);
// The first two letters ("Mo", "Di", "So"): a weekday painted short.
QString shortDayName(int isoDay);
// The main window's today label: three blanks, the weekday, ", " and dd.mm.yyyy.
QString todayLabelText(double date);

} // namespace zf
