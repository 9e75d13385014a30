/*
 * Checks the import of an old calendar's text files into a Kalender: parsing, planning, applying
 * and copying. The usual path is that a test writes old files into a temporary folder, a planStep
 * function turns them into a plan with entries, warnings and user messages, and applyPlan or
 * copyMigrationFiles then carries the plan out. Planning and applying are tested apart, because a
 * plan only describes what would change and the user may still decline it. Expected values are
 * written out literally, so a changed German message, a different entry order or an extra warning
 * fails a test.
 */
#include "storage/migration.h"

#include "core/series.h"
#include "storage/store.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;

namespace {

enum class Enc { Cp1252, Utf8, Utf8Bom };

// Gives the bytes of one text in the chosen encoding. The same lines can therefore be fed to the
// importer in three byte forms while the expected entries stay the same.
QByteArray encode(const QString& text, Enc enc) {
    switch (enc) {
    case Enc::Cp1252: return text.toLatin1(); // the fixtures use only Latin-1 letters
    case Enc::Utf8: return text.toUtf8();
    case Enc::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    return {};
}

// ASSERT macros need a function returning void, and a failure here leaves only this helper. The
// calling test runs on, so a failed write also shows up as later mismatches.
void writeBytes(const QString& path, const QByteArray& b) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(b), b.size());
}

using zf::test::readFile;

// Lines as the old version wrote them: each followed by CR LF.
QByteArray oldFile(const QStringList& lines, Enc enc = Enc::Cp1252) {
    QString text;
    for (const QString& l : lines) text += l + QStringLiteral("\r\n");
    return encode(text, enc);
}

// One day of T3.txt in readable form, which t3Record flattens into the fixed line layout. Entries
// beyond the 8 appointments or 4 span slots would be dropped silently by its loops.
struct OldDay {
    int day;
    QString colour;
    QStringList appointments; // up to 8
    QStringList spanSlots;    // up to 4
    QString holiday;
};

QStringList t3Record(const OldDay& d) {
    QStringList r{QString::number(d.day), d.colour, QStringLiteral("x")};
    for (int i = 0; i < 8; ++i) r.append(i < d.appointments.size() ? d.appointments[i] : QString());
    for (int i = 0; i < 4; ++i) r.append(i < d.spanSlots.size() ? d.spanSlots[i] : QString());
    r.append(d.holiday);
    return r;
}

QStringList t3Lines(const std::vector<OldDay>& days) {
    QStringList lines;
    for (const OldDay& d : days) lines += t3Record(d);
    return lines;
}

// Gives each test its own empty old and data folders, which vanish with tmp. The clock is fixed so
// that time stamps can be compared, and it must stay declared before kal, which is constructed
// from it. Both folder paths end in a slash, so file names are simply appended.
struct Fixture {
    QTemporaryDir tmp;
    FixedClock clock{QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC)};
    Kalender kal{clock};
    QString old() const { return tmp.path() + QStringLiteral("/alt/"); }
    QString data() const { return tmp.path() + QStringLiteral("/daten/"); }
    Fixture() {
        QDir().mkpath(old());
        QDir().mkpath(data());
    }
    void put(const QString& name, const QByteArray& b) { writeBytes(old() + name, b); }
};

// Picks the entries of one kind in plan order. The pointers refer into p.termine, so the plan must
// outlive the result and its list must not change meanwhile.
std::vector<const TTermin*> ofKind(const MigrationPlan& p, int typ) {
    std::vector<const TTermin*> out;
    for (const TTermin& t : p.termine)
        if (t.Typ == typ) out.push_back(&t);
    return out;
}

double at(int day, int h, int m) { return toDouble(toDate(day), h, m); }

} // namespace

