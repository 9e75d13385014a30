/*
 * Checks the holiday code in layers: the Easter calculation, the date rule of a single table row,
 * the day texts of a calendar, the byte reader and last the shipped files. In-memory cases take
 * one path: holBytes builds file bytes, HolidayTable::parse turns them into rows, setTables hands
 * the rows and the settings to a HolidayCalendar, and feiertagText returns the text of a day. The
 * shipped files are held against expected tables kept below, where names, marks and region order
 * must agree with the files. Row 0 of a table is its heading, so day rows count from 1, while
 * regions count from 0. A calendar must have its tables before it is asked, and a later setRegion
 * or load has to change its answers.
 */
#include "core/datetime.h"
#include "core/holidays.h"

#include "support/dates.h"

#include <gtest/gtest.h>

#include <limits>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <set>

using namespace zf;

namespace {

// Cells joined by 0x00, each row closed by 0x01, as holiday files store them.
QByteArray holBytes(const std::vector<QStringList>& rows) {
    // Separators go in as single bytes, so an empty cell still leaves its 0x00 or 0x01 behind and
    // later cells keep their column. A row without any cell would add nothing, not even a row end.
    QByteArray b;
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i) {
            b += row[i].toUtf8();
            // The last cell gets the row end in place of the cell separator: {"a", "b"} becomes a,
            // 0x00, b, 0x01.
            b += i + 1 == row.size() ? '\1' : '\0';
        }
    return b;
}

// A heading with two regions, then the given day rows.
HolidayTable twoRegionTable(std::vector<QStringList> dayRows) {
    // The heading has to go in front, because parse takes the first row as heading and the tests
    // count day rows from 1. Five leading cells put "Nord" in column 5 and "Süd" in column 6,
    // which makes them regions 0 and 1.
    dayRows.insert(dayRows.begin(), {"", "", "", "", "", "Nord", "Süd"});
    return HolidayTable::parse(holBytes(dayRows));
}

using zf::test::dayNumber;

// The pattern wants two-digit days and months. Text that does not fit gives an invalid QDate and
// no error, so the literals passed in must be well formed.
QDate dmy(const QString& text) { return QDate::fromString(text, QStringLiteral("dd.MM.yyyy")); }

// Plain strings for comparisons, so that failures read as dates and texts.
std::string str(const std::optional<QDate>& d) {
    // A missing date reads "none", so two missing dates compare equal and a missing one differs
    // from every real date.
    return d ? d->toString(QStringLiteral("dd.MM.yyyy")).toStdString() : std::string("none");
}
// The quotes keep a present but empty mark apart from a missing name: the first reads as two quote
// characters, the second as absent.
std::string str(const std::optional<QString>& s) {
    return s ? '"' + s->toStdString() + '"' : std::string("absent");
}

// The mark with which `name` stands in a holiday text ("" for a plain name), nullopt when it is absent.
std::optional<QString> markIn(const QString& text, const QString& name) {
    // Day names in a text are followed by a blank, and searching with it stops a name from
    // matching the beginning of a longer word. Season names end the text without a blank, so this
    // helper does not find them.
    const QString needle = name + u' ';
    // A hit that starts inside another word is rejected below, and the search resumes one
    // character later, since the real entry may still follow.
    for (qsizetype i = text.indexOf(needle); i >= 0; i = text.indexOf(needle, i + 1)) {
        qsizetype start = i;
        QString mark;
        // Only # and * are written before a name. A day marked "1" in its table is shown plain, so
        // it comes back here as an empty mark.
        if (i > 0 && (text[i - 1] == u'#' || text[i - 1] == u'*')) {
            mark = text[i - 1];
            start = i - 1;
        }
        // The entry must begin the text or follow a blank. In "*Stern Ohne #Frei " the name Frei
        // is found behind its #, start moves back onto that sign, and the blank before it confirms
        // the hit.
        if (start == 0 || text[start - 1] == u' ') return mark;
    }
    return std::nullopt;
}

} // namespace

// ------------------------------------------------------------------------------------------------- Easter

TEST(Ostern, NamedCases) {
    // One March date and two April dates, so the month has to switch along with the day.
    const OsterDatum a = Ostern(2024), b = Ostern(2025), c = Ostern(2019);
    EXPECT_EQ(std::make_pair(a.day, a.month), std::make_pair(31, 3));
    EXPECT_EQ(std::make_pair(b.day, b.month), std::make_pair(20, 4));
    EXPECT_EQ(std::make_pair(c.day, c.month), std::make_pair(21, 4)); // d = 29 corrected to 28
}

// Compares whole dates over two centuries, because an error in the corrections would show in just
// a few years.
TEST(Ostern, MatchesPublishedGregorianEasterDates) {
    // Published Easter Sundays, with the d = 28/29 corrections (1954, 1981, 2049, 2076), the earliest dates
    // of the range (23 March 1913 and 2008) and the latest (25 April 1943 and 2038).
    const std::map<int, QString> known = {
        {1900, "15.04"}, {1913, "23.03"}, {1943, "25.04"}, {1954, "18.04"}, {1961, "02.04"}, {1981, "19.04"},
        {1999, "04.04"}, {2000, "23.04"}, {2001, "15.04"}, {2002, "31.03"}, {2003, "20.04"}, {2004, "11.04"},
        {2005, "27.03"}, {2006, "16.04"}, {2007, "08.04"}, {2008, "23.03"}, {2009, "12.04"}, {2010, "04.04"},
        {2011, "24.04"}, {2012, "08.04"}, {2013, "31.03"}, {2014, "20.04"}, {2015, "05.04"}, {2016, "27.03"},
        {2017, "16.04"}, {2018, "01.04"}, {2019, "21.04"}, {2020, "12.04"}, {2021, "04.04"}, {2022, "17.04"},
        {2023, "09.04"}, {2024, "31.03"}, {2025, "20.04"}, {2026, "05.04"}, {2027, "28.03"}, {2028, "16.04"},
        {2029, "01.04"}, {2030, "21.04"}, {2038, "25.04"}, {2049, "18.04"}, {2076, "19.04"}, {2099, "12.04"},
    };
    // The year is streamed into a failure message, as the two texts alone would not tell which
    // entry broke.
    for (const auto& [year, dm] : known) {
        const OsterDatum o = Ostern(year);
        // Both numbers are padded to two digits to fit the table: day 5 and month 4 give "05.04".
        EXPECT_EQ(QStringLiteral("%1.%2").arg(o.day, 2, 10, QChar(u'0')).arg(o.month, 2, 10, QChar(u'0')), dm)
            << year;
    }
}

// ------------------------------------------------------------------------------------------------- row dates

