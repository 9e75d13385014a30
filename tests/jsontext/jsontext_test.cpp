/*
 * Checks, byte for byte, what the JSON writers append to a string: escaped text from UTF-16 and
 * from UTF-8, and numbers. Text cases are tables fed to parameterised tests, which compare the
 * output with the written form expected. A UTF-16 case that has a UTF-8 form is converted by a
 * helper here and written a second time, so both inputs are held to the same result. Broken input
 * is part of the rule and has to come out as replacement characters, never as an error.
 */
#include "jsontext/jsontext.h"

#include <gtest/gtest.h>

#include <string>

using namespace zf;

namespace {

// Bytes of a written text, readable in a failure: printable ASCII as it is, the rest as \xNN.
std::string shown(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned char because 0xC3 would be negative in a signed char, and
    // the shift below would then index in front of kDigits. As 195 it gives the digits C and 3.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// UTF-8 of UTF-16 text without lone surrogates, so that both inputs can be given the same case.
std::string utf8Of(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate takes the unit after it along, and ++i skips that unit in the loop.
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The size check keeps the
        // access inside the text; that the second unit is a low surrogate is left to the caller.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Example: U+00FC gives 0xC0 | 3 and 0x80 | 0x3C, the bytes C3 BC.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Example: U+20AC gives E2 82 AC, from the parts 2, 2 and 0x2C.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Example: U+1F600 gives F0 9F 98 80, from the parts 0, 0x1F, 0x18 and 0.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A text with a lone surrogate has to set sameAsUtf8 to false, since utf8Of does not replace the
// lone half and its result would not be the UTF-8 form of the text.
struct EscapeCase {
    const char* what;
    std::u16string text;
    std::string written;    // the string body, without quotes
    bool sameAsUtf8 = true; // the text has a UTF-8 form, and written from it gives the same bytes
};

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

// The same text goes through the writer of the bare body and the one that adds the quotes, so the
// two cannot drift apart.
TEST_P(Escaping, WritesTheStoresForm) {
    const EscapeCase& c = GetParam();
    std::string body;
    appendJsonEscaped(body, std::u16string_view(c.text));
    EXPECT_EQ(shown(body), shown(c.written)) << c.what;
    std::string quoted;
    appendJsonString(quoted, std::u16string_view(c.text));
    EXPECT_EQ(quoted, '"' + c.written + '"') << c.what;
    if (c.sameAsUtf8) {
        std::string fromUtf8;
        appendJsonString(fromUtf8, std::string_view(utf8Of(c.text)));
        EXPECT_EQ(shown(fromUtf8), shown('"' + c.written + '"')) << c.what;
    }
}

// A hex escape in a literal swallows each hex digit that follows it, so "\x9F" and "e" have to be
// separate literals. In the last case the first high surrogate has no partner and is replaced,
// while the second forms a pair with DE00.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escaping,
    ::testing::Values(
        EscapeCase{"plain ASCII", u"2024.03.05;a7Kx", "2024.03.05;a7Kx"}, EscapeCase{"empty", u"", ""},
        EscapeCase{"quote and backslash", u"a\"b\\c", "a\\\"b\\\\c"},
        EscapeCase{"slash and DEL stay", u"a/b\u007F", "a/b\x7F"},
        EscapeCase{"NUL", std::u16string(1, u'\0'), "\\u0000"},
        EscapeCase{"tab, line feed, carriage return: no short forms", u"\t\n\r", "\\u0009\\u000A\\u000D"},
        EscapeCase{"other control characters, upper-case digits", u"\u0001\u001B\u001F",
                   "\\u0001\\u001B\\u001F"},
        EscapeCase{"two-byte UTF-8", u"Grüße",
                   "Gr\xC3\xBC\xC3\x9F"
                   "e"},
        EscapeCase{"three-byte UTF-8", u"20 €", "20 \xE2\x82\xAC"},
        EscapeCase{"line and paragraph separators stay raw", u"a\u2028b\u2029",
                   "a\xE2\x80\xA8"
                   "b\xE2\x80\xA9"},
        EscapeCase{"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        EscapeCase{"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        EscapeCase{"U+FFFF and U+FFFD", u"\uFFFF\uFFFD", "\xEF\xBF\xBF\xEF\xBF\xBD"},
        EscapeCase{"lone high surrogate", std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx", false},
        EscapeCase{"lone low surrogate", std::u16string{u'x', 0xDE00}, "x\xEF\xBF\xBD", false},
        EscapeCase{"high surrogate at the end", std::u16string{u'x', 0xD83D}, "x\xEF\xBF\xBD", false},
        EscapeCase{"reversed pair", std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        EscapeCase{"two high surrogates, then a pair", std::u16string{0xD83D, 0xD83D, 0xDE00},
                   "\xEF\xBF\xBD\xF0\x9F\x98\x80", false}));

// Text that is not well-formed UTF-8 (the server's strings come from a reader that checks; this is the rule
// should one not): each maximal ill-formed part becomes one U+FFFD.
struct Utf8Case {
    const char* what;
    std::string text;
    std::string written;
};

class IllFormedUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IllFormedUtf8, BecomesReplacementCharacters) {
    const Utf8Case& c = GetParam();
    std::string body;
    appendJsonEscaped(body, std::string_view(c.text));
    EXPECT_EQ(shown(body), shown(c.written)) << c.what;
}

// A macro rather than a constant, because adjacent literals are joined at compile time and the
// cases below build their expected text that way.
#define FFFD "\xEF\xBF\xBD"
// The number of replacements depends on how far the bytes could still begin a valid character. E2
// 82 is a good start that is cut off, so it gives one. C0 can start nothing, ED may not be
// followed by A0, nor F4 by 90, so there each byte is replaced by itself. The character after the
// cut is kept, and a quote is still escaped.
INSTANTIATE_TEST_SUITE_P(Cases, IllFormedUtf8,
                         ::testing::Values(Utf8Case{"stray continuation bytes", "a\x80\xBF", "a" FFFD FFFD},
                                           Utf8Case{"lead byte at the end", "a\xC3", "a" FFFD},
                                           Utf8Case{"overlong form", "\xC0\xAF", FFFD FFFD},
                                           Utf8Case{"encoded surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
                                           Utf8Case{"cut three-byte sequence",
                                                    "\xE2\x82"
                                                    "A",
                                                    FFFD "A"},
                                           Utf8Case{"beyond U+10FFFF", "\xF4\x90\x80\x80",
                                                    FFFD FFFD FFFD FFFD},
                                           Utf8Case{"cut four-byte sequence",
                                                    "\xF0\x9F\x98"
                                                    "\"",
                                                    FFFD "\\\""},
                                           Utf8Case{"invalid byte",
                                                    "\xFF"
                                                    "x",
                                                    FFFD "x"}));
#undef FFFD

// Numbers appear without trailing zeros, and an exponent has a capital E with neither plus sign
// nor padding: 1E-7, 1.5E20.
TEST(Numbers, FormatLikeTheStore) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{45293, "45293"}, {45293.75, "45293.75"}, {45293.6041666667, "45293.6041666667"},
                 {0, "0"},         {-1.25, "-1.25"},       {45290.3791210532, "45290.3791210532"},
                 {1e-7, "1E-7"},   {1.5e20, "1.5E20"},     {0.1, "0.1"}};
    for (const auto& c : cases) {
        std::string s;
        appendNumber(s, c.v);
        EXPECT_EQ(s, c.text) << c.text;
    }
    std::string i;
    // The value is -(2^53 + 1), which a double cannot hold exactly. A detour through double would
    // change the last digit.
    appendInt(i, -9007199254740993);
    EXPECT_EQ(i, "-9007199254740993");
}

} // namespace
