#include "jsontext/jsontext.h"

#include <charconv>
#include <cmath>

namespace zf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// The one rule for a character below U+0080; returns false for the others.
bool appendAscii(std::string& out, char32_t c) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    if (c >= 0x80) return false;
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 0x20) {
        out.append("\\u00");
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
    } else {
        out += static_cast<char>(c);
    }
    return true;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The UTF-8 sequence at `i` (Unicode's table of well-formed byte sequences): its length, and whether it is
// well formed. An ill-formed one is as long as its maximal subpart (at least one byte), so that each such
// part becomes one U+FFFD, as decoders commonly replace them.
struct Utf8Step {
    std::size_t length = 1;
    bool wellFormed = false;
};
Utf8Step stepUtf8(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = at(i);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {};
    }
    std::size_t k = 1;
    if (i + k < s.size() && at(i + k) >= lo && at(i + k) <= hi) {
        ++k;
        while (k < n && i + k < s.size() && isContinuation(at(i + k))) ++k;
    }
    return {k, k == n};
}

bool plainAscii(char32_t c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

} // namespace

void appendJsonEscaped(std::string& out, std::u16string_view s) {
    const std::size_t n = s.size();
    // Most texts written this way are identifiers and dates: their plain ASCII head goes in one step.
    const std::size_t at = out.size();
    out.resize(at + n);
    std::size_t i = 0;
    for (char* p = out.data() + at; i < n && plainAscii(s[i]); ++i) p[i] = static_cast<char>(s[i]);
    out.resize(at + i);
    for (; i < n; ++i) {
        char32_t c = s[i];
        if (appendAscii(out, c)) continue;
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(s[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (isSurrogate(c)) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
}

void appendJsonEscaped(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (appendAscii(out, b)) {
            ++i;
            continue;
        }
        const Utf8Step step = stepUtf8(s, i);
        if (step.wellFormed) out.append(s.substr(i, step.length));
        else appendUtf8(out, kReplacement);
        i += step.length;
    }
}

void appendJsonString(std::string& out, std::u16string_view s) {
    out += '"';
    appendJsonEscaped(out, s);
    out += '"';
}

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    appendJsonEscaped(out, s);
    out += '"';
}

void appendNumber(std::string& out, double v) {
    if (v == 0 || !std::isfinite(v)) {
        out += '0';
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e = s.find('e');
    if (e == std::string_view::npos) {
        out.append(s);
        return;
    }
    // Exponent written as E-7 / E20, without "+" and leading zeros.
    out.append(s.substr(0, e));
    out += 'E';
    std::string_view ex = s.substr(e + 1);
    if (!ex.empty() && ex.front() == '-') {
        out += '-';
        ex.remove_prefix(1);
    } else if (!ex.empty() && ex.front() == '+') {
        ex.remove_prefix(1);
    }
    while (ex.size() > 1 && ex.front() == '0') ex.remove_prefix(1);
    out.append(ex);
}

void appendInt(std::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

} // namespace zf
