#pragma once
// The JSON text the program writes, in one place for the entry store, the tool's --json output and the
// server: strings and numbers. No Qt, so that the server links it too. The store's form is the rule, as it
// is the stored format: `"` and `\` escaped, every character below U+0020 as \u00XX with upper-case
// digits, everything else as UTF-8 (U+2028 and U+2029 too); what has no UTF-8 form (a lone surrogate, a
// byte outside a well-formed sequence) becomes U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>

namespace zf {

// The body of a JSON string, without the quotes.
void appendJsonEscaped(std::string& out, std::u16string_view utf16);
void appendJsonEscaped(std::string& out, std::string_view utf8);

// A JSON string with its quotes.
void appendJsonString(std::string& out, std::u16string_view utf16);
void appendJsonString(std::string& out, std::string_view utf8);

// Decimal form of a number as the files have it: at most 15 significant digits, no trailing zeros, "." as
// separator whatever the locale, an exponent as E-7 or E20; 0 for zero, infinities and NaN.
void appendNumber(std::string& out, double v);
void appendInt(std::string& out, std::int64_t v);

} // namespace zf
