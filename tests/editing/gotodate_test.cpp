/*
 * Checks how a date is typed one character at a time. A DateTyping holds a state from 0 to 7 and
 * answers for each key whether the field gets it and whether a step to the right follows; a
 * DateField holds the sections and is driven through typeChar with that state. The first test
 * walks the state table alone, the others type whole strings and compare text(), check() and the
 * section moves. One DateTyping has to serve a whole string, since a new one begins at 0.
 */
#include "editing/gotodate.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;

namespace {

struct TypingCase {
    int state;
    char key;
    int next;
    bool toField;
    bool thenRight;
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, StateTable) {
    const TypingCase& c = GetParam();
    DateTyping t;
    // Each digit moves the state on by one.
    for (int i = 0; i < c.state; ++i) (void)t.typed(u'1');
    // State 7 is the end: one more digit leaves it there, so the expected count is capped at 7.
    ASSERT_EQ(t.state(), std::min(c.state, 7));
    const TypedKey k = t.typed(QChar::fromLatin1(c.key));
    EXPECT_EQ(t.state(), c.next) << c.state << " " << c.key;
    EXPECT_EQ(k.toField, c.toField) << c.state << " " << c.key;
    EXPECT_EQ(k.thenRight, c.thenRight) << c.state << " " << c.key;
}

// Typing "15" steps to the month by itself, so a '.' at state 2 is swallowed (toField false);
// passed on, it would skip the month. At state 1 or 3 the section is still open and the separator
// must reach the field.
INSTANTIATE_TEST_SUITE_P(
    Table, Typing,
    ::testing::Values(TypingCase{0, '4', 1, true, false}, TypingCase{0, '.', 2, false, false},
                      TypingCase{0, ',', 2, false, false}, TypingCase{1, '5', 2, true, true},
                      TypingCase{1, ':', 2, true, false}, TypingCase{2, '0', 3, true, false},
                      TypingCase{2, '.', 4, false, false}, TypingCase{3, '3', 4, true, true},
                      TypingCase{3, '.', 4, true, false}, TypingCase{4, '2', 5, true, false},
                      TypingCase{4, '.', 4, true, false}, TypingCase{5, '0', 6, true, false},
                      TypingCase{6, '2', 7, true, false}, TypingCase{7, '6', 7, true, false},
                      TypingCase{7, ',', 7, true, false}, TypingCase{3, 'x', 3, true, false}));

// Parts that are not typed keep the start date: "5" turns 9 July 2024 into 05.07.2024.
QString typeInto(const QString& keys, QDate start = QDate(2024, 7, 9)) {
    DateField f;
    f.setDate(start);
    DateTyping t;
    for (QChar c : keys) f.typeChar(t, c);
    return f.text();
}

TEST(DateFieldTyping, DigitsAndSeparatorsGiveTheSameDate) {
    // In the last row the year is already 9999 when a ninth digit comes; that 0 starts the year
    // afresh and gives 0000.
    const struct {
        const char* keys;
        const char* text;
    } cases[] = {{"15032026", "15.03.2026"}, {"15.3.2026", "15.03.2026"}, {"1.3.2026", "01.03.2026"},
                 {"1,3:2026", "01.03.2026"}, {"0103", "01.03.2024"},      {"5", "05.07.2024"},
                 {".5", "05.07.2024"},       {"01.12.", "01.12.2024"},    {"311299990", "31.12.0000"}};
    for (const auto& c : cases)
        EXPECT_EQ(typeInto(QString::fromLatin1(c.keys)), QString::fromLatin1(c.text)) << c.keys;
}

// The field accepts such digits while they are typed, and check() refuses them afterwards. 29
// February passes in 2024 and fails in 2026, and the year 0 is refused while 1 and 9999 pass.
TEST(DateFieldCheck, RefusesWhatIsNoDateOfTheCalendar) {
    struct Case {
        const char* keys;
        bool ok;
        int year, month, day;
    };
    const Case cases[] = {
        {"01010001", true, 1, 1, 1},  {"31129999", true, 9999, 12, 31}, {"29022024", true, 2024, 2, 29},
        {"29022026", false, 0, 0, 0}, {"31042026", false, 0, 0, 0},     {"00012026", false, 0, 0, 0},
        {"01002026", false, 0, 0, 0}, {"01130000", false, 0, 0, 0},     {"01010000", false, 0, 0, 0}};
    for (const Case& c : cases) {
        DateField f;
        f.setDate(QDate(2024, 7, 9));
        DateTyping t;
        for (QChar ch : QString::fromLatin1(c.keys)) f.typeChar(t, ch);
        const auto d = f.check();
        ASSERT_EQ(d.ok(), c.ok) << c.keys;
        if (c.ok) EXPECT_EQ(*d, QDate(c.year, c.month, c.day)) << c.keys;
        else EXPECT_FALSE(d.error().isEmpty());
    }
    DateField f;
    f.setDate(QDate(2024, 7, 9));
    f.setSection(2);
    f.digit(0);
    EXPECT_EQ(f.check().error(), gotodate_text::kOutOfRange);
}

TEST(DateFieldKeys, ArrowsAndSteps) {
    DateField f;
    f.setDate(QDate(2024, 1, 31));
    f.left();
    EXPECT_EQ(f.section(), 0);
    f.step(1);
    EXPECT_EQ(f.day(), 1); // wraps within the section
    f.right();
    f.right();
    f.right();
    EXPECT_EQ(f.section(), 2);
    EXPECT_EQ(f.sectionStart(), 6);
    f.setDate(QDate(9999, 1, 1));
    f.setSection(2);
    // The year stops at 9999, whereas the day above went round from 31 to 1.
    f.step(1);
    EXPECT_EQ(f.year(), 9999);
    f.setDate(QDate());
    EXPECT_EQ(f.text(), QStringLiteral("01.01.9999")); // an invalid date leaves the field as it was
}

} // namespace
