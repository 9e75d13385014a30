#pragma once
// What the iCalendar writer and reader share: our own properties, libical's component ownership, the zone
// naming and the colour names. Internal to the exchange layer.
#include <QString>

#include <libical/ical.h>

#include <memory>
#include <optional>

namespace zf::ical {

// Properties of our own, for what iCalendar has no place for.
inline constexpr char kXKind[] = "X-ZEITFALTER-KIND";
inline constexpr char kXYear[] = "X-ZEITFALTER-YEAR";
inline constexpr char kXColor[] = "X-ZEITFALTER-COLOR";
inline constexpr char kXCategory[] = "X-ZEITFALTER-CATEGORY";
inline constexpr char kXList[] = "X-ZEITFALTER-LIST";
inline constexpr char kXDone[] = "X-ZEITFALTER-DONE";

// LOCATION travels in the entry's text as its last line, after this.
inline constexpr char16_t kLocationPrefix[] = u"Ort: ";

struct CompFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using CompPtr = std::unique_ptr<icalcomponent, CompFree>;

inline QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Built-in zones are named by their location, as other programs name them; libical errors are not fatal.
void useLocationTzids();

// The nearest CSS 2.1 colour keyword of a colour 0x00BBGGRR (COLOR takes a CSS name).
const char* nearestCssName(int colour);
// "#RRGGBB" or a CSS name to 0x00BBGGRR; nullopt for anything else.
std::optional<int> parseColour(QString text);

QString firstLine(const QString& text);

} // namespace zf::ical
