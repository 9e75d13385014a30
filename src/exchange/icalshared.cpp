/*
 * Sets up libical once per process and converts colours between 0x00BBGGRR integers and CSS text.
 * Both colour functions search the same keyword table, whose entries have red in the high byte, so
 * each swaps red and blue. The static in useLocationTzids makes repeated calls harmless.
 */
#include "exchange/icalshared.h"

namespace zf::ical {

void useLocationTzids() {
    static const bool once = [] {
        icaltimezone_set_tzid_prefix("");
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)once;
}

namespace {

// The colour keywords of CSS 2.1; COLOR takes a CSS name, the exact value travels in X-ZEITFALTER-COLOR.
struct NamedColour {
    const char* name;
    int rgb; // 0xRRGGBB
};
constexpr NamedColour kCssColours[] = {{"black", 0x000000},  {"silver", 0xC0C0C0},  {"gray", 0x808080},
                                       {"white", 0xFFFFFF},  {"maroon", 0x800000},  {"red", 0xFF0000},
                                       {"purple", 0x800080}, {"fuchsia", 0xFF00FF}, {"green", 0x008000},
                                       {"lime", 0x00FF00},   {"olive", 0x808000},   {"yellow", 0xFFFF00},
                                       {"navy", 0x000080},   {"blue", 0x0000FF},    {"teal", 0x008080},
                                       {"aqua", 0x00FFFF},   {"orange", 0xFFA500}};

} // namespace

const char* nearestCssName(int colour) {
    // Red is the low byte here but the high byte in the table: 0x0000FF gives r = 255 and finds
    // "red". Distances are squared, and on a tie the earlier table entry stays.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const char* best = "black";
    long bestDistance = -1;
    for (const NamedColour& c : kCssColours) {
        const long dr = ((c.rgb >> 16) & 0xFF) - r, dg = ((c.rgb >> 8) & 0xFF) - g, db = (c.rgb & 0xFF) - b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = c.name;
        }
    }
    return best;
}

std::optional<int> parseColour(QString text) {
    text = text.trimmed().toLower();
    // "#FF8000" becomes 0x0080FF. Seven characters that are not hexadecimal fall through to the
    // name search and end as nullopt.
    if (text.size() == 7 && text.startsWith(u'#')) {
        bool ok = false;
        const int rgb = text.mid(1).toInt(&ok, 16);
        if (ok) return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    for (const NamedColour& c : kCssColours)
        if (text == QLatin1String(c.name))
            return ((c.rgb >> 16) & 0xFF) | (c.rgb & 0xFF00) | ((c.rgb & 0xFF) << 16);
    return std::nullopt;
}

QString firstLine(const QString& text) {
    const qsizetype nl = text.indexOf(u'\n');
    return nl < 0 ? text : text.left(nl);
}

} // namespace zf::ical
