/*
 * Creates and stamps entries, describes them in one line and gives what the day lists need of
 * them: whether their dates can be placed and where they sort. Typ decides which fields count, so
 * a new kind needs a case in the label, the description, the date check and the order key.
 */
#include "core/termin.h"

#include "core/textlines.h"

#include <chrono>

namespace zf {

namespace {
constexpr char16_t kAlphabet[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

TUIDGenerator::TUIDGenerator(std::uint64_t seed) : rng_(seed) {}

TUIDGenerator::TUIDGenerator() {
    std::random_device rd;
    const auto t = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // The seed sequence works on 32-bit words, so the clock value goes in as two halves.
    std::seed_seq seq{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t >> 32), rd(), rd()};
    rng_.seed(seq);
}

QString TUIDGenerator::next() {
    // Both ends are included: 0 to 61 reaches every character of the alphabet but not its closing
    // zero.
    std::uniform_int_distribution<int> pick(0, 61);
    QString s(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) s[i] = QChar(kAlphabet[pick(rng_)]);
    return s;
}

TTermin TTermin::Create(const Clock& clock, TUIDGenerator& ids) {
    TTermin t;
    t.TUID = ids.next();
    t.Timestamp = clock.nowUtcDouble();
    t.Rev = 0;
    return t;
}

void TTermin::changed(const Clock& clock) {
    Timestamp = clock.nowUtcDouble();
    Rev = 0;
}

QString kindLabel(int typ) {
    switch (typ) {
    case kNormal: return QStringLiteral("normaler Termin: ");
    case kJaehrlich: return QStringLiteral("jährl. Termin:   ");
    case kMehrtaegig: return QStringLiteral("mehrtäg. Termin: ");
    case kFeiertag: return QStringLiteral("Feiertag:        ");
    case kSerie: return QStringLiteral("Serientermin:    ");
    case kTagesfarbe: return QStringLiteral("Tagesfarbe:      ");
    case kAufgabe: return QStringLiteral("Aufgabe:         ");
    default: return QString();
    }
}

QString TTermin::toString() const {
    QString s = kindLabel(Typ);
    switch (Typ) {
    case kNormal:
        if (isTimed(DatumZeit)) {
            const TimeOfDay t = decodeTime(DatumZeit);
            s += dateKey(DatumZeit) + u' ' +
                 QStringLiteral("%1:%2 ").arg(t.hour, 2, 10, QChar(u'0')).arg(t.minute, 2, 10, QChar(u'0'));
        } else {
            s += dateKey(DatumZeit) + u' ';
        }
        break;
    case kJaehrlich:
    case kFeiertag: s += dateKey(DatumZeit) + u' '; break;
    case kMehrtaegig:
    case kTagesfarbe: s += dateKey(DatumZeit) + u'-' + dateKey(DatumZeitEnde) + u' '; break;
    // Series, tasks and unknown kinds are described without a date.
    default: break;
    }
    s += oneLineText(Text) + u' ';
    if (k > 0) s += QStringLiteral(" (Kategorie %1)").arg(k);
    return s;
}

bool TTermin::hasCalendarDates() const {
    if (!isCalendarDate(DatumZeit)) return false;
    // The end date is checked only for kinds that use it, so a stray value elsewhere does not hide
    // an entry.
    switch (Typ) {
    case kMehrtaegig:
    case kTagesfarbe: return isCalendarDate(DatumZeitEnde);
    case kSerie: return !checkable || isCalendarDate(DatumZeitEnde); // the end counts only when set
    default: return true;
    }
}

int TTermin::dayOrderKey() const {
    switch (Typ) {
    case kNormal:
    case kSerie:
        if (isTimed(DatumZeit)) {
            const TimeOfDay t = decodeTime(DatumZeit);
            // Minutes of the day above 10000: 14:30 gives 10870 and 23:59 gives 11439, so timed
            // entries stay ahead of the untimed ones at 25000.
            return 10000 + t.hour * 60 + t.minute;
        }
        return 25000;
    case kAufgabe: return 70000;
    case kMehrtaegig: return 300000;
    case kJaehrlich: return 400000;
    case kTagesfarbe: return 500000;
    case kFeiertag: return 600000;
    default: return 9999;
    }
}

} // namespace zf