TEST(HolidayRowDate, RulesAndOffsets) {
    // The cells are held as text, exactly as a file delivers them, so that malformed anchors and
    // offsets can be tried as well.
    struct Case {
        // Either day and month with a dot, or the word Easter. An empty anchor switches the row
        // off.
        const char* anchor;
        // "0" keeps the anchor date. Otherwise two letters choose a weekday, searched forwards or,
        // with a leading minus, backwards, and the anchor itself counts when it already falls on
        // that weekday.
        const char* rule;
        // Whole days, with an optional sign, added after the weekday rule has been applied.
        const char* offset;
        int year;
        const char* expected; // dd.mm.yyyy, nullptr: row cannot be used
    };
    // Two rows traced: 22.11.2024 is a Friday, so "-We" goes back two days to the 20th. 01.09.2025
    // is a Monday, so "Su" goes on to the 7th, and the offset -3 then gives the 4th. With the
    // offset applied first, the second would end on Sunday 31 August.
    const Case cases[] = {
        {"22.11", "-We", "0", 2023, "22.11.2023"}, // already a Wednesday: stays
        {"22.11", "-We", "0", 2024, "20.11.2024"},
        {"22.11", "-We", "0", 2027, "17.11.2027"},
        {"08.05", "So", "0", 2024, "12.05.2024"}, // no known letters: Sunday
        {"08.05", "So", "0", 2022, "08.05.2022"}, // a Sunday itself
        {"01.06", "", "0", 2024, "02.06.2024"},   // empty rule: next Sunday
        {"01.06", "Mo", "0", 2024, "03.06.2024"},
        {"01.06", "-Mo", "0", 2024, "27.05.2024"},
        {"01.06", "Tu", "0", 2024, "04.06.2024"},
        {"01.06", "-Tu", "0", 2024, "28.05.2024"},
        {"01.06", "Th", "0", 2024, "06.06.2024"},
        {"01.06", "-Fr", "0", 2024, "31.05.2024"},
        {"03.06", "Sa", "0", 2024, "08.06.2024"},
        {"03.06", "-Sa", "0", 2024, "01.06.2024"},
        {"03.06", "MoSa", "0", 2024, "08.06.2024"}, // "Sa" wins over the others
        {"31.03", "-Su", "0", 2024, "31.03.2024"},
        {"31.03", "-Su", "0", 2025, "30.03.2025"},
        {"01.09", "Su", "4", 2024, "05.09.2024"}, // rule first, then the offset
        {"01.09", "Su", "-3", 2025, "04.09.2025"},
        {"Easter", "0", "-2", 2024, "29.03.2024"},
        {"Easter", "0", "+50", 2024, "20.05.2024"},
        {"Easter", "0", "0", 2019, "21.04.2019"},
        {"Easter", "Mo", "0", 2024, "01.04.2024"},
        {"31.12", "0", "1", 2024, "01.01.2025"},
        {"1.5", "0", "0", 2024, "01.05.2024"},
        {"29.02", "0", "0", 2024, "29.02.2024"},
        {"29.02", "0", "0", 2025, nullptr}, // no such day outside leap years
        {"", "0", "0", 2024, nullptr},      // inactive
        {"32.01", "0", "0", 2024, nullptr},
        {"01.13", "0", "0", 2024, nullptr},
        {"ab.cd", "0", "0", 2024, nullptr},
        {"0105", "0", "0", 2024, nullptr},
        {"01.05.2024", "0", "0", 2024, nullptr},
        {"Ostern", "0", "0", 2024, nullptr},
        {"01.05", "0", "x", 2024, nullptr},
        {"01.05", "0", "", 2024, nullptr}, // an empty offset is no number
        {"01.05", "0", "1.5", 2024, nullptr},
    };
    for (const Case& c : cases) {
        // Each case gets a table of its own, so the row under test is number 1. The fifth cell
        // stays empty because the marks begin in the sixth.
        const HolidayTable t = twoRegionTable({{"Tag", c.anchor, c.rule, c.offset, "", "#", "#"}});
        const std::optional<QDate> d = t.rowDate(1, c.year);
        const QString what = QStringLiteral("%1 %2 %3 %4").arg(c.anchor, c.rule, c.offset).arg(c.year);
        // A null expectation selects the negative check: the row must give no date at all, not an
        // invalid or a neighbouring one.
        if (c.expected) {
            // The assertion ends the whole test at the first case without a date, so the cases
            // after it do not run then. A wrong date is only recorded and the loop goes on.
            ASSERT_TRUE(d.has_value()) << what.toStdString();
            EXPECT_EQ(str(d), c.expected) << what.toStdString();
        } else {
            EXPECT_FALSE(d.has_value()) << what.toStdString();
        }
    }
}

// Row numbers outside the day rows have to be answered with no date, so callers may probe without
// checking the bounds first.
TEST(HolidayRowDate, RowsOutsideTheTableAndTruncatedRows) {
    // The second row ends after its anchor. It is counted as a row, but without rule and offset it
    // cannot give a date.
    const HolidayTable t = twoRegionTable({{"Neujahr", "01.01", "0", "0", "", "#", "#"}, {"Kurz", "01.02"}});
    EXPECT_FALSE(t.rowDate(0, 2024)); // the heading
    EXPECT_TRUE(t.rowDate(1, 2024));
    EXPECT_FALSE(t.rowDate(2, 2024)); // no rule cells
    EXPECT_FALSE(t.rowDate(3, 2024));
    EXPECT_FALSE(t.rowDate(-1, 2024));
}

// ------------------------------------------------------------------------------------------------- texts

TEST(HolidayText, GoodFridayFromAnEasterRow) {
    HolidayCalendar cal;
    // The tables are passed as country first, additional days second. The settings hold the
    // country file name, the region number, one switch character per additional row, and the
    // switches for seasons and moon phases.
    cal.setTables(twoRegionTable({{"Karfreitag", "Easter", "0", "-2", "", "#", ""}}), {},
                  {"", 0, "", "00000000"});
    // Easter 2024 is 31 March, and two days earlier is the 29th. For 2025, 20 April leads to the
    // 18th. The text carries the region's mark in front and a blank behind the name.
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 29)), QStringLiteral("#Karfreitag "));
    EXPECT_EQ(cal.feiertagText(dayNumber(2025, 4, 18)), QStringLiteral("#Karfreitag "));
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 31)), QString());
    // The tables stay as they are; the new region number alone must change the answer. Region 1
    // has an empty cell in this row, which means the day is not kept there.
    cal.setRegion(1); // empty cell there
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 29)), QString());
}