TEST(MigrationText, CategoryAndTimeRule) {
    // After an optional category sign, a colon at the second or third position marks a time, and
    // five characters are taken for it. "9:30 Arzt" therefore loses its blank and leaves "Arzt",
    // while "09:30 Arzt" keeps it and leaves " Arzt". If the digits give no valid time, as in
    // "25:00 Party", the whole text stays, the date remains all-day and timeUnreadable is set.
    const int d = 45000;
    struct Case {
        QString line;
        int k;
        double date;
        QString text;
        bool unreadable;
    } cases[] = {
        {QStringLiteral("§9:30 Arzt"), 1, at(d, 9, 30), QStringLiteral("Arzt"), false},
        {QStringLiteral("$09:30 Arzt"), 2, at(d, 9, 30), QStringLiteral(" Arzt"), false},
        {QStringLiteral("9:30 Arzt"), 0, at(d, 9, 30), QStringLiteral("Arzt"), false},
        {QStringLiteral("09:30 Arzt"), 0, at(d, 9, 30), QStringLiteral(" Arzt"), false},
        {QStringLiteral("9:30Arzt"), 0, at(d, 9, 30), QStringLiteral("Arzt"), false}, // no letter lost
        {QStringLiteral("%23:59 Spät"), 3, at(d, 23, 59), QStringLiteral(" Spät"), false},
        {QStringLiteral("&00:00"), 4, at(d, 0, 0), QString(), false},
        {QStringLiteral("Arzt"), 0, d, QStringLiteral("Arzt"), false},
        {QStringLiteral("%Kino"), 3, d, QStringLiteral("Kino"), false},
        {QStringLiteral("§"), 1, d, QString(), false},
        {QString(), 0, d, QString(), false},
        {QStringLiteral("1:2"), 0, d, QStringLiteral("1:2"), false}, // too short for the rule
        {QStringLiteral("Termin: 9 Uhr"), 0, d, QStringLiteral("Termin: 9 Uhr"), false},
        {QStringLiteral("25:00 Party"), 0, d, QStringLiteral("25:00 Party"), true},
        {QStringLiteral("§12:60 Essen"), 1, d, QStringLiteral("12:60 Essen"), true},
        {QStringLiteral("ab:cd x"), 0, d, QStringLiteral("ab:cd x"), true},
        {QStringLiteral("12:3"), 0, d, QStringLiteral("12:3"), true},
        {QStringLiteral("€9:30"), 0, d, QStringLiteral("€9:30"), true}, // not a prefix
    };
    for (const Case& c : cases) {
        const AppointmentText a = parseAppointmentText(c.line, d);
        // Names the input line in failure messages, as the table rows share the same assertions.
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(a.k, c.k);
        EXPECT_DOUBLE_EQ(a.date, c.date);
        EXPECT_EQ(a.text, c.text);
        EXPECT_EQ(a.timeUnreadable, c.unreadable);
        // Only a date moved off the bare day number proves that a time was read. Midnight leaves
        // the date equal to d, so it gets its own check after the loop.
        if (a.date != d) {
            EXPECT_TRUE(a.timed);
        }
    }
    // 00:00 is read as a time, but a date without fraction is all-day: the format cannot tell them apart.
    EXPECT_TRUE(parseAppointmentText(QStringLiteral("&00:00"), d).timed);
}

// Parameterised by encoding: the umlauts, § signs and quotes below must give the same entries from
// each byte form.
class MigrationT3 : public ::testing::TestWithParam<Enc> {};

