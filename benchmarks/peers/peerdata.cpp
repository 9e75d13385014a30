// The benchmark data set for the side-by-side runs: the store for zeitfalter-cli and the same entries as
// calcurse's apts file and as a remind file.
//
//   peerdata DIR [ENTRIES]   writes DIR/zeitfalter/termine.dat, DIR/calcurse/apts, DIR/remind/termine.rem
//
// Deleted entries and tasks without a due date are left out of the peers' files. Where a peer has no
// such rule the nearest one stands in: calcurse repeats by days, weeks, months and years only, so the
// n-th weekday rules of a month become monthly ones on the first day and working days become daily;
// remind gets no exception lists. The counts of items and of the days they fall on stay comparable.
#include "../fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zf;

namespace {

const int kCentre = static_cast<int>(toDouble(QDate(2026, 12, 20)));

std::string mdy(int day) {
    const Ymd d = decodeDate(day);
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", d.month, d.day, d.year);
    return b;
}

std::string remindDate(int day) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Ymd d = decodeDate(day);
    return std::to_string(d.day) + ' ' + kMonths[d.month - 1] + ' ' + std::to_string(d.year);
}

std::string hhmm(double dt) {
    const TimeOfDay t = decodeTime(dt);
    char b[8];
    std::snprintf(b, sizeof b, "%02d:%02d", t.hour, t.minute);
    return b;
}

// An hour after the start, on the same day.
std::string hourLater(double dt) { return hhmm(std::min(dt + 1.0 / 24, std::trunc(dt) + 1439.0 / 1440)); }

std::string text(const TTermin& t) {
    std::string s = t.Text.toStdString();
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// calcurse's repetition of a series: {N D|W|M|Y [-> until] [!exception ...]}.
std::string calcurseRepetition(const TTermin& t) {
    const int family = t.STconfi / 1000, detail = t.STconfi % 1000;
    std::string r = "{";
    if (family == 0) r += std::to_string(t.STconfiNumber) + "DWM"[std::min(detail, 2)];
    else if (family == 3) r += detail == 7 ? "1D" : "1W";
    else if (detail % 100 != 0) r += "1Y";
    else r += "1M";
    if (t.checkable) r += " -> " + mdy(wholeDay(t.DatumZeitEnde));
    for (const auto& [day, plus] : exceptionDays(t.STException))
        if (!plus) r += " !" + mdy(day);
    return r + "}";
}

std::string remindSeries(const TTermin& t) {
    const int family = t.STconfi / 1000, detail = t.STconfi % 1000;
    const int start = wholeDay(t.DatumZeit);
    const int n = std::max(1, t.STconfiNumber);
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::string r = "REM ";
    if (family == 0 && detail == 0) r += remindDate(start) + " *" + std::to_string(n);
    else if (family == 0 && detail == 1) r += remindDate(start) + " *" + std::to_string(7 * n);
    else if (family == 0) r += std::to_string(decodeDate(start).day) + " FROM " + remindDate(start);
    else if (family == 3 && detail == 7) r += "Mon Tue Wed Thu Fri FROM " + remindDate(start);
    else if (family == 3 && detail == 8) r += "Sat Sun FROM " + remindDate(start);
    else if (family == 3) r += std::string(kDays[detail % 7]) + " FROM " + remindDate(start);
    else {
        // The n-th (last) weekday or day of a month.
        const int w = detail / 100, m = detail % 100;
        if (w > 0) r += std::string(kDays[w - 1]) + ' ';
        r += std::to_string(family == 1 ? std::min(28, 1 + 7 * (n - 1)) : 1);
        // Counted back from the first day of the following month.
        const int month = family == 2 && m > 0 ? m % 12 + 1 : m;
        if (month > 0) r += std::string(" ") + remindDate(toDouble(QDate(2000, month, 1))).substr(2, 3);
        if (family == 2) r += " --" + std::to_string(w > 0 ? 7 * n : n);
        r += " FROM " + remindDate(start);
    }
    if (t.checkable) r += " UNTIL " + remindDate(wholeDay(t.DatumZeitEnde));
    if (isTimed(t.DatumZeit)) r += " AT " + hhmm(t.DatumZeit) + " DURATION 1:00";
    return r + " MSG " + text(t);
}

bool writeFile(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "peerdata DIR [ENTRIES]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int n = argc > 2 ? std::atoi(argv[2]) : 30000;
    const TerminListe list = bench::makeEntries(n, kCentre);
    bench::writeStore(dir + QStringLiteral("/zeitfalter"), list);

    std::string apts, rem;
    for (const auto& p : list) {
        const TTermin& t = *p;
        if (t.isDeleted()) continue;
        const int day = wholeDay(t.DatumZeit);
        switch (t.Typ) {
        case kNormal:
            if (isTimed(t.DatumZeit)) {
                apts += mdy(day) + " @ " + hhmm(t.DatumZeit) + " -> " + mdy(day) + " @ " +
                        hourLater(t.DatumZeit) + " |" + text(t) + '\n';
                rem += "REM " + remindDate(day) + " AT " + hhmm(t.DatumZeit) + " DURATION 1:00 MSG " +
                       text(t) + '\n';
            } else {
                apts += mdy(day) + " [1] " + text(t) + '\n';
                rem += "REM " + remindDate(day) + " MSG " + text(t) + '\n';
            }
            break;
        case kFeiertag:
            apts += mdy(day) + " [1] " + text(t) + '\n';
            rem += "REM " + remindDate(day) + " MSG " + text(t) + '\n';
            break;
        case kAufgabe:
            if (!t.checkable) break;
            apts += mdy(day) + " [1] " + text(t) + '\n';
            rem += "REM " + remindDate(day) + " MSG " + text(t) + '\n';
            break;
        case kJaehrlich: {
            apts += mdy(day) + " [1] {1Y} " + text(t) + '\n';
            const std::string d = remindDate(day);
            rem += "REM " + d.substr(0, d.rfind(' ')) + " MSG " + text(t) + '\n';
            break;
        }
        case kMehrtaegig:
        case kTagesfarbe: {
            const int end = wholeDay(t.DatumZeitEnde);
            apts += mdy(day) + " @ 00:00 -> " + mdy(end) + " @ 23:59 |" + text(t) + '\n';
            rem += "REM " + remindDate(day) + " *1 UNTIL " + remindDate(end) + " MSG " + text(t) + '\n';
            break;
        }
        case kSerie:
            if (isTimed(t.DatumZeit))
                apts += mdy(day) + " @ " + hhmm(t.DatumZeit) + " -> " + mdy(day) + " @ " +
                        hourLater(t.DatumZeit) + ' ' + calcurseRepetition(t) + " |" + text(t) + '\n';
            else apts += mdy(day) + " [1] " + calcurseRepetition(t) + ' ' + text(t) + '\n';
            rem += remindSeries(t) + '\n';
            break;
        default: break;
        }
    }
    if (!writeFile(dir + QStringLiteral("/calcurse/apts"), apts) ||
        !writeFile(dir + QStringLiteral("/remind/termine.rem"), rem)) {
        std::fprintf(stderr, "peerdata: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