TEST(HolidayText, OrderMarksBlanksAndSeason) {
    // 2018 is a Winteranfang exception year: 21.12.
    const HolidayTable country = twoRegionTable({
        {"Stern", "21.12", "0", "0", "", "*", "#"},
        {"Ohne", "21.12", "0", "0", "", "1", ""},
        {"Frei", "21.12", "0", "0", "", "#", "x"},
        {"Fremd", "21.12", "0", "0", "", "x", "1"},
        {"Inaktiv", "", "0", "0", "", "#", "#"},
        {"Anders", "20.12", "0", "0", "", "#", "#"},
    });
    // Additional days have no region columns, since their marks play no part: a row is shown plain
    // when its switch is on.
    const HolidayTable extra = HolidayTable::parse(holBytes({
        {"", "", "", "", ""},
        {"Aus", "21.12", "0", "0", ""},
        {"Zusatz", "21.12", "0", "0", ""},
        {"Auch", "20.12", "Fr", "0", ""},
    }));
    HolidayCalendar cal;
    // The text "011" leaves the first additional row off and switches the second and third on. The
    // fourth character of the last text turns on the start of winter.
    cal.setTables(country, extra, {"", 0, "011", "00010000"});
    const int day = dayNumber(2018, 12, 21);
    // The order is fixed: country rows as they stand in the file, then additional rows, then the
    // season, which has no blank after it. "Ohne" is plain because of its mark 1, "Fremd" is left
    // out because x is no known mark, and "Auch" moves from Thursday the 20th to Friday the 21st.
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("*Stern Ohne #Frei Zusatz Auch Winteranfang"));
    // The calendar can be asked by QDate or by day number, and both ways have to lead to the same
    // text.
    EXPECT_EQ(cal.feiertagText(QDate(2018, 12, 21)), cal.feiertagText(day));
    // "Auch" has its anchor on this day but its rule moves it on, so only the country day is left.
    EXPECT_EQ(cal.feiertagText(dayNumber(2018, 12, 20)), QStringLiteral("#Anders "));
    EXPECT_EQ(cal.feiertagText(dayNumber(2018, 12, 22)), QString());

    // The same rows read through the next column: "Stern" changes its mark, "Fremd" appears, and
    // "Ohne" and "Frei" drop out.
    cal.setRegion(1);
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("#Stern Fremd Zusatz Auch Winteranfang"));

    cal.setRegion(-1); // only additional days and seasons
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("Zusatz Auch Winteranfang"));
    cal.setRegion(2); // beyond the last region column
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("Zusatz Auch Winteranfang"));
    EXPECT_EQ(cal.feiertagText(dayNumber(2018, 12, 20)), QString());
}

TEST(HolidayText, FileOfAtMostFiveColumnsGivesNoCountryDays) {
    // Even a mark in a sixth cell of a day row does not make a region without a sixth column in the widest
    // row.
    const HolidayTable five =
        HolidayTable::parse(holBytes({{"", "", "", "", ""}, {"Neujahr", "01.01", "0", "0", ""}}));
    HolidayCalendar cal;
    cal.setTables(five, {}, {"", 0, "", "00000000"});
    // The widest row has columns 0 to 4, while the first region would sit in column 5. There is no
    // region 0 to show, although the settings ask for it.
    EXPECT_TRUE(five.regionNames().isEmpty());
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 1, 1)), QString());
}

TEST(HolidayText, AdditionalDaysSwitchedPerRow) {
    const HolidayTable extra = HolidayTable::parse(holBytes({
        {"", "", "", "", ""},
        {"Eins", "01.03", "0", "0", ""},
        {"Zwei", "02.03", "0", "0", ""},
        {"Drei", "03.03", "0", "0", ""},
    }));
    HolidayCalendar cal;
    // Character i of the switch text belongs to day row i + 1, because the heading has no switch.
    // "01" therefore turns off "Eins" and turns on "Zwei".
    cal.setTables({}, extra, {"", -1, "01", "00000000"}); // row 3 has no character: off
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 1)), QString());
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 2)), QStringLiteral("Zwei "));
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 3)), QString());
    cal.setTables({}, extra, {"", -1, "1x1", "00000000"}); // only "1" switches on
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 1)), QStringLiteral("Eins "));
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 2)), QString());
    EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 3)), QStringLiteral("Drei "));
}

// A year's texts hold only rows whose final date lies in that same year. The row for 2024 lands on
// 01.01.2025, so it appears neither in 2024 nor under 2025, whose own row lands in 2026.
TEST(HolidayText, RowCrossingTheYearIsNeverShown) {
    const HolidayTable extra =
        HolidayTable::parse(holBytes({{"", "", "", "", ""}, {"Danach", "31.12", "0", "1", ""}}));
    HolidayCalendar cal;
    cal.setTables({}, extra, {"", -1, "1", "00000000"});
    // Several consecutive years are asked of one calendar, so that a day carried over from a
    // neighbouring year would be noticed.
    for (int y = 2023; y <= 2026; ++y) {
        EXPECT_EQ(cal.feiertagText(dayNumber(y, 1, 1)), QString()) << y;
        EXPECT_EQ(cal.feiertagText(dayNumber(y, 12, 31)), QString()) << y;
    }
}

// The starts are fixed dates with listed exceptions. In these cases spring is 20.03, but 21.03 in
// 2003, 2007 and 2011; summer is 21.06, but 20.06 in 2020; autumn is 23.09, but 22.09 in 2004 and
// 2017; winter is 22.12, but 21.12 in 2005 and 2018.
TEST(HolidayText, SeasonStartsAndTheirExceptionYears) {
    struct Case {
        // Characters one to four stand for spring, summer, autumn and winter, and only "1" in the
        // matching place shows that season.
        const char* special;
        const char* date;
        const char* text; // on that date
    };
    // Exceptions are tested from both sides: the shifted date must carry the text and the usual
    // date must be empty, as with 21 and 20 March 2011. Years right after an exception, such as
    // 2012 and 2019, show that the usual date returns.
    const Case cases[] = {
        {"10000000", "20.03.2024", "Frühlingsanfang"},
        {"10000000", "21.03.2024", ""},
        {"10000000", "21.03.2011", "Frühlingsanfang"},
        {"10000000", "20.03.2011", ""},
        {"10000000", "21.03.2003", "Frühlingsanfang"},
        {"10000000", "21.03.2007", "Frühlingsanfang"},
        {"10000000", "20.03.2012", "Frühlingsanfang"},
        {"01000000", "21.06.2024", "Sommeranfang"},
        {"01000000", "20.06.2020", "Sommeranfang"},
        {"01000000", "21.06.2020", ""},
        {"00100000", "23.09.2024", "Herbstanfang"},
        {"00100000", "22.09.2024", ""},
        {"00100000", "22.09.2004", "Herbstanfang"},
        {"00100000", "22.09.2017", "Herbstanfang"},
        {"00100000", "23.09.2018", "Herbstanfang"},
        {"00010000", "21.12.2024", ""},
        {"00010000", "21.12.2018", "Winteranfang"},
        {"00010000", "22.12.2019", "Winteranfang"},
        {"00010000", "21.12.2005", "Winteranfang"},
        {"00010000", "22.12.2024", "Winteranfang"},
        {"01110000", "20.03.2024", ""},         // off positions stay quiet
        {"00001111", "21.06.2024", ""},         // moon positions are not texts here
        {"1", "20.03.2025", "Frühlingsanfang"}, // a short text: missing positions are off
        {"1", "21.06.2025", ""},
    };
    for (const Case& c : cases) {
        // A fresh calendar for each case keeps switches and computed years of the previous one out
        // of the result.
        HolidayCalendar cal;
        cal.setTables({}, {}, {"", -1, "", QString::fromLatin1(c.special)});
        EXPECT_EQ(cal.feiertagText(dmy(c.date)), QString::fromUtf8(c.text)) << c.special << " " << c.date;
    }
}

