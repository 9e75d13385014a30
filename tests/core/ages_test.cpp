/*
 * Checks two kinds of text conversion: bracketed years replaced by ages, and day.month texts
 * turned into a zodiac sign. The age table feeds one parameterized test that runs CalcAge and
 * CalcAge2 on the same input, so their rules for what counts as a mark cannot drift apart. Very
 * long texts are tested separately. The sign tests look at both sides of each change of sign, then
 * walk through a whole leap year, and finally try texts that must give no value.
 */
#include "core/ages.h"

#include <QDate>
#include <gtest/gtest.h>

#include <climits>

namespace zf {
namespace {

// The expected age is year minus the number in the mark: 2024 - 1950 gives "(74)", and CalcAge2
// appends the four characters as written, "(74|1950)". A text without a mark is expected back
// unchanged from both functions.
struct AgeCase {
    const char16_t* text;
    int year;
    const char16_t* age;  // CalcAge
    const char16_t* age2; // CalcAge2
};

class AgeMarks : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeMarks, Replaced) {
    const AgeCase& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(CalcAge(text, c.year), QString::fromUtf16(c.age)) << text.toStdString();
    EXPECT_EQ(CalcAge2(text, c.year), QString::fromUtf16(c.age2)) << text.toStdString();
}

// A mark is six characters long: "[", four that form a number, and one more. In "[1950[1960]" the
// first mark therefore swallows the second "[" and leaves "1960]" as plain text. A year after the
// given one yields a negative age, and 0000 is a valid number. The last two rows need arithmetic
// wider than int: 2147483647 + 999 = 2147484646 and -2147483648 - 9999 = -2147493647.
const AgeCase kAgeCases[] = {
    {u"Geburtstag Anna [1950]", 2024, u"Geburtstag Anna (74)", u"Geburtstag Anna (74|1950)"},
    {u"Hochzeit [1980] / Kennenlernen [1975]", 2025, u"Hochzeit (45) / Kennenlernen (50)",
     u"Hochzeit (45|1980) / Kennenlernen (50|1975)"},
    {u"Geburt [2025]", 2024, u"Geburt (-1)", u"Geburt (-1|2025)"},
    {u"[1950]", 2024, u"(74)", u"(74|1950)"},
    {u"[1950][1960]", 2024, u"(74)(64)", u"(74|1950)(64|1960)"},
    {u"[0000] x", 2024, u"(2024) x", u"(2024|0000) x"},
    // the sixth character is taken whatever it is
    {u"Anna [1950x", 2024, u"Anna (74)", u"Anna (74|1950)"},
    {u"[1950[1960]", 2024, u"(74)1960]", u"(74|1950)1960]"},
    // an inner mark is replaced, the outer bracket then holds no year
    {u"[[1950]]", 2024, u"[(74)]", u"[(74|1950)]"},
    {u"[[[[1950]]]]", 2024, u"[[[(74)]]]", u"[[[(74|1950)]]]"},
    // a sign counts, blanks and other digit scripts do not
    {u"Jahr [+950]", 2024, u"Jahr (1074)", u"Jahr (1074|+950)"},
    {u"Jahr [-950]", 2024, u"Jahr (2974)", u"Jahr (2974|-950)"},
    {u"Jahr [ 950]", 2024, u"Jahr [ 950]", u"Jahr [ 950]"},
    {u"Jahr [950 ]", 2024, u"Jahr [950 ]", u"Jahr [950 ]"},
    {u"Jahr [+-95]", 2024, u"Jahr [+-95]", u"Jahr [+-95]"},
    {u"Jahr [19-5]", 2024, u"Jahr [19-5]", u"Jahr [19-5]"},
    {u"Jahr [$7B0]", 2024, u"Jahr [$7B0]", u"Jahr [$7B0]"},
    {u"Jahr [\u0661\u0669\u0665\u0660]", 2024, u"Jahr [\u0661\u0669\u0665\u0660]",
     u"Jahr [\u0661\u0669\u0665\u0660]"},
    // not a mark
    {u"Test [abcd]", 2024, u"Test [abcd]", u"Test [abcd]"},
    {u"Anna [1950", 2024, u"Anna [1950", u"Anna [1950"},
    {u"Notiz [x] und [1950]", 2024, u"Notiz [x] und (74)", u"Notiz [x] und (74|1950)"},
    {u"ohne Klammer 1950", 2024, u"ohne Klammer 1950", u"ohne Klammer 1950"},
    {u"[195]", 2024, u"[195]", u"[195]"},
    {u"[1950", 2024, u"[1950", u"[1950"},
    {u"", 2024, u"", u""},
    // texts beyond the BMP keep their surrogate pairs intact
    {u"\U0001F382 [1950] \U0001F382", 2024, u"\U0001F382 (74) \U0001F382",
     u"\U0001F382 (74|1950) \U0001F382"},
    // no int overflow at the ends of the year range
    {u"x [-999]", INT_MAX, u"x (2147484646)", u"x (2147484646|-999)"},
    {u"x [9999]", INT_MIN, u"x (-2147493647)", u"x (-2147493647|9999)"},
};

INSTANTIATE_TEST_SUITE_P(Table, AgeMarks, ::testing::ValuesIn(kAgeCases));

// A plain TEST, which shares just the suite name with the table above and takes no parameter. No
// time limit is asserted, so a slow algorithm shows up as a long run and not as a failure.
TEST(AgeMarks, HugeTextsEndQuickly) {
    // EXPECT_TRUE keeps a failure from printing megabytes.
    const QString marks = QStringLiteral("[1950]").repeated(200000);
    // Each mark shrinks from six characters to four here and grows to nine in CalcAge2, so the
    // replacement is tried in both directions.
    EXPECT_TRUE(CalcAge(marks, 2024) == QStringLiteral("(74)").repeated(200000));
    EXPECT_TRUE(CalcAge2(marks, 2024) == QStringLiteral("(74|1950)").repeated(200000));

    // Only the innermost "[" starts a mark; its "]" is the mark's sixth character.
    const QString brackets = QString(300000, u'[') + QStringLiteral("1950]") + QString(300000, u']');
    // One "[" of the 300000 goes into the mark, which leaves 299999. The "]" it uses is the one
    // after 1950, so the 300000 closing brackets behind it remain.
    EXPECT_TRUE(CalcAge(brackets, 2024) ==
                QString(299999, u'[') + QStringLiteral("(74)") + QString(300000, u']'));
}

struct SignCase {
    const char* ddmm;
    const char16_t* sign;
};

// The dates come in pairs, the last day of one sign and the first of the next, such as 20.01 and
// 21.01. Steinbock stands at both ends of the table because it runs across the new year.
TEST(Sternzeichen, EveryBoundary) {
    const SignCase cases[] = {
        {"01.01", u"Steinbock"}, {"20.01", u"Steinbock"}, {"21.01", u"Wassermann"}, {"19.02", u"Wassermann"},
        {"20.02", u"Fische"},    {"29.02", u"Fische"},    {"20.03", u"Fische"},     {"21.03", u"Widder"},
        {"20.04", u"Widder"},    {"21.04", u"Stier"},     {"20.05", u"Stier"},      {"21.05", u"Zwillinge"},
        {"21.06", u"Zwillinge"}, {"22.06", u"Krebs"},     {"22.07", u"Krebs"},      {"23.07", u"Löwe"},
        {"23.08", u"Löwe"},      {"24.08", u"Jungfrau"},  {"23.09", u"Jungfrau"},   {"24.09", u"Waage"},
        {"23.10", u"Waage"},     {"24.10", u"Skorpion"},  {"22.11", u"Skorpion"},   {"23.11", u"Schütze"},
        {"21.12", u"Schütze"},   {"22.12", u"Steinbock"}, {"31.12", u"Steinbock"},
    };
    for (const SignCase& c : cases) {
        const std::optional<QString> sign = Sternzeichen(QString::fromLatin1(c.ddmm));
        // ASSERT and not EXPECT, because the next line dereferences the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(sign.has_value()) << c.ddmm;
        EXPECT_EQ(*sign, QString::fromUtf16(c.sign)) << c.ddmm;
    }
}

// 2004 is a leap year, so the walk includes 29.02. The loop ends when addDays reaches 1 January
// 2005.
TEST(Sternzeichen, EveryDayOf2004HasASign) {
    for (QDate d(2004, 1, 1); d.year() == 2004; d = d.addDays(1))
        EXPECT_TRUE(Sternzeichen(d.toString(QStringLiteral("dd.MM"))).has_value()) << d.dayOfYear();
}

// Day and month need exactly two digits each. " 1.01", "+1.01" and "-1.01" have the right length
// and the dot in the right place, so they catch a number parser that lets blanks or signs through.
// Unlike the year marks above, a sign is not accepted here.
TEST(Sternzeichen, RejectsWhatIsNoDayOf2004) {
    for (const char* text : {"30.02", "31.04", "00.01", "32.01", "01.00", "01.13", "1.1", "1.01", "01.1", "",
                             "01-01", "ab.cd", "01.01.", " 1.01", "+1.01", "01.01.2004", "-1.01"})
        EXPECT_FALSE(Sternzeichen(QString::fromLatin1(text)).has_value()) << '"' << text << '"';
}

} // namespace
} // namespace zf
