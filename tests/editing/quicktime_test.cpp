#include "core/kalender.h"
#include "editing/editor.h"
#include "editing/quicktime.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

struct TypedCase {
    const char16_t* keys; // typed into the time field after it got the focus; \b is Backspace
    int hour, minute;
    const char16_t* text; // the appointment text afterwards (it started as "")
    int category;         // category box afterwards (it started at 0)
    bool textFocused;     // the text field got the focus
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << QString::fromUtf16(c.keys).toStdString(); }

class QuickTime : public ::testing::TestWithParam<TypedCase> {};

TEST_P(QuickTime, TypingIntoTheTimeField) {
    const TypedCase& c = GetParam();
    FixedClock clock(QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    SettingsRecord settings;
    TerminEditor ed(kal, settings);
    ed.setCategories(defaultCategories());
    ed.form().page = EditorPage::Termin;
    ed.form().t_text.clear();
    ed.form().t_time.setTime(8, 15);
    ASSERT_EQ(ed.show(), EditorFocus::t_time); // an empty text opens in the time field at 00:00
    EXPECT_EQ(ed.form().t_time.hour(), 0);

    QuickTimeAction last;
    bool inText = false;
    for (const char16_t* p = c.keys; *p; ++p) {
        if (inText) { // the rest is typed into the text field, caret at its end
            ed.form().t_text += QChar(*p);
            continue;
        }
        last = ed.timeFieldTyped(QChar(*p));
        inText = last.focusText;
    }
    EXPECT_EQ(ed.form().t_time.hour(), c.hour);
    EXPECT_EQ(ed.form().t_time.minute(), c.minute);
    EXPECT_EQ(ed.form().t_text, QString::fromUtf16(c.text));
    EXPECT_EQ(ed.form().category, c.category);
    EXPECT_EQ(last.focusText, c.textFocused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickTime,
    ::testing::Values(TypedCase{u"1430a", 14, 30, u"a", 0, true}, // digits, then a letter starts the text
                      TypedCase{u"1430", 14, 30, u"", 0, false},  // OK is left to the user
                      TypedCase{u"0930Z", 9, 30, u"Z", 0, true},
                      TypedCase{u"9:30x", 9, 30, u"x", 0, true}, // a separator after one digit
                      TypedCase{u"9.30x", 9, 30, u"x", 0, true}, TypedCase{u"9,05x", 9, 5, u"x", 0, true},
                      TypedCase{u"14:30x", 14, 30, u"x", 0, true}, // separator after two digits
                      TypedCase{u"14.3", 14, 3, u"", 0, false},
                      TypedCase{u"a", 0, 0, u"a", 0, true},               // a letter at once: all-day
                      TypedCase{u"Zahnarzt", 0, 0, u"Zahnarzt", 0, true}, // the text goes on in its own field
                      TypedCase{u" ", 0, 0, u"", 0, true},                // a blank only moves the focus
                      TypedCase{u"1430\b", 0, 0, u"", 0, false},          // Backspace gives 00:00
                      TypedCase{u"\b", 0, 0, u"", 0, false},
                      TypedCase{u"$", 0, 0, u"", 2, false}, // category without leaving the field
                      TypedCase{u"§", 0, 0, u"", 1, false}, TypedCase{u"%", 0, 0, u"", 3, false},
                      TypedCase{u"&", 0, 0, u"", 4, false},
                      TypedCase{u"10$30", 10, 30, u"", 2, false}, // the prefix key still counts
                      TypedCase{u"2359!", 23, 59, u"!", 0, true}));

TEST(QuickTimeEntry, CounterAndRightArrow) {
    QuickTimeEntry q;
    q.focusIn();
    EXPECT_FALSE(q.typed(u'1', DialogClosing::None).rightArrow);
    EXPECT_EQ(q.counter(), 1);
    EXPECT_TRUE(q.typed(u'4', DialogClosing::None).rightArrow); // hours full: on to the minutes
    EXPECT_EQ(q.counter(), -2);
    EXPECT_TRUE(q.typed(u':', DialogClosing::None).rightArrow); // a separator right after: still minutes
    EXPECT_EQ(q.counter(), -3);
    EXPECT_FALSE(q.typed(u':', DialogClosing::None).rightArrow);
    EXPECT_EQ(q.counter(), -4);

    q.focusIn(); // each focus starts again
    EXPECT_EQ(q.counter(), 0);
    q.typed(u'9', DialogClosing::None);
    EXPECT_FALSE(q.typed(u':', DialogClosing::None).rightArrow); // the separator moves by itself
    EXPECT_FALSE(q.typed(u'3', DialogClosing::None).rightArrow);
}

TEST(QuickTimeEntry, ClosingDialog) {
    QuickTimeEntry q;
    q.focusIn();
    const QuickTimeAction ok = q.typed(u'a', DialogClosing::Ok);
    EXPECT_TRUE(ok.prepend.isEmpty());
    EXPECT_FALSE(ok.focusText);
    EXPECT_EQ(q.counter(), 0); // nothing at all while closing with OK

    const QuickTimeAction cancel = q.typed(u'a', DialogClosing::Cancel);
    EXPECT_EQ(cancel.prepend, QStringLiteral("a"));
    EXPECT_FALSE(cancel.focusText);
}

TEST(QuickTimeEntry, LetterGoesInFrontOfExistingText) {
    FixedClock clock(QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    SettingsRecord settings;
    TerminEditor ed(kal, settings);
    ed.form().t_text = QStringLiteral("rzt");
    ed.timeFieldFocused();
    ed.timeFieldTyped(u'A');
    EXPECT_EQ(ed.form().t_text, QStringLiteral("Arzt"));
}

TEST(QuickTimeEntry, PrefixNeedsTheCategoryItem) {
    FixedClock clock(QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    SettingsRecord settings;
    TerminEditor ed(kal, settings);
    ed.setCategories({{QStringLiteral("Rot"), 255}});
    ed.timeFieldFocused();
    ed.timeFieldTyped(u'&');
    EXPECT_EQ(ed.form().category, 0);
    ed.timeFieldTyped(u'§');
    EXPECT_EQ(ed.form().category, 1);
}

TEST(TimeFieldModel, KeepsSecondsUntilTyped) {
    TimeFieldModel f;
    const double t = (9 * 3600 + 15 * 60 + 40) / 86400.0;
    f.setFraction(t);
    EXPECT_EQ(f.hour(), 9);
    EXPECT_EQ(f.minute(), 15);
    EXPECT_DOUBLE_EQ(f.fraction(), t);
    f.focusIn();
    f.type(u'1');
    EXPECT_EQ(f.hour(), 1);
    EXPECT_DOUBLE_EQ(f.fraction(), (60 + 15) / 1440.0);
}

TEST(TimeFieldModel, StoredMinuteReadsBack) {
    TimeFieldModel f;
    f.setFraction(45293.0409722222 - 45293); // 00:59 as stored
    EXPECT_EQ(f.hour(), 0);
    EXPECT_EQ(f.minute(), 59);
}

TEST(TimeFieldModel, DigitsBeyondTheRangeStartTheSectionAgain) {
    TimeFieldModel f;
    f.focusIn();
    f.type(u'3');
    f.type(u'5'); // 35 is no hour
    EXPECT_EQ(f.hour(), 5);
    f.type(u'2');
    EXPECT_EQ(f.hour(), 2);
    f.right();
    f.type(u'7');
    f.type(u'7');
    EXPECT_EQ(f.minute(), 7);
}

} // namespace
