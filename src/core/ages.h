#pragma once
// Ages from year marks in yearly-date texts, and star signs.
#include <QString>
#include <optional>

namespace zf {

// Every year mark "[" + four characters reading as an integer Y0 + one more character becomes
// "(" + (year - Y0) + ")".
QString CalcAge(const QString& text, int year);
// Like CalcAge, but keeps the mark's four characters: "(" + (year - Y0) + "|" + the four + ")".
QString CalcAge2(const QString& text, int year);

// Star sign of a day and month written exactly as "dd.mm"; nullopt when that is no day of 2004.
std::optional<QString> Sternzeichen(const QString& ddmm);

} // namespace zf