TEST_P(MigrationT3, SpansColoursAppointmentsHolidays) {
    Fixture f;
    // Out of order in the file on purpose: runs are found after sorting by day.
    const std::vector<OldDay> days = {
        {45002, QStringLiteral("65280"), {}, {QStringLiteral("Urlaub"), QStringLiteral("Kur")}, QString()},
        {45000,
         QStringLiteral("255"),
         {QStringLiteral("§9:30 Arzt"), QStringLiteral("Geburtstag \"Oma\"")},
         {QStringLiteral("Urlaub"), QStringLiteral("Kur")},
         QStringLiteral("Tag der Größe")},
        {45001, QStringLiteral(" 255"), {}, {QStringLiteral("Urlaub")}, QString()},
    };
    // Three records of 16 lines each. The leading blank in the colour " 255" is deliberate: it
    // must still count as the same colour as "255" on the day before.
    f.put(QStringLiteral("T3.txt"), oldFile(t3Lines(days), GetParam()));

    auto plan = planStep1T3(f.old(), f.kal);
    ASSERT_TRUE(plan.ok()) << plan.error().toStdString();
    // Unsorted days, empty slots and a padded number are normal input and must not be reported.
    EXPECT_TRUE(plan->warnings.isEmpty()) << plan->warnings.join(u'\n').toStdString();

    // Runs are formed per text over consecutive days. "Urlaub" stands on 45000, 45001 and 45002
    // and becomes one span; "Kur" is absent on 45001 and becomes two spans of one day each. The
    // end day is inclusive, so a one-day span has equal start and end.
    const auto spans = ofKind(*plan, kMehrtaegig);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0]->Text, QStringLiteral("Urlaub")); // three days in a row: one span
    EXPECT_EQ(spans[0]->DatumZeit, 45000);
    EXPECT_EQ(spans[0]->DatumZeitEnde, 45002);
    EXPECT_EQ(spans[1]->Text, QStringLiteral("Kur")); // the gap day splits it
    EXPECT_EQ(spans[1]->DatumZeitEnde, 45000);
    EXPECT_EQ(spans[2]->DatumZeit, 45002);
    EXPECT_EQ(spans[2]->DatumZeitEnde, 45002);

    // Equal colours on neighbouring days merge just like spans: 255 covers 45000 to 45001, and
    // 65280 starts anew on 45002.
    const auto colours = ofKind(*plan, kTagesfarbe);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0]->TFcolor, 255);
    EXPECT_EQ(colours[0]->DatumZeit, 45000);
    EXPECT_EQ(colours[0]->DatumZeitEnde, 45001);
    EXPECT_EQ(colours[0]->Text, QStringLiteral("..."));
    EXPECT_EQ(colours[1]->TFcolor, 65280);

    const auto normal = ofKind(*plan, kNormal);
    ASSERT_EQ(normal.size(), 2u);
    EXPECT_EQ(normal[0]->k, 1);
    EXPECT_DOUBLE_EQ(normal[0]->DatumZeit, at(45000, 9, 30));
    EXPECT_EQ(normal[0]->Text, QStringLiteral("Arzt"));
    // Double quotes in old texts come out as single quotes.
    EXPECT_EQ(normal[1]->Text, QStringLiteral("Geburtstag 'Oma'"));
    EXPECT_EQ(normal[1]->DatumZeit, 45000);

    const auto holidays = ofKind(*plan, kFeiertag);
    ASSERT_EQ(holidays.size(), 1u);
    EXPECT_EQ(holidays[0]->Text, QStringLiteral("Tag der Größe"));

    // The sum of the kinds above: 3 spans, 2 colours, 2 appointments and 1 holiday. The question
    // calls them all "normale Termine", so its number is this total.
    EXPECT_EQ(plan->count(), 8);
    EXPECT_EQ(plan->question(),
              QStringLiteral("Schritt 1 von 3: \r\n8 normale Termine gefunden zur Übernahme. \r\n"
                             "Wollen Sie diese Termine wirklich übernehmen?"));
    EXPECT_EQ(plan->doneMessage(8), QStringLiteral("8 Termine erfolgreich übernommen."));
    // Entries made in one run share the same time stamp, so their identifiers must differ by
    // themselves; the set would shrink if two were equal.
    QSet<QString> ids;
    for (const TTermin& t : plan->termine) {
        EXPECT_EQ(t.TUID.size(), 8);
        ids.insert(t.TUID);
        EXPECT_DOUBLE_EQ(t.Timestamp, f.clock.nowUtcDouble());
        EXPECT_EQ(t.Rev, 0);
    }
    EXPECT_EQ(ids.size(), 8);
}

// Without this instantiation the TEST_P body above would not run at all.
INSTANTIATE_TEST_SUITE_P(Encodings, MigrationT3, ::testing::Values(Enc::Cp1252, Enc::Utf8, Enc::Utf8Bom));