TEST(HolidayText, RegionChangeAndReloadDropPrecomputedYears) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file object closes when the lambda ends, so the bytes are on disk before the next load
    // reads them. Opening with WriteOnly truncates, which lets a second call replace the earlier
    // content. A failed assertion leaves only the lambda, not the test.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("Land.hol", holBytes({{"", "", "", "", "", "A", "B"}, {"Fest", "01.05", "0", "0", "", "#", "1"}}));
    write("additional.hol", holBytes({{"", "", "", "", ""}, {"Extra", "01.05", "0", "0", ""}}));

    HolidayCalendar cal;
    cal.load(dir.path(), {"Land.hol", 0, "1", "00000000"});
    const int day = dayNumber(2024, 5, 1);
    // This first question makes the calendar work out 2024 for region 0. The later steps need
    // that, since they check that nothing of it survives.
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("#Fest Extra "));
    EXPECT_EQ(cal.country().regionNames(), QStringList({"A", "B"}));
    // The same day is asked again after the change. A kept result would still show the # of region
    // 0, whereas region 1 has the mark 1 and therefore the plain name.
    cal.setRegion(1);
    EXPECT_EQ(cal.settings().region, 1);
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("Fest Extra "));

    // The file keeps its name and only its content changes, so a reload must really read it again
    // and not go by the name.
    write("Land.hol", holBytes({{"", "", "", "", "", "A", "B"}, {"Neu", "01.05", "0", "0", "", "*", "*"}}));
    cal.load(dir.path(), {"Land.hol", 1, "", "00000000"});
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("*Neu "));

    // A country file that cannot be found takes only the country days away. The additional days
    // come from their own file and must still appear.
    cal.load(dir.path(), {"Fehlt.hol", 0, "1", "00000000"}); // missing country file: empty table
    EXPECT_TRUE(cal.country().isEmpty());
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("Extra "));
    cal.load(dir.path(), {"", 0, "1", "00000000"});
    EXPECT_EQ(cal.feiertagText(day), QStringLiteral("Extra "));

    // The names are offered without their suffix, and additional.hol, which lies in the same
    // folder, is not a country.
    EXPECT_EQ(HolidayCalendar::countryNames(dir.path()), QStringList({"Land"}));
}

TEST(HolidayText, RegionNumbersBeyondTheTableGiveNoCountryDays) {
    HolidayCalendar cal;
    const HolidayTable land = HolidayTable::parse(
        holBytes({{"", "", "", "", "", "A", "B"}, {"Fest", "01.05", "0", "0", "", "#", "1"}}));
    const int day = dayNumber(2024, 5, 1);
    // Regions start in column 5, so the largest int less 5 is the last region number whose column
    // still fits an int, and the largest int itself would overflow in a plain addition. 2 is the
    // first number past the table.
    for (const int region : {2, 9999, std::numeric_limits<int>::max() - 5, std::numeric_limits<int>::max()}) {
        EXPECT_EQ(land.mark(1, region), QString()) << region;
        cal.setTables(land, HolidayTable(), {"Land.hol", region, "", "10000000"});
        EXPECT_EQ(cal.feiertagText(day), QString()) << region;
        // The spring switch is on so that the empty country text cannot come from a calendar that
        // shows nothing at all.
        EXPECT_EQ(cal.feiertagText(dayNumber(2024, 3, 20)), QStringLiteral("Frühlingsanfang")) << region;
    }
    // The last region that exists still gives its mark, so the limit is not drawn one column too
    // early.
    EXPECT_EQ(land.mark(1, 1), QStringLiteral("1"));
}

// ------------------------------------------------------------------------------------------------- reader

TEST(HolidayReader, CellAndRowSeparators) {
    // The literal is split after \0 where a digit follows, because an octal escape takes up to
    // three digits: \0 directly before 01 would be read as one character with the value 1.
    static const char bytes[] = "H0\0H1\0\0\0\0Ost\0West\1Tag\0"
                                "01.02\0"
                                "0\0"
                                "0\1";
    // The length is passed explicitly, since the zero bytes would otherwise end the data after the
    // first cell. One is subtracted for the terminator the compiler adds to the literal.
    const HolidayTable t = HolidayTable::parse(QByteArray(bytes, sizeof bytes - 1));
    // The heading is not counted as a row, but it does count for the columns, where its seven
    // cells make it the widest row.
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.columnCount(), 7);
    EXPECT_EQ(t.regionNames(), QStringList({"Ost", "West"}));
    EXPECT_EQ(t.cell(0, 1), QStringLiteral("H1"));
    EXPECT_EQ(t.cell(0, 2), QString());
    EXPECT_EQ(t.rowName(1), QStringLiteral("Tag"));
    EXPECT_EQ(t.cell(1, 3), QStringLiteral("0"));
    // Row 1 has only cells 0 to 3. Reading past them gives an empty text, and so does asking for a
    // mark, while the date needs nothing beyond cell 3.
    EXPECT_EQ(t.cell(1, 4), QString()); // beyond the row
    EXPECT_EQ(t.mark(1, 0), QString());
    EXPECT_EQ(t.rowDate(1, 2024), QDate(2024, 2, 1));
}

TEST(HolidayReader, Utf8Texts) {
    const HolidayTable t = twoRegionTable({{"Mariä Himmelfahrt", "15.08", "0", "0", "", "#", "Süß"}});
    EXPECT_EQ(t.rowName(1), QStringLiteral("Mariä Himmelfahrt"));
    EXPECT_EQ(t.regionNames(), QStringList({"Nord", "Süd"}));
    // The table hands out the cell text as it is, even if it is no known mark. Which marks count
    // is decided when the day text is built.
    EXPECT_EQ(t.mark(1, 1), QStringLiteral("Süß"));
}

