/*
 * Marks the days of the four main moon phases by counting mean lunar periods from one known full
 * moon.
 */
#include "core/moon.h"

#include "core/datetime.h"

#include <cmath>

namespace zf {

namespace {

// 19.01.2011 22:21:29 local time, a full moon.
const double kReferenz = toDouble(QDate(2011, 1, 19), 22, 21, 29);
constexpr double kPeriode = 29.530588;
constexpr double kViertel = 7.382647;
constexpr double kHalb = 14.765294;

double distance(double m, double q) {
    // Only the fraction of a period counts, measured the shorter way round: 29 days is 0.982
    // periods, so the distance is 0.018.
    const double x = std::fabs(m - q) / kPeriode;
    const double f = x - std::floor(x);
    return f > 0.5 ? 1 - f : f;
}

bool nearest(int day, double q) {
    const double t = day + 0.5;
    const double here = distance(t, q);
    return here < distance(t - 1, q) && here < distance(t + 1, q);
}

} // namespace

int mondphase(int wholeDay) {
    if (nearest(wholeDay, kReferenz)) return kVollmond;
    if (nearest(wholeDay, kReferenz + kViertel)) return kLetztesViertel;
    if (nearest(wholeDay, kReferenz + kHalb)) return kNeumond;
    // The first quarter precedes the full moon, hence the minus.
    if (nearest(wholeDay, kReferenz - kViertel)) return kErstesViertel;
    return kKeineMondphase;
}

} // namespace zf
