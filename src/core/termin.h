#pragma once
// An entry of any kind, and the identifier scheme.
#include "core/datetime.h"

#include <QString>
#include <cstdint>
#include <random>

namespace zf {

// The kinds that occur in Typ.
enum TerminTyp : std::uint8_t {
    kNormal = 0,
    kJaehrlich = 1,
    kMehrtaegig = 2,
    kFeiertag = 3,
    kSerie = 4,
    kTagesfarbe = 5,
    kAufgabe = 10,
};

// Draws identifiers: 8 characters from a 62-character alphabet, seeded once at start.
class TUIDGenerator {
public:
    explicit TUIDGenerator(std::uint64_t seed);
    // Seeded from the clock and the system's entropy.
    TUIDGenerator();
    QString next();

private:
    std::mt19937_64 rng_;
};

class TTermin {
public:
    std::uint8_t Typ = 0;
    double DatumZeit = 0;
    double DatumZeitEnde = 0;
    QString TUID;
    double Timestamp = 0;
    std::int32_t Rev = 0;
    std::int32_t del = 0;
    std::int32_t k = 0;
    QString STException;
    std::int32_t STconfi = 0;
    std::int32_t STconfiNumber = 0;
    std::int32_t TFcolor = 0;
    QString Text;
    QString Links;
    QString Liste;
    bool checked = false;
    bool checkable = false;
    // The subscription an entry comes from; empty for the user's own. Never stored: such an entry is read
    // again from its feed's copy and cannot be changed here.
    QString feed;

    // A new entry: fresh identifier, time stamp now (UTC), revision 0.
    static TTermin Create(const Clock& clock, TUIDGenerator& ids);

    // Marks a local change: time stamp now, revision 0.
    void changed(const Clock& clock);

    // The one-line description of import/export lists.
    QString toString() const;

    // Place in a day's list, smaller first.
    int dayOrderKey() const;

    bool isDeleted() const { return del == 1; }
    bool isFromFeed() const { return !feed.isEmpty(); }

    // The dates that place the entry lie in the calendar's years. An entry dated outside them falls on no
    // day; it is kept and written back as it is.
    bool hasCalendarDates() const;
};

// What a line of text adds to an entry of a feed: " [Abo NAME]"; empty for the user's own entries.
inline QString feedMark(const TTermin& t) {
    return t.isFromFeed() ? QStringLiteral(" [Abo ") + t.feed + QLatin1Char(']') : QString();
}

// Label of a kind, padded to 17 characters; empty for an unknown kind.
QString kindLabel(int typ);

// Identifiers read from files keep at most 8 characters.
// Never between the halves of a surrogate pair: a lone half has no stored form and would change the
// identifier.
inline QString truncateTUID(const QString& s) {
    if (s.size() <= 8) return s;
    return s.left(s[7].isHighSurrogate() && s[8].isLowSurrogate() ? 7 : 8);
}

} // namespace zf