TEST(HolidayReader, EmptyMissingAndUnreadable) {
    EXPECT_TRUE(HolidayTable::parse({}).isEmpty());
    EXPECT_EQ(HolidayTable::parse({}).rowCount(), 0);
    // A file that cannot be opened ends as an empty table, without an exception, so callers need
    // only check isEmpty.
    EXPECT_TRUE(HolidayTable::loadFile(QStringLiteral("/nonexistent/zf/none.hol")).isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(HolidayTable::loadFile(dir.path()).isEmpty()); // a folder
    // Not UTF-8 and no separators at all: one cut-off cell, nothing usable.
    static const char garbage[] = "\xff\xfe\x80garbage";
    const HolidayTable junk = HolidayTable::parse(QByteArray(garbage, sizeof garbage - 1));
    EXPECT_TRUE(junk.isEmpty());
    EXPECT_FALSE(junk.rowDate(1, 2024));
}

TEST(HolidayReader, TruncatedFileKeepsCompleteRowsAndSkipsTheRest) {
    QFile f(QStringLiteral(ZF_SHIPPED_DATA_DIR "/Deutschland.hol"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    const HolidayTable full = HolidayTable::parse(whole);
    // Guards the loop below, which would pass without checking much if the file had hardly any
    // rows.
    ASSERT_GT(full.rowCount(), 10);
    // Every cut, including the middle of a two-byte umlaut: complete rows read as before, nothing crashes.
    for (qsizetype n = 0; n <= whole.size(); ++n) {
        const HolidayTable t = HolidayTable::parse(whole.left(n));
        // Counts row ends, the heading's included. Three of them mean a heading and two whole day
        // rows, so rows 1 and 2 must read as in the full file.
        const int complete = static_cast<int>(whole.left(n).count('\1'));
        // The row count leaves out the heading, hence the added one. It may be larger than the
        // whole rows alone, because a cut last row can be counted as well.
        ASSERT_GE(t.rowCount() + 1, complete) << n;
        for (int r = 1; r < complete; ++r) {
            ASSERT_EQ(t.rowName(r), full.rowName(r)) << n;
            ASSERT_EQ(t.rowDate(r, 2025), full.rowDate(r, 2025)) << n;
        }
        // Starts at the first row that is not whole. Before the first row end this is row 0, the
        // heading, which gives no date.
        for (int r = complete; r <= t.rowCount(); ++r) {
            // The cut row either still has its rule cells or is skipped; its marks may be missing.
            const std::optional<QDate> d = t.rowDate(r, 2025);
            // A cut cell can still look valid: an offset of +50 shortened to +5 is a number too. A
            // date from the cut row must therefore equal the one in the full file, or there must
            // be none.
            if (d) {
                EXPECT_EQ(*d, *full.rowDate(r, 2025)) << n;
            }
        }
        HolidayCalendar cal;
        // Region 15 is the last of the sixteen German regions, so its column is the first to be
        // missing from a cut row. The text is thrown away, as only getting through the call
        // matters here.
        cal.setTables(t, {}, {"", 15, "", "00000000"});
        (void)cal.feiertagText(dayNumber(2025, 10, 31));
    }
}

// ------------------------------------------------------------------------------------------------- shipped
// files

namespace {

// Official dates 2024..2027: "dd.mm" for a fixed day, or four dd.mm.yyyy ("-" where the day does not exist).
const std::map<QString, QString>& officialDates() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. There is one entry per name for all files, so a name used by several countries must
    // mean the same date in each.
    static const std::map<QString, QString> m = {
        // fixed days
        {"Neujahr", "01.01"},
        {"Berchtoldstag", "02.01"},
        {"Heilige Drei Könige", "06.01"},
        {"Mariä Lichtmess", "02.02"},
        {"Valentinstag", "14.02"},
        {"Instauration de la République", "01.03"},
        {"Internationaler Frauentag", "08.03"},
        {"Josefstag", "19.03"},
        {"Josefitag", "19.03"},
        {"Walpurgisnacht", "30.04"},
        {"Tag der Arbeit", "01.05"},
        {"Staatsfeiertag", "01.05"},
        {"Florianitag", "04.05"},
        {"Fête de l'Indépendance jurassienne", "23.06"},
        {"Johannistag", "24.06"},
        {"Siebenschläfertag", "27.06"},
        {"Peter und Paul", "29.06"},
        {"Bundesfeiertag", "01.08"},
        {"Augsburger Friedensfest", "08.08"},
        {"Mariä Himmelfahrt", "15.08"},
        {"Weltkindertag", "20.09"},
        {"Rupertitag", "24.09"},
        {"Bruder Klaus", "25.09"},
        {"Tag der Deutschen Einheit", "03.10"},
        {"Tag der Volksabstimmung", "10.10"},
        {"Nationalfeiertag", "26.10"},
        {"Reformationstag", "31.10"},
        {"Halloween", "31.10"},
        {"Allerheiligen", "01.11"},
        {"Martinstag", "11.11"},
        {"Martinitag", "11.11"},
        {"Leopolditag", "15.11"},
        {"Barbaratag", "04.12"},
        {"Nikolaus", "06.12"},
        {"Mariä Empfängnis", "08.12"},
        {"Heiligabend", "24.12"},
        {"1. Weihnachtstag", "25.12"},
        {"Weihnachten", "25.12"},
        {"Christtag", "25.12"},
        {"2. Weihnachtstag", "26.12"},
        {"Stephanstag", "26.12"},
        {"Stefanitag", "26.12"},
        {"Silvester", "31.12"},
        {"Restauration de la République", "31.12"},
        {"Schalttag", "29.02.2024 - - -"},
        // around Easter
        {"Weiberfastnacht", "08.02.2024 27.02.2025 12.02.2026 04.02.2027"},
        {"Rosenmontag", "12.02.2024 03.03.2025 16.02.2026 08.02.2027"},
        {"Faschingsdienstag", "13.02.2024 04.03.2025 17.02.2026 09.02.2027"},
        {"Aschermittwoch", "14.02.2024 05.03.2025 18.02.2026 10.02.2027"},
        {"Palmsonntag", "24.03.2024 13.04.2025 29.03.2026 21.03.2027"},
        {"Gründonnerstag", "28.03.2024 17.04.2025 02.04.2026 25.03.2027"},
        {"Karfreitag", "29.03.2024 18.04.2025 03.04.2026 26.03.2027"},
        {"Karsamstag", "30.03.2024 19.04.2025 04.04.2026 27.03.2027"},
        {"Ostersonntag", "31.03.2024 20.04.2025 05.04.2026 28.03.2027"},
        {"Ostermontag", "01.04.2024 21.04.2025 06.04.2026 29.03.2027"},
        {"Weißer Sonntag", "07.04.2024 27.04.2025 12.04.2026 04.04.2027"},
        {"Christi Himmelfahrt", "09.05.2024 29.05.2025 14.05.2026 06.05.2027"},
        {"Auffahrt", "09.05.2024 29.05.2025 14.05.2026 06.05.2027"},
        {"Vatertag", "09.05.2024 29.05.2025 14.05.2026 06.05.2027"},
        {"Pfingstsonntag", "19.05.2024 08.06.2025 24.05.2026 16.05.2027"},
        {"Pfingstmontag", "20.05.2024 09.06.2025 25.05.2026 17.05.2027"},
        {"Dreifaltigkeitssonntag", "26.05.2024 15.06.2025 31.05.2026 23.05.2027"},
        {"Fronleichnam", "30.05.2024 19.06.2025 04.06.2026 27.05.2027"},
        // by weekday
        {"Beginn der Sommerzeit", "31.03.2024 30.03.2025 29.03.2026 28.03.2027"},
        {"Muttertag", "12.05.2024 11.05.2025 10.05.2026 09.05.2027"},
        {"Jeûne genevois", "05.09.2024 11.09.2025 10.09.2026 09.09.2027"},
        {"Eidg. Dank-, Buss- und Bettag", "15.09.2024 21.09.2025 20.09.2026 19.09.2027"},
        {"Bettagsmontag", "16.09.2024 22.09.2025 21.09.2026 20.09.2027"},
        {"Erntedankfest", "06.10.2024 05.10.2025 04.10.2026 03.10.2027"},
        {"Beginn der Winterzeit", "27.10.2024 26.10.2025 25.10.2026 31.10.2027"},
        {"Volkstrauertag", "17.11.2024 16.11.2025 15.11.2026 14.11.2027"},
        {"Buß- und Bettag", "20.11.2024 19.11.2025 18.11.2026 17.11.2027"},
        {"Totensonntag", "24.11.2024 23.11.2025 22.11.2026 21.11.2027"},
        {"1. Advent", "01.12.2024 30.11.2025 29.11.2026 28.11.2027"},
        {"2. Advent", "08.12.2024 07.12.2025 06.12.2026 05.12.2027"},
        {"3. Advent", "15.12.2024 14.12.2025 13.12.2026 12.12.2027"},
        {"4. Advent", "22.12.2024 21.12.2025 20.12.2026 19.12.2027"},
    };
    return m;
}

// The lists with four dates follow this range by position. Extending it needs a further date in
// each of those lists, or officialDate reads past their end. 2024 is a leap year, which gives the
// leap day exactly one date.
constexpr int kFirstYear = 2024, kLastYear = 2027;

// The name must be a key of the table, as at() throws for an unknown one. The year must lie
// between kFirstYear and kLastYear.
std::optional<QDate> officialDate(const QString& name, int year) {
    const QString spec = officialDates().at(name);
    // Five characters can only be a fixed day such as "01.05", which takes the year as it comes:
    // for 2025 it becomes "01.05.2025".
    if (spec.size() == 5) return QDate::fromString(spec + QStringLiteral(".%1").arg(year), "dd.MM.yyyy");
    // The year picks the position: 2026 - 2024 = 2 takes the third date, which for Muttertag is
    // 10.05.2026.
    const QString one = spec.split(u' ').at(year - kFirstYear);
    if (one == u"-") return std::nullopt;
    return dmy(one);
}

// "M: name; name | M: name" with M one of # * 1, or - for "not a day there".
std::map<QString, QString> marks(const char* text) {
    // The result maps each name to its mark. A name listed twice in one text keeps the mark of the
    // later group.
    std::map<QString, QString> m;
    for (const QString& group : QString::fromUtf8(text).split(u'|', Qt::SkipEmptyParts)) {
        const QString g = group.trimmed();
        // A dash is stored as an empty mark and not left out, because only an entry that exists
        // can replace the common one when the two maps are merged.
        const QString mark = g.left(1) == u"-" ? QString() : g.left(1);
        // Skips the mark and its colon. Names are parted by semicolons alone, so the comma in
        // "Eidg. Dank-, Buss- und Bettag" stays part of the name, and trimming removes the padding
        // left by the joined literals.
        for (const QString& name : g.mid(2).split(u';', Qt::SkipEmptyParts)) m[name.trimmed()] = mark;
    }
    return m;
}

// What one column of a country file is expected to hold. Its place in the list is its region
// number.
struct Region {
    const char* name;
    const char* marks; // on top of the country's common marks
};

// The expected content of one country file, written as differences so that days shared by all its
// regions are stated once.
struct Country {
    const char* file;
    // Applies to each region unless the region's own text names the same day again.
    const char* common;
    // In the order of the file's region columns, because both the headings and the marks are
    // compared by position.
    std::vector<Region> regions;
};

const std::vector<Country>& countries() {
    // Regions override common marks here: Ostersonntag is "1" for Germany but "#" for Brandenburg,
    // and Genf takes Silvester out with a dash. A region inserted in the middle shifts the numbers
    // of those after it, which the spot checks further down use directly.
    static const std::vector<Country> c = {
        {"Deutschland.hol",
         "#: Neujahr; Karfreitag; Ostermontag; Tag der Arbeit; Christi Himmelfahrt; Pfingstmontag;"
         "   Tag der Deutschen Einheit; 1. Weihnachtstag; 2. Weihnachtstag"
         "| *: Heiligabend; Silvester | 1: Ostersonntag; Pfingstsonntag",
         {
             {"Baden-Württemberg", "#: Heilige Drei Könige; Fronleichnam; Allerheiligen"},
             // Mariä Himmelfahrt counts in most Bavarian communes; the Friedensfest only in Augsburg.
             {"Bayern", "#: Heilige Drei Könige; Fronleichnam; Mariä Himmelfahrt; Allerheiligen"
                        "| 1: Augsburger Friedensfest"},
             {"Berlin", "#: Internationaler Frauentag"},
             {"Brandenburg", "#: Ostersonntag; Pfingstsonntag; Reformationstag"},
             {"Bremen", "#: Reformationstag"},
             {"Hamburg", "#: Reformationstag"},
             {"Hessen", "#: Fronleichnam"},
             {"Mecklenburg-Vorpommern", "#: Internationaler Frauentag; Reformationstag"},
             {"Niedersachsen", "#: Reformationstag"},
             {"Nordrhein-Westfalen", "#: Fronleichnam; Allerheiligen"},
             {"Rheinland-Pfalz", "#: Fronleichnam; Allerheiligen"},
             {"Saarland", "#: Fronleichnam; Mariä Himmelfahrt; Allerheiligen"},
             {"Sachsen", "#: Reformationstag; Buß- und Bettag | 1: Fronleichnam"},
             {"Sachsen-Anhalt", "#: Heilige Drei Könige; Reformationstag"},
             {"Schleswig-Holstein", "#: Reformationstag"},
             {"Thüringen", "#: Weltkindertag; Reformationstag | 1: Fronleichnam"},
         }},
        {"Österreich.hol",
         "#: Neujahr; Heilige Drei Könige; Ostermontag; Staatsfeiertag; Christi Himmelfahrt; Pfingstmontag;"
         "   Fronleichnam; Mariä Himmelfahrt; Nationalfeiertag; Allerheiligen; Mariä Empfängnis; Christtag;"
         "   Stefanitag | *: Heiligabend; Silvester | 1: Karfreitag; Ostersonntag; Pfingstsonntag",
         {
             {"Burgenland", "1: Martinitag"},
             {"Kärnten", "1: Josefitag; Tag der Volksabstimmung"},
             {"Niederösterreich", "1: Leopolditag"},
             {"Oberösterreich", "1: Florianitag"},
             {"Salzburg", "1: Rupertitag"},
             {"Steiermark", "1: Josefitag"},
             {"Tirol", "1: Josefitag"},
             {"Vorarlberg", "1: Josefitag"},
             {"Wien", "1: Leopolditag"},
         }},
        {"Schweiz.hol",
         "#: Neujahr; Auffahrt; Bundesfeiertag; Weihnachten | *: Heiligabend; Silvester"
         "| 1: Ostersonntag; Pfingstsonntag; Eidg. Dank-, Buss- und Bettag",
         {
             {"Zürich",
              "#: Berchtoldstag; Karfreitag; Ostermontag; Tag der Arbeit; Pfingstmontag; Stephanstag"},
             {"Bern", "#: Berchtoldstag; Karfreitag; Ostermontag; Pfingstmontag; Stephanstag"},
             {"Luzern",
              "#: Berchtoldstag; Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam; Mariä Himmelfahrt;"
              "   Allerheiligen; Mariä Empfängnis; Stephanstag | 1: Josefstag"},
             {"Uri",
              "#: Heilige Drei Könige; Josefstag; Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam;"
              "   Mariä Himmelfahrt; Allerheiligen; Mariä Empfängnis; Stephanstag"},
             {"Schwyz",
              "#: Heilige Drei Könige; Josefstag; Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam;"
              "   Mariä Himmelfahrt; Allerheiligen; Mariä Empfängnis; Stephanstag"},
             {"Obwalden", "#: Berchtoldstag; Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam;"
                          "   Mariä Himmelfahrt; Bruder Klaus; Allerheiligen; Mariä Empfängnis; Stephanstag"},
             {"Nidwalden",
              "#: Josefstag; Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam; Mariä Himmelfahrt;"
              "   Allerheiligen; Mariä Empfängnis; Stephanstag"},
             {"Glarus",
              "#: Berchtoldstag; Karfreitag; Ostermontag; Pfingstmontag; Allerheiligen; Stephanstag"},
             {"Zug",
              "#: Berchtoldstag; Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam; Mariä Himmelfahrt;"
              "   Allerheiligen; Mariä Empfängnis; Stephanstag"},
             // Catholic communes keep the Catholic days, Protestant ones Berchtoldstag and Stephanstag.
             {"Freiburg", "#: Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam; Mariä Himmelfahrt;"
                          "   Allerheiligen; Mariä Empfängnis | 1: Berchtoldstag; Stephanstag"},
             {"Solothurn", "#: Berchtoldstag; Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam;"
                           "   Mariä Himmelfahrt; Allerheiligen; Stephanstag"
                           "| 1: Josefstag; Tag der Arbeit; Mariä Empfängnis"},
             {"Basel-Stadt", "#: Karfreitag; Ostermontag; Tag der Arbeit; Pfingstmontag; Stephanstag"},
             {"Basel-Landschaft", "#: Karfreitag; Ostermontag; Tag der Arbeit; Pfingstmontag; Stephanstag"
                                  "| 1: Fronleichnam"},
             {"Schaffhausen", "#: Berchtoldstag; Karfreitag; Ostermontag; Tag der Arbeit; Pfingstmontag;"
                              "   Stephanstag"},
             {"Appenzell Ausserrhoden", "#: Karfreitag; Ostermontag; Pfingstmontag; Stephanstag"},
             {"Appenzell Innerrhoden", "#: Karfreitag; Ostermontag; Pfingstmontag; Fronleichnam;"
                                       "   Mariä Himmelfahrt; Allerheiligen; Mariä Empfängnis; Stephanstag"},
             {"St. Gallen", "#: Karfreitag; Ostermontag; Pfingstmontag; Allerheiligen; Stephanstag"},
             {"Graubünden",
              "#: Karfreitag; Ostermontag; Pfingstmontag; Stephanstag"
              "| 1: Josefstag; Fronleichnam; Mariä Himmelfahrt; Allerheiligen; Mariä Empfängnis"},
             {"Aargau", "#: Karfreitag; Ostermontag; Pfingstmontag; Stephanstag"
                        "| 1: Berchtoldstag; Tag der Arbeit; Fronleichnam; Mariä Himmelfahrt; Allerheiligen;"
                        "   Mariä Empfängnis"},
             {"Thurgau",
              "#: Berchtoldstag; Karfreitag; Ostermontag; Tag der Arbeit; Pfingstmontag; Stephanstag"},
             {"Tessin", "#: Heilige Drei Könige; Josefstag; Ostermontag; Tag der Arbeit; Pfingstmontag;"
                        "   Fronleichnam; Peter und Paul; Mariä Himmelfahrt; Allerheiligen; Mariä Empfängnis;"
                        "   Stephanstag"},
             {"Waadt", "#: Berchtoldstag; Karfreitag; Ostermontag; Pfingstmontag; Bettagsmontag"},
             {"Wallis", "#: Josefstag; Fronleichnam; Mariä Himmelfahrt; Allerheiligen; Mariä Empfängnis"
                        "| 1: Ostermontag; Pfingstmontag"},
             // 2.1 and 26.12 count only when 1.1 and 25.12 fall on a Sunday.
             {"Neuenburg", "#: Instauration de la République; Karfreitag; Ostermontag; Pfingstmontag"
                           "| 1: Berchtoldstag; Stephanstag"},
             {"Genf",
              "#: Karfreitag; Ostermontag; Pfingstmontag; Jeûne genevois; Restauration de la République"
              "| -: Silvester"},
             {"Jura",
              "#: Berchtoldstag; Karfreitag; Ostermontag; Tag der Arbeit; Pfingstmontag; Fronleichnam;"
              "   Fête de l'Indépendance jurassienne; Mariä Himmelfahrt; Allerheiligen | 1: Stephanstag"},
         }},
    };
    return c;
}

// The optional days in their row order: the settings switch them by position.
const QStringList kAdditionalRows = {
    "Valentinstag",
    "Weiberfastnacht",
    "Rosenmontag",
    "Faschingsdienstag",
    "Aschermittwoch",
    "Palmsonntag",
    "Gründonnerstag",
    "Karsamstag",
    "Muttertag",
    "Vatertag",
    "Erntedankfest",
    "Halloween",
    "Martinstag",
    "Volkstrauertag",
    "Totensonntag",
    "1. Advent",
    "2. Advent",
    "3. Advent",
    "4. Advent",
    "Nikolaus",
    "Beginn der Sommerzeit",
    "Beginn der Winterzeit",
    "Mariä Lichtmess",
    "Walpurgisnacht",
    "Johannistag",
    "Siebenschläfertag",
    "Weißer Sonntag",
    "Dreifaltigkeitssonntag",
    "Barbaratag",
    "Schalttag",
};

} // namespace

TEST(HolidayShippedData, FilesOnOffer) {
    const QStringList names = HolidayCalendar::countryNames(QStringLiteral(ZF_SHIPPED_DATA_DIR));
    // Compared as sets, since the order in which the names are offered is not what is tested. The
    // file of additional days must not be among them.
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()),
              (std::set<QString>{"Deutschland", "Österreich", "Schweiz"}));
}

