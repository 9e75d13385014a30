#pragma once
// A day: the derived facts of one date and the entries that fall on it.
#include "core/termin.h"

#include <vector>

namespace zf {

class TTag {
public:
    std::int32_t selectedTermin = -1;
    double date = 36526;
    std::int32_t tag = 1, monat = 1, jahr = 2000, wochentag = 1;
    std::int32_t kalenderwoche = 1;
    std::int32_t jahrestag = 1;
    bool feiertag = false;
    QString feiertagstext;
    std::vector<TTermin*> termine; // refers to entries of the entry list, owns none
    std::int32_t mondphase = 0;
    bool notizfileavailable = false;

    // Inserts after the last entry whose key is at most the new one's, so equal keys keep insertion order.
    void sortiertEinfuegen(TTermin* t);
};

} // namespace zf