// Damage in one record must not cost its neighbours. Of five records, the two without a usable day
// are dropped and the other three keep their text; the five warnings are one each for the bad day,
// the colour, the time, the day out of range and the short record.
TEST(MigrationT3Faults, BadRecordsAreSkippedAndReported) {
    Fixture f;
    QStringList lines = t3Lines({{45000, QString(), {QStringLiteral("gut")}, {}, QString()}});
    // OldDay holds the day as an int, so unreadable text can only be put in afterwards, by
    // replacing the first line of the finished record.
    QStringList bad = t3Record({0, QString(), {QStringLiteral("verloren")}, {}, QString()});
    bad[0] = QStringLiteral("kein Tag");
    lines += bad;
    lines += t3Lines({{45010, QStringLiteral("rot"), {QStringLiteral("25:00 Feier")}, {}, QString()}});
    QStringList far = t3Record({0, QString(), {QStringLiteral("zu weit")}, {}, QString()});
    far[0] = QStringLiteral("99999999");
    lines += far;
    // A short last record: its present lines keep their meaning.
    lines += QStringList{QStringLiteral("45020"), QString(), QString(), QStringLiteral("letzter")};
    // The name is written in another case than "T3.txt" and must still be found.
    f.put(QStringLiteral("t3.TXT"), oldFile(lines));

    auto plan = planStep1T3(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    QStringList texts;
    for (const TTermin& t : plan->termine) texts.append(t.Text);
    // Plan order follows the days here. The text "25:00 Feier" is kept complete, so the user can
    // still see the time that could not be read.
    EXPECT_EQ(texts, (QStringList{"gut", "25:00 Feier", "letzter"}));
    EXPECT_EQ(plan->termine[1].DatumZeit, 45010); // unreadable time: all-day
    EXPECT_EQ(plan->termine[2].DatumZeit, 45020);
    const QString w = plan->warnings.join(u'\n');
    EXPECT_EQ(plan->warnings.size(), 5) << w.toStdString();
    EXPECT_TRUE(w.contains(QStringLiteral("Zeile 17"))) << w.toStdString(); // the bad day line
    EXPECT_TRUE(w.contains(QStringLiteral("„rot“"))) << w.toStdString();
    EXPECT_TRUE(w.contains(QStringLiteral("unvollständig"))) << w.toStdString();
}

// Step 1 asks its question even when there is nothing to take over, unlike steps 2 and 3, which
// stay silent when their file is absent.
TEST(MigrationT3Faults, MissingFileStillAsks) {
    Fixture f;
    auto plan = planStep1T3(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->count(), 0);
    EXPECT_TRUE(plan->shouldAsk());
    EXPECT_TRUE(plan->question().contains(QStringLiteral("\r\n0 normale Termine")));
}

// S.txt holds 7 lines per series: family, number, weekday or family-specific value, month, first
// day, last day and text. Ten records go in and eight entries come out: the one with the
// unreadable number and the truncated one are dropped, while an unknown rule or a bad time still
// yields an entry.
TEST(MigrationS, RecordsAndCodes) {
    Fixture f;
    const QStringList lines = {
        "0", "2",  "1",  "0",  "45292", "99999", "§10:00 Sport",    // every 2 weeks, unlimited
        "1", "3",  "1",  "0",  "45292", "45400", "Stammtisch",      // 3rd Monday, limited
        "2", "1",  "5",  "0",  "45292", "99999", "9:05 Abrechnung", // last Friday
        "1", "24", "0",  "12", "45292", "99999", "&Heiligabend",    // 24 December
        "3", "7",  "0",  "0",  "45292", "69999", "Werktags",        // working days
        "7", "4",  "0",  "0",  "45292", "99999", "Unbekannt",       // unknown family
        "1", "2",  "12", "0",  "45292", "99999", "Kaputt",          // weekday 12 does not exist
        "0", "x",  "0",  "0",  "45292", "99999", "Unlesbar",        // unreadable number
        "0", "1",  "0",  "0",  "45292", "99999", "§25:61 Zeit",     // unreadable time
        "0", "1",  "0",  "0",                                       // truncated at the end
    };
    f.put(QStringLiteral("S.txt"), oldFile(lines, Enc::Utf8));
    auto plan = planStep2S(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    // For families 1 and 2 the code is family * 1000 + third line * 100 + fourth line, so "1",
    // "3", "1", "0" gives 1100 with number 3, and "1", "24", "0", "12" gives 1012 with number 24.
    // Family 0 uses the third line directly, and working days become 3007 with number 0.
    struct Want {
        int code, n;
        bool checkable;
        double start, end;
        int k;
        QString text;
    } want[] = {
        {1, 2, false, at(45292, 10, 0), 99999, 1, QStringLiteral(" Sport")},
        {1100, 3, true, 45292, 45400, 0, QStringLiteral("Stammtisch")},
        {2500, 1, false, at(45292, 9, 5), 99999, 0, QStringLiteral("Abrechnung")},
        {1012, 24, false, 45292, 99999, 4, QStringLiteral("Heiligabend")},
        {3007, 0, true, 45292, 69999, 0, QStringLiteral("Werktags")},
        {0, 0, false, 45292, 99999, 0, QStringLiteral("Unbekannt")},
        {0, 0, false, 45292, 99999, 0, QStringLiteral("Kaputt")},
        {0, 1, false, 45292, 99999, 1, QStringLiteral("25:61 Zeit")},
    };
    // Guards the index loop below: with a different count, want and termine would no longer line
    // up, or would be read past their end.
    ASSERT_EQ(plan->count(), static_cast<int>(std::size(want)));
    for (int i = 0; i < plan->count(); ++i) {
        const TTermin& t = plan->termine[static_cast<std::size_t>(i)];
        const Want& w = want[i];
        SCOPED_TRACE(w.text.toStdString());
        EXPECT_EQ(t.Typ, kSerie);
        EXPECT_EQ(t.STconfi, w.code);
        EXPECT_EQ(t.STconfiNumber, w.n);
        EXPECT_EQ(t.checkable, w.checkable);
        EXPECT_DOUBLE_EQ(t.DatumZeit, w.start);
        EXPECT_EQ(t.DatumZeitEnde, w.end);
        EXPECT_EQ(t.k, w.k);
        EXPECT_EQ(t.Text, w.text);
        EXPECT_TRUE(t.STException.isEmpty());
    }
    // Unknown or damaged rules keep their text but produce no occurrences.
    for (int day = 45292; day < 45292 + 60; ++day) EXPECT_FALSE(occursOn(plan->termine[5], day));
    // A limited series ends on its last day; an unlimited one goes on.
    EXPECT_TRUE(occursOn(plan->termine[0], 45292 + 14 * 100));
    // Builds the rule text from code 1100 and number 3, which confirms that both were put in the
    // fields the series logic reads.
    EXPECT_EQ(STregeltext(plan->termine[1]), QStringLiteral("am 3. Montag im Monat"));

    const QString w = plan->warnings.join(u'\n');
    // One warning each for the unknown family, weekday 12, the unreadable number, the unreadable
    // time and the truncated record.
    EXPECT_EQ(plan->warnings.size(), 5) << w.toStdString();
    EXPECT_TRUE(w.contains(QStringLiteral("Unlesbar")));
    EXPECT_TRUE(w.contains(QStringLiteral("unvollständig (4 von 7 Zeilen)")));
    EXPECT_EQ(plan->question(),
              QStringLiteral("Schritt 2 von 3: \r\n8 Serientermine gefunden zur Übernahme.\r\n"
                             "Wollen Sie diese Termine wirklich übernehmen?"));
    EXPECT_EQ(plan->doneMessage(8), QStringLiteral("8 Serientermine erfolgreich übernommen."));
}

// Pins how the last day decides whether a series is limited. A last day equal to the first leaves
// exactly one occurrence, on 45000, whereas 70000 already counts as unlimited. Together with the
// 69999 in the test above, this fixes the border between the two values.
TEST(MigrationS, LimitFollowsLastDay) {
    Fixture f;
    f.put(QStringLiteral("S.txt"),
          oldFile({"0", "1", "0", "0", "45000", "45000", "a", "0", "1", "0", "0", "45000", "70000", "b"}));
    auto plan = planStep2S(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan->count(), 2);
    EXPECT_TRUE(plan->termine[0].checkable);
    EXPECT_TRUE(occursOn(plan->termine[0], 45000));
    EXPECT_FALSE(occursOn(plan->termine[0], 45001));
    EXPECT_FALSE(plan->termine[1].checkable);
    EXPECT_TRUE(occursOn(plan->termine[1], 45001));
}

// B.txt has one line per calendar slot, 31 for each of 12 months, so index = (month - 1) * 31 +
// day - 1. Index 40 is 31 + 9, the 10th of February, and index 371 is 341 + 30, the 31st of
// December. Entries get the year 2000, a leap year, so the 29th of February stays valid.
TEST(MigrationB, DayAndMonthOfTheYear2000) {
    Fixture f;
    // Starts with 372 empty lines. Empty slots give neither an entry nor a warning, which is why
    // only two warnings are expected below.
    QStringList lines(372);
    lines[0] = QStringLiteral("Neujahr");
    lines[40] = QStringLiteral("Anna \"Ännchen\"");
    lines[59] = QStringLiteral("Schalttag");   // 29 February 2000 exists
    lines[61] = QStringLiteral("31. Februar"); // does not
    lines[371] = QStringLiteral("Silvester");
    lines.append(QStringLiteral("Zeile 373")); // a thirteenth month
    f.put(QStringLiteral("B.txt"), oldFile(lines));
    auto plan = planStep3B(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    struct Want {
        QDate date;
        QString text;
    } want[] = {{QDate(2000, 1, 1), QStringLiteral("Neujahr")},
                {QDate(2000, 2, 10), QStringLiteral("Anna 'Ännchen'")},
                {QDate(2000, 2, 29), QStringLiteral("Schalttag")},
                {QDate(2000, 12, 31), QStringLiteral("Silvester")}};
    ASSERT_EQ(plan->count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TTermin& t = plan->termine[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.Typ, kJaehrlich);
        EXPECT_EQ(toDate(t.DatumZeit), want[i].date);
        // Yearly entries carry a whole day number, which means all-day.
        EXPECT_FALSE(isTimed(t.DatumZeit));
        EXPECT_EQ(t.Text, want[i].text);
    }
    ASSERT_EQ(plan->warnings.size(), 2);
    EXPECT_TRUE(plan->warnings[0].contains(QStringLiteral("31.2.")));
    EXPECT_TRUE(plan->warnings[1].contains(QStringLiteral("Zeile 373")));
    EXPECT_EQ(plan->question(),
              QStringLiteral("Schritt 3 von 3: \r\n4 jährliche Termine gefunden zur Übernahme.\r\n"
                             "Wollen Sie diese Termine wirklich übernehmen?"));
    EXPECT_EQ(plan->doneMessage(4), QStringLiteral("4 jährliche Termine erfolgreich übernommen. \r\n"));
}

TEST(MigrationB, MissingFilesOfSteps2And3DoNothing) {
    Fixture f;
    auto s = planStep2S(f.old(), f.kal);
    auto b = planStep3B(f.old(), f.kal);
    ASSERT_TRUE(s.ok() && b.ok());
    EXPECT_FALSE(s->shouldAsk());
    EXPECT_FALSE(b->shouldAsk());
}

// Follows one plan through saving, reading back and planning again. The identical "Arzt" lines on
// the same day are two separate appointments, so the first run must not merge them, and the repeat
// must find a partner for both.
TEST(MigrationApply, SavesAndASecondRunFindsNothingNew) {
    Fixture f;
    f.put(QStringLiteral("T3.txt"), oldFile(t3Lines({{45000, QString(), {"Arzt", "Arzt"}, {}, "Fest"}})));
    TerminStore store(f.data());
    // Loading comes first, as in normal use: the store begins without a file, and that must not
    // count as a failure.
    ASSERT_TRUE(store.TermineLaden(f.kal).ok());
    TTermin mine = f.kal.newTermin();
    mine.Text = QStringLiteral("schon da");
    // This entry exists only in memory so far. The save inside applyPlan writes the whole list, so
    // it turns up in the reread calendar too.
    f.kal.append(mine);

    auto plan = planStep1T3(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan->count(), 3);
    auto added = applyPlan(*plan, f.kal, store);
    ASSERT_TRUE(added.ok()) << added.error().toStdString();
    EXPECT_EQ(*added, 3);
    EXPECT_EQ(f.kal.count(), 4);

    // A second calendar and a new store object make sure that the comparison uses what is on disk,
    // not what is still in memory.
    Kalender reread(f.clock);
    ASSERT_TRUE(TerminStore(f.data()).TermineLaden(reread).ok());
    ASSERT_EQ(reread.count(), 4);
    EXPECT_EQ(reread.at(1).Text, QStringLiteral("Arzt"));
    // New entries are appended behind the existing one in plan order: index 0 is "schon da", 1 and
    // 2 are "Arzt", and 3 is the holiday.
    EXPECT_EQ(reread.at(3).Typ, kFeiertag);

    // Both old "Arzt" lines are in the calendar now; a second run adds neither again.
    auto again = planStep1T3(f.old(), f.kal);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->count(), 0);
    EXPECT_EQ(again->alreadyPresent, 3);
    // A deleted entry does not count as present.
    f.kal.at(3).del = 1;
    auto third = planStep1T3(f.old(), f.kal);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third->count(), 1);
}

// applyPlan changes memory and disk together or not at all. Were the entry to stay in the list
// after the failed save, the calendar would show something that is gone after a restart.
TEST(MigrationApply, FailedSaveLeavesTheListAsItWas) {
    Fixture f;
    f.put(QStringLiteral("B.txt"), oldFile({"Anna"}));
    // termine.dat is a folder: the store cannot be written.
    ASSERT_TRUE(QDir().mkpath(f.data() + TerminStore::fileName()));
    TerminStore store(f.data());
    auto plan = planStep3B(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan->count(), 1);
    auto added = applyPlan(*plan, f.kal, store);
    EXPECT_FALSE(added.ok());
    EXPECT_EQ(f.kal.count(), 0);
}

// A truncated data file makes loading fail, and the same store object is then handed to applyPlan.
// It must refuse, because saving would replace the damaged file, and whatever could still be
// rescued from it, with nearly nothing.
TEST(MigrationApply, BlockedStoreIsNotTouched) {
    Fixture f;
    f.put(QStringLiteral("B.txt"), oldFile({"Anna"}));
    const QByteArray damaged("[{\"Typ\":0,");
    writeBytes(f.data() + TerminStore::fileName(), damaged);
    TerminStore store(f.data());
    EXPECT_FALSE(store.TermineLaden(f.kal).ok());
    auto plan = planStep3B(f.old(), f.kal);
    ASSERT_TRUE(plan.ok());
    EXPECT_FALSE(applyPlan(*plan, f.kal, store).ok());
    EXPECT_EQ(f.kal.count(), 0);
    EXPECT_EQ(readFile(f.data() + TerminStore::fileName()), damaged);
}

// Only the strict form of four, two and two digits with the ending .txt counts as a daily note.
// Upper or lower case of the ending does not matter, but shortened numbers, further endings and
// other names do.
TEST(MigrationNotes, NoteFileNames) {
    struct Case {
        const char* name;
        bool note;
    } cases[] = {{"2024-03-05.txt", true},      {"2024-03-05.TXT", true},  {"1999-12-31.txt", true},
                 {"MeineHilfe.txt", false},     {"Todo.txt", false},       {"2024-3-5.txt", false},
                 {"2024-03-05.txt.bak", false}, {"x024-03-05.txt", false}, {"2024-03-05.doc", false},
                 {"AlleNotizen.txt", false}};
    for (const Case& c : cases) EXPECT_EQ(isOldNoteFileName(QString::fromLatin1(c.name)), c.note) << c.name;
}

// Two pad files and the daily notes are planned separately, since the user is asked about the
// notes on their own. Files already identical in the target are only counted, and a differing
// target is moved aside before it is replaced.
TEST(MigrationNotes, CopiesPadAndNotesAndKeepsWhatItReplaces) {
    Fixture f;
    // The byte FC alone is not valid UTF-8. It shows that files are copied byte for byte and not
    // decoded and written again.
    f.put(QStringLiteral("MeineHilfe.txt"), QByteArray("Hilfe \xFC\r\n"));
    f.put(QStringLiteral("TODO.TXT"), QByteArray("alte Liste\r\n"));
    f.put(QStringLiteral("2024-03-05.txt"), QByteArray("gleich\r\n"));
    f.put(QStringLiteral("2024-03-06.TXT"), QByteArray("Notiz \xE4\r\n"));
    f.put(QStringLiteral("Notiz.txt"), QByteArray("keine Tagesnotiz"));
    ASSERT_TRUE(QDir().mkpath(f.old() + QStringLiteral("2024-03-07.txt"))); // a folder, not a note
    writeBytes(f.data() + QStringLiteral("Todo.txt"), QByteArray("neue Liste\r\n"));
    writeBytes(f.data() + QStringLiteral("2024-03-05.txt"), QByteArray("gleich\r\n"));
    // A snapshot of the old folder taken before any planning or copying, compared at the end.
    QHash<QString, QByteArray> before;
    for (const QString& n : QDir(f.old()).entryList(QDir::Files)) before.insert(n, readFile(f.old() + n));

    NotesPlan plan = planStep4Notes(f.old(), f.data());
    ASSERT_EQ(plan.padFiles.size(), 2u);
    EXPECT_FALSE(plan.padFiles[0].targetExists);
    EXPECT_TRUE(plan.padFiles[1].targetExists);
    EXPECT_EQ(plan.padFiles[1].target, f.data() + QStringLiteral("Todo.txt"));
    ASSERT_EQ(plan.noteFiles.size(), 1u);
    EXPECT_EQ(plan.noteFiles[0].target, f.data() + QStringLiteral("2024-03-06.txt"));
    // The note of 2024-03-05 has the same bytes on both sides, so it is neither copied nor
    // displaced.
    EXPECT_EQ(plan.unchanged, 1);

    const CopyOutcome pad = copyMigrationFiles(plan.padFiles, f.data());
    EXPECT_EQ(pad.copied, 2);
    EXPECT_TRUE(pad.errors.isEmpty());
    EXPECT_EQ(readFile(f.data() + QStringLiteral("Todo.txt")), QByteArray("alte Liste\r\n"));
    EXPECT_EQ(readFile(f.data() + QStringLiteral("MeineHilfe.txt")), QByteArray("Hilfe \xFC\r\n"));
    EXPECT_EQ(readFile(f.data() + displacedFolderName() + QStringLiteral("/Todo.txt")),
              QByteArray("neue Liste\r\n"));

    const CopyOutcome notes = copyMigrationFiles(plan.noteFiles, f.data());
    EXPECT_EQ(notes.copied, 1);
    EXPECT_EQ(readFile(f.data() + QStringLiteral("2024-03-06.txt")), QByteArray("Notiz \xE4\r\n"));
    // The calendar learns of new note files only through this call, so it has to follow the
    // copying.
    refreshAfterNotes(f.kal, f.data());
    EXPECT_TRUE(f.kal.notes().hasNoteFor(static_cast<int>(toDouble(QDate(2024, 3, 6)))));
    EXPECT_EQ(NotesPlan::doneMessage(notes.copied),
              QStringLiteral(
                  "1 Tagesnotizen erfolgreich übernommen. \r\nDamit ist die Datenübernahme abgeschlossen."));
    EXPECT_EQ(NotesPlan::notesQuestion(), QStringLiteral("Sollen auch die Tagesnotizen übernommen werden?"));

    // The old folder is only read.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(readFile(f.old() + it.key()), it.value());
    EXPECT_EQ(QDir(f.old()).entryList(QDir::Files).size(), before.size());
}

TEST(MigrationNotes, SecondReplacementKeepsBothDisplacedVersions) {
    Fixture f;
    f.put(QStringLiteral("Todo.txt"), QByteArray("alt"));
    for (const char* current : {"eins", "zwei"}) {
        writeBytes(f.data() + QStringLiteral("Todo.txt"), QByteArray(current));
        // The plan is made anew in each round, because it depends on what lies in the data folder
        // at that moment.
        const CopyOutcome out = copyMigrationFiles(planStep4Notes(f.old(), f.data()).padFiles, f.data());
        EXPECT_EQ(out.copied, 1);
    }
    const QString aside = f.data() + displacedFolderName() + u'/';
    EXPECT_EQ(readFile(aside + QStringLiteral("Todo.txt")), QByteArray("eins"));
    EXPECT_EQ(readFile(aside + QStringLiteral("Todo-2.txt")), QByteArray("zwei"));
}

// With both folders the same, each file is its own target and counts as unchanged. Moving the
// target aside first would remove the very source that is to be copied.
TEST(MigrationNotes, OldFolderIsTheDataFolder) {
    Fixture f;
    writeBytes(f.data() + QStringLiteral("Todo.txt"), QByteArray("Liste"));
    writeBytes(f.data() + QStringLiteral("2024-03-05.txt"), QByteArray("Notiz"));
    NotesPlan plan = planStep4Notes(f.data(), f.data());
    EXPECT_TRUE(plan.padFiles.empty());
    EXPECT_TRUE(plan.noteFiles.empty());
    EXPECT_EQ(plan.unchanged, 2);
    // Even a copy list naming a file onto itself leaves it intact.
    const CopyOutcome out = copyMigrationFiles(
        {{f.data() + QStringLiteral("Todo.txt"), f.data() + QStringLiteral("Todo.txt"), true}}, f.data());
    EXPECT_TRUE(out.errors.isEmpty());
    EXPECT_EQ(readFile(f.data() + QStringLiteral("Todo.txt")), QByteArray("Liste"));
}

// The file datapath.dat in P decides which single folder is searched, and the other one is never a
// fallback. The steps build on each other, so their order matters.
TEST(MigrationSource, FolderRule) {
    QTemporaryDir tmp;
    const QString p = tmp.path() + QStringLiteral("/P/"), d = tmp.path() + QStringLiteral("/D/"),
                  o = tmp.path() + QStringLiteral("/O/");
    for (const QString& dir : {p, d, o}) QDir().mkpath(dir);

    // Without datapath.dat only O counts, found without regard to case.
    MigrationSource s = convert5to6SourceFolder(p, d, o);
    EXPECT_TRUE(s.needsChoice);
    EXPECT_EQ(s.prompt,
              QStringLiteral("Bitte wählen Sie das Verzeichnis, in dem die alten Datendateien sind (T3.txt, "
                             "S.txt und B.txt)"));
    EXPECT_EQ(s.dialogTitle, QStringLiteral("Ordner auswählen"));
    writeBytes(d + QStringLiteral("T3.txt"), "1");
    // T3.txt lies in D, but without datapath.dat that folder is not considered, so the user must
    // choose.
    EXPECT_TRUE(convert5to6SourceFolder(p, d, o).needsChoice);
    writeBytes(o + QStringLiteral("t3.txt"), "1");
    s = convert5to6SourceFolder(p, d, o);
    EXPECT_FALSE(s.needsChoice);
    EXPECT_EQ(s.folder, o);

    // With datapath.dat only D counts.
    writeBytes(p + QStringLiteral("datapath.dat"), "apppath\r\n");
    EXPECT_EQ(convert5to6SourceFolder(p, d, o).folder, d);
    QFile::remove(d + QStringLiteral("T3.txt"));
    // O still contains t3.txt here. The choice is needed nevertheless, because datapath.dat limits
    // the search to D.
    EXPECT_TRUE(convert5to6SourceFolder(p, d, o).needsChoice);
}

// An absent file gives an empty plan, but one byte over the limit gives an error, so the user is
// not told that there was simply nothing to import.
TEST(MigrationSource, OversizedFileIsRefused) {
    Fixture f;
    QFile big(f.old() + QStringLiteral("S.txt"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kMaxOldFileSize + 1)); // sparse
    big.close();
    auto plan = planStep2S(f.old(), f.kal);
    EXPECT_FALSE(plan.ok());
}