// Goes both ways: each row in a file must be expected, and each expected day must have a row.
// Afterwards the same marks are looked for in the texts of a calendar, which covers the way from
// the file to the display.
TEST(HolidayShippedData, EveryCountryRowMatchesTheOfficialCalendar) {
    for (const Country& c : countries()) {
        SCOPED_TRACE(c.file);
        const HolidayTable t = HolidayTable::loadFile(QStringLiteral(ZF_SHIPPED_DATA_DIR "/") + c.file);
        ASSERT_FALSE(t.isEmpty());
        QStringList expectedRegions;
        for (const Region& r : c.regions) expectedRegions.append(QString::fromUtf8(r.name));
        // Order counts as well as content. The marks below are read by region number, so a swapped
        // pair of columns would otherwise show up as many misleading failures.
        ASSERT_EQ(t.regionNames(), expectedRegions);

        const std::map<QString, QString> common = marks(c.common);
        std::vector<std::map<QString, QString>> perRegion;
        for (const Region& r : c.regions) {
            std::map<QString, QString> m = common;
            // Starts from a copy of the common marks and overwrites them one by one. For Genf this
            // leaves Silvester in the map with an empty mark, which later means the day must not
            // appear.
            for (const auto& [name, mark] : marks(r.marks)) m[name] = mark;
            perRegion.push_back(std::move(m));
        }

        // Every row is a known day on its official dates, marked as the region has it.
        std::set<QString> seen;
        for (int row = 1; row <= t.rowCount(); ++row) {
            const QString name = t.rowName(row);
            SCOPED_TRACE(name.toStdString());
            // Stops before officialDate is called with a name it does not know, which would throw.
            ASSERT_TRUE(officialDates().count(name)) << "unexpected row";
            // insert reports false when the name was there already, and a repeated row would show
            // its day twice in the text.
            EXPECT_TRUE(seen.insert(name).second) << "row twice";
            // Both sides go through str, so a row without a date matches an expected gap and a
            // mismatch prints readable dates.
            for (int y = kFirstYear; y <= kLastYear; ++y)
                EXPECT_EQ(str(t.rowDate(row, y)), str(officialDate(name, y))) << y;
            for (std::size_t r = 0; r < perRegion.size(); ++r) {
                const auto it = perRegion[r].find(name);
                // This is the raw cell, where "1" is still visible. A day the region does not list
                // must have an empty cell.
                EXPECT_EQ(t.mark(row, static_cast<int>(r)).toStdString(),
                          it == perRegion[r].end() ? std::string() : it->second.toStdString())
                    << c.regions[r].name;
            }
        }
        // Every expected day has its row.
        for (const auto& m : perRegion)
            for (const auto& [name, mark] : m)
                if (!mark.isEmpty()) {
                    // The loop over rows cannot notice a day that is missing from the file, so the
                    // expected names are checked against those seen. Empty marks are passed over,
                    // as they ask for no row.
                    EXPECT_TRUE(seen.count(name)) << "missing row " << name.toStdString();
                }

        // And the calendar shows each of them so, region by region.
        HolidayCalendar cal;
        // Additional days and seasons are off, so the texts hold country days only. Region 0 is
        // just the starting point, as the loop sets each region in turn.
        cal.load(QStringLiteral(ZF_SHIPPED_DATA_DIR), {QString::fromUtf8(c.file), 0, "", "00000000"});
        for (std::size_t r = 0; r < perRegion.size(); ++r) {
            cal.setRegion(static_cast<int>(r));
            for (const QString& name : seen)
                for (int y = kFirstYear; y <= kLastYear; ++y) {
                    // The dereference needs a date in each of the years. That holds for the names
                    // expected in the country files; the leap day, which has gaps, belongs to the
                    // additional days.
                    const QDate d = *officialDate(name, y);
                    const auto it = perRegion[r].find(name);
                    const QString want = it == perRegion[r].end() ? QString() : it->second;
                    // Looks for one name instead of comparing the whole text, because days can
                    // share a date: Silvester and Restauration de la République both fall on
                    // 31.12.
                    const std::optional<QString> got = markIn(cal.feiertagText(d), name);
                    // An empty expectation means the name must not appear at all. Otherwise "1" is
                    // turned into an empty mark, since such a day is shown without a sign.
                    if (want.isEmpty())
                        EXPECT_EQ(str(got), "absent")
                            << c.regions[r].name << " " << name.toStdString() << " " << y;
                    else
                        EXPECT_EQ(str(got), str(want == u"1" ? QString() : want))
                            << c.regions[r].name << " " << name.toStdString() << " " << y;
                }
        }
    }
}

