#pragma once
// Series appointments: whether a rule falls on a day, and the rule's German description.
#include "core/termin.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <utility>
#include <vector>

namespace zf {

// True when the series has an occurrence on the whole day of `date`; the exception list decides first.
bool occursOn(const TTermin& s, double date);

// What the rules ask of a day, decoded once so that many series can be tested against it.
struct SeriesDay {
    int day = 0;
    Ymd date{};
    int weekday = 1; // 1 Monday ... 7 Sunday
    int monthDays = 0;
    static SeriesDay of(int day);
};

// A series' rule with what it needs of its first day.
struct SeriesRule {
    std::int32_t code = 0;
    qint64 n = 0;
    int start = 0;
    int startDayOfMonth = 0;
    qint64 startMonths = 0; // year * 12 + month of the first day
    static SeriesRule of(const TTermin& s);
    // The rule alone: neither the exception list nor the first and last day are looked at.
    bool matches(const SeriesDay& x) const;
};

// The dates an exception list names, each once, sorted by day: true where a "+" adds it (a "+" wins over a
// "-" for the same day), false where only a "-" removes it. Only days of the calendar's years are named; a
// token that reads as no such date says nothing.
std::vector<std::pair<int, bool>> exceptionDays(QStringView list);

// True for the codes the rule families define: 0..2, 1000/2000 + W * 100 + M (W 0..7, M 0..12), 3000..3008.
bool isKnownRuleCode(std::int32_t code);

// German rule text of a code (family * 1000 + detail) and its number. A detail outside the word lists
// contributes an empty word, so a damaged rule still gives a readable sentence; an unknown family gives "".
QString STregeltext(std::int32_t code, std::int32_t number);
QString STregeltext(const TTermin& s);

} // namespace zf
