/*
 * Converts texts to hexadecimal digits and back, one UTF-16 code unit to four digits. appendHex()
 * does the writing and StrToHexString() wraps it; the public readers share the decodeHex()
 * templates, which put zeros in place of bad input and report no error.
 */
#include "storage/hextext.h"

namespace zf {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

// Digit values by character; 0xFF marks a character that is not a hex digit.
struct HexTable {
    unsigned char v[256] = {};
    constexpr HexTable() {
        for (auto& x : v) x = 0xFF;
        for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};
constexpr HexTable kHex;

constexpr unsigned kBad = 0xFF;
inline unsigned hexValue(char16_t c) { return c < 256 ? kHex.v[c] : kBad; }

} // namespace

void appendHex(std::string& out, QStringView text) {
    const std::size_t start = out.size();
    // Sized once and then filled through a raw pointer; text already in `out` stays in front.
    out.resize(start + static_cast<std::size_t>(text.size()) * 4);
    char* p = out.data() + start;
    // The low byte goes first: "A" (U+0041) becomes "4100" and "€" (U+20AC) becomes "AC20".
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        *p++ = kDigits[(u >> 4) & 0xF];
        *p++ = kDigits[u & 0xF];
        *p++ = kDigits[(u >> 12) & 0xF];
        *p++ = kDigits[(u >> 8) & 0xF];
    }
}

QString StrToHexString(const QString& text) {
    std::string b;
    appendHex(b, text);
    return QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size()));
}

namespace {
inline char16_t unit(QChar c) { return c.unicode(); }
// Plain char may be signed; the cast keeps bytes from 0x80 on in the range 128 to 255.
inline char16_t unit(char c) { return static_cast<unsigned char>(c); }

template <class View> void decodeHex(View hex, QString& out) {
    const auto n = static_cast<qsizetype>(hex.size());
    // An odd count is read as if a "0" stood in front.
    const qsizetype pad = n % 2;
    // "100" counts as "0100": one unit with low byte 01 and high byte 00, so U+0001. Six digits
    // also give one unit.
    const qsizetype units = (n + pad) / 4;
    out.resize(units);
    if (units == 0) return;
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    auto digit = [&](qsizetype i) -> unsigned {
        return i < pad ? 0u : hexValue(unit(hex[static_cast<std::size_t>(i - pad)]));
    };
    // Reading ends at the first pair that is not two hex digits; every byte from there on is 0.
    bool stopped = false;
    // Calls must run from left to right, since `stopped` carries over: "4100ZZ004200" gives "A"
    // and two zero units, although "4200" is valid by itself.
    auto byteAt = [&](qsizetype i) -> unsigned {
        if (stopped) return 0u;
        const unsigned a = digit(i), b = digit(i + 1);
        if (a == kBad || b == kBad) {
            stopped = true;
            return 0u;
        }
        return a * 16 + b;
    };
    for (qsizetype u = 0; u < units; ++u) {
        const qsizetype i = u * 4;
        const unsigned lo = byteAt(i);
        const unsigned hi = byteAt(i + 2);
        o[u] = static_cast<char16_t>(hi * 256 + lo);
    }
}

template <class View> QString decodeHex(View hex) {
    if (hex.empty()) return {};
    QString out;
    decodeHex(hex, out);
    return out;
}
} // namespace

QString HexStringToStr(QStringView hex) { return decodeHex(hex); }
QString HexStringToStr(std::string_view hex) { return decodeHex(hex); }
void decodeHexInto(std::string_view hex, QString& out) { decodeHex(hex, out); }

} // namespace zf