// Compares complete texts, so a surplus day on the same date would be noticed, which the search by
// name above lets through.
TEST(HolidayShippedData, SpotChecks) {
    HolidayCalendar cal;
    cal.load(QStringLiteral(ZF_SHIPPED_DATA_DIR), {"Deutschland.hol", 1, "", "00000000"}); // Bayern
    EXPECT_EQ(cal.feiertagText(QDate(2026, 6, 4)), QStringLiteral("#Fronleichnam "));
    // The same Thursday in June is a holiday in Bayern and an ordinary day in Berlin, which shows
    // that the region number reaches the right column.
    cal.setRegion(2); // Berlin
    EXPECT_EQ(cal.feiertagText(QDate(2026, 6, 4)), QString());
    EXPECT_EQ(cal.feiertagText(QDate(2025, 3, 8)), QStringLiteral("#Internationaler Frauentag "));
    cal.setRegion(12); // Sachsen
    EXPECT_EQ(cal.feiertagText(QDate(2025, 11, 19)), QStringLiteral("#Buß- und Bettag "));

    cal.load(QStringLiteral(ZF_SHIPPED_DATA_DIR), {"Schweiz.hol", 24, "", "00000000"}); // Genf
    // Only one name is shown although Silvester has the same date, because Genf does not keep it.
    EXPECT_EQ(cal.feiertagText(QDate(2025, 12, 31)), QStringLiteral("#Restauration de la République "));
    // The first Sunday of September 2025 is the 7th, and the Thursday after it is the 11th.
    EXPECT_EQ(cal.feiertagText(QDate(2025, 9, 11)), QStringLiteral("#Jeûne genevois "));
}

