#pragma once
// Random entries of every kind for comparing the day lists with the plain walk over the entry list: many
// series with rules of every family (and damaged ones), exception lists with real, doubled, impossible and
// stray tokens, spans of every length, deleted entries and dates at the edges of the calendar.
#include "core/datetime.h"
#include "core/kalender.h"
#include "core/tag.h"
#include "core/termin.h"

#include <QString>

#include <array>
#include <random>
#include <vector>

namespace zf::test {

class RandomEntries {
public:
    RandomEntries(std::uint32_t seed, int base) : rng_(seed), base_(base) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // An exception list: tokens near the series' days, some of them not dates at all.
    QString exceptions(int near) {
        QString s;
        const int tokens = pick(0, 6);
        for (int i = 0; i < tokens; ++i) {
            const int d = near + pick(-40, 400);
            switch (pick(0, 9)) {
            case 0: s += QStringLiteral("x"); break;                   // stray text
            case 1: s += QStringLiteral("+2024.02.30"); break;         // no such day
            case 2: s += QStringLiteral("-") + isoDateText(d); break;  // the wrong form
            case 3: s += dotDateText(d); break;                        // no sign
            case 4: s += QStringLiteral("+-") + dotDateText(d); break; // two signs
            case 5: s += QStringLiteral("+") + dotDateText(d) + u'7'; break;
            default: s += (pick(0, 1) ? u'+' : u'-') + dotDateText(d); break;
            }
        }
        return s;
    }

    TTermin series(int start) {
        TTermin t;
        t.Typ = kSerie;
        t.DatumZeit = start + (pick(0, 2) ? pick(0, 1439) / 1440.0 : 0.0);
        static constexpr std::array kCodes = {0,    1,    2,    3,    1000, 1100,  1500, 1012,
                                              1707, 1013, 2000, 2002, 2700, 2512,  3000, 3006,
                                              3007, 3008, 3009, 4000, -1,   -1100, 1900, 2099};
        t.STconfi = kCodes[static_cast<std::size_t>(pick(0, int(kCodes.size()) - 1))];
        static constexpr std::array kNumbers = {0, 1, 1, 2, 3, 4, 5, 6, 24, 29, 31, 99999, -3};
        t.STconfiNumber = kNumbers[static_cast<std::size_t>(pick(0, int(kNumbers.size()) - 1))];
        t.checkable = pick(0, 1);
        t.DatumZeitEnde = start + pick(-30, pick(0, 1) ? 60 : 2000);
        if (pick(0, 2) == 0) t.STException = exceptions(start);
        return t;
    }

    TTermin any() {
        static constexpr std::array kKinds = {0, 0, 1, 2, 3, 4, 4, 4, 4, 5, 10, 7};
        const int typ = kKinds[static_cast<std::size_t>(pick(0, int(kKinds.size()) - 1))];
        const int start = base_ + pick(-500, 500);
        TTermin t = typ == kSerie ? series(start) : TTermin{};
        t.Typ = static_cast<std::uint8_t>(typ);
        if (typ != kSerie) {
            t.DatumZeit = start + (pick(0, 2) ? pick(0, 1439) / 1440.0 : 0.0);
            t.DatumZeitEnde = start + pick(-2, pick(0, 3) ? 20 : 3000);
            t.checkable = pick(0, 1);
        }
        if (pick(0, 60) == 0) t.DatumZeit = pick(0, 1) ? kLastCalendarDay + 0.5 : kFirstCalendarDay;
        t.del = pick(0, 9) == 0;
        t.Text = QString::number(pick(0, 1 << 20));
        return t;
    }

private:
    std::mt19937 rng_;
    int base_;
};

// The plain walk over the entry list, as the day list is defined.
inline std::vector<TTermin*> walkDay(Kalender& kal, int d) {
    TTag tag;
    for (int i = 0; i < kal.count(); ++i)
        if (kal.at(i).del != 1 && Kalender::fallsOn(kal.at(i), d)) tag.sortiertEinfuegen(&kal.at(i));
    return tag.termine;
}

} // namespace zf::test
