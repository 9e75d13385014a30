#include "core/ages.h"

#include <QDate>
#include <QStringView>

namespace zf {

namespace {

// The four mark characters as an integer: an optional "+" or "-", then only ASCII digits. Blanks and
// other digit scripts do not count, so " 195" stays text while "+195" and "-195" are years.
std::optional<int> markYear(QStringView s) {
    qsizetype i = 0;
    bool negative = false;
    if (s[0] == u'+' || s[0] == u'-') {
        negative = s[0] == u'-';
        i = 1;
    }
    int v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c - u'0');
    }
    return negative ? -v : v;
}

// One scan, copying `in` to `out` with every mark rewritten; true when it rewrote one.
// Scanning goes on behind each rewrite, so writing the output as we go is the same as rewriting in place.
bool rewriteMarks(const QString& in, QString& out, int year, bool keepMark) {
    const QStringView text(in);
    const qsizetype n = text.size();
    out.clear();
    bool rewrote = false;
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(u'['); i >= 0 && i + 5 < n; i = text.indexOf(u'[', i)) {
        const QStringView digits = text.sliced(i + 1, 4);
        const std::optional<int> y0 = markYear(digits);
        if (!y0) {
            ++i;
            continue;
        }
        if (!rewrote) out.reserve(n + 16);
        out += text.sliced(copied, i - copied);
        out += u'(';
        out += QString::number(qint64(year) - *y0); // 64-bit: no overflow near the ends of int
        if (keepMark) {
            out += u'|';
            out += digits;
        }
        out += u')';
        i += 6;
        copied = i;
        rewrote = true;
    }
    if (rewrote) out += text.sliced(copied);
    return rewrote;
}

QString rewriteAll(const QString& text, int year, bool keepMark) {
    if (text.size() <= 5 || !text.contains(u'[')) return text;
    QString cur = text;
    QString next;
    // Rescan until a scan changes nothing. Every rewrite consumes a "[" and inserts none, so this ends;
    // the inserted text starts with "(", which no later mark can read as part of a year.
    while (rewriteMarks(cur, next, year, keepMark)) cur.swap(next);
    return cur;
}

struct SignRange {
    int lastMonthDay; // month * 100 + day, inclusive
    QStringView name;
};

constexpr SignRange kSigns[] = {
    {120, u"Steinbock"}, {219, u"Wassermann"}, {320, u"Fische"},     {420, u"Widder"},   {520, u"Stier"},
    {621, u"Zwillinge"}, {722, u"Krebs"},      {823, u"Löwe"},       {923, u"Jungfrau"}, {1023, u"Waage"},
    {1122, u"Skorpion"}, {1221, u"Schütze"},   {1231, u"Steinbock"},
};

int twoDigits(QChar a, QChar b) {
    const char16_t x = a.unicode(), y = b.unicode();
    if (x < u'0' || x > u'9' || y < u'0' || y > u'9') return -1;
    return (x - u'0') * 10 + (y - u'0');
}

} // namespace

QString CalcAge(const QString& text, int year) { return rewriteAll(text, year, false); }

QString CalcAge2(const QString& text, int year) { return rewriteAll(text, year, true); }

std::optional<QString> Sternzeichen(const QString& ddmm) {
    if (ddmm.size() != 5 || ddmm[2] != u'.') return std::nullopt;
    const int day = twoDigits(ddmm[0], ddmm[1]);
    const int month = twoDigits(ddmm[3], ddmm[4]);
    // 2004 is a leap year, so 29.02 is a valid day.
    if (!QDate::isValid(2004, month, day)) return std::nullopt;
    const int md = month * 100 + day;
    for (const SignRange& r : kSigns)
        if (md <= r.lastMonthDay) return r.name.toString();
    return std::nullopt; // not reached: 31.12 is the last range's end
}

} // namespace zf