TEST(HolidayShippedData, AdditionalDaysInTheirOrderAndOnTheirDates) {
    const HolidayTable t = HolidayTable::loadFile(QStringLiteral(ZF_SHIPPED_DATA_DIR "/additional.hol"));
    QStringList rows;
    for (int r = 1; r <= t.rowCount(); ++r) rows.append(t.rowName(r));
    // Settings store one character per row, so inserting or moving a row in the file would make
    // saved choices switch other days. The order is therefore compared exactly.
    ASSERT_EQ(rows, kAdditionalRows);

    HolidayCalendar cal;
    // One "1" for each row switches all of them on, and region -1 keeps country days out.
    cal.load(QStringLiteral(ZF_SHIPPED_DATA_DIR),
             {"", -1, QString(kAdditionalRows.size(), u'1'), "00000000"});
    for (int r = 1; r <= t.rowCount(); ++r) {
        const QString name = t.rowName(r);
        for (int y = kFirstYear; y <= kLastYear; ++y) {
            // Empty for the leap day outside 2024. The row must then give no date either, and
            // there is no day whose text could be asked.
            const std::optional<QDate> want = officialDate(name, y);
            EXPECT_EQ(str(t.rowDate(r, y)), str(want)) << name.toStdString() << " " << y;
            if (want) {
                // Additional days carry no sign, so an empty mark is expected, shown as two
                // quotes. The search by name is needed because they can coincide: on 06.12.2026
                // both 2. Advent and Nikolaus are shown.
                EXPECT_EQ(str(markIn(cal.feiertagText(*want), name)), "\"\"")
                    << name.toStdString() << " " << y;
            }
        }
    }
    // Switched off, a day is gone while the others stay.
    QString on(kAdditionalRows.size(), u'1');
    // The position comes from the list, which was compared with the file above, so list index and
    // switch position agree.
    on[kAdditionalRows.indexOf("Halloween")] = u'0';
    cal.load(QStringLiteral(ZF_SHIPPED_DATA_DIR), {"", -1, on, "00000000"});
    EXPECT_EQ(cal.feiertagText(QDate(2025, 10, 31)), QString());
    // On 31.10.2027 Halloween and the end of summer time fall together. With one of them switched
    // off the other must remain, which shows that the switch removes a row and not the date.
    EXPECT_EQ(cal.feiertagText(QDate(2027, 10, 31)), QStringLiteral("Beginn der Winterzeit "));
}
