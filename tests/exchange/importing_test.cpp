/*
 * Checks how appointments are made ready for import and how an import file is read. The first two
 * tests pass in-memory lists through prepareForImport and compare identifiers, revision and text
 * with the input; a seeded TUIDGenerator supplies new identifiers. The last test checks the choice
 * of kind by file name, then reads real files from a temporary directory.
 */
#include "exchange/importing.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;

namespace {

// The default revision is non-zero so that a reset to 0 shows, and Text repeats the identifier so
// that an entry can still be matched to its source once its TUID is replaced.
TTermin withId(const QString& id, int rev = 5) {
    TTermin t;
    t.TUID = id;
    t.Rev = rev;
    t.Text = id;
    return t;
}

} // namespace

TEST(PrepareForImport, FreshIdentifiersWhereTakenAndRevisionZero) {
    TerminListe existing;
    existing.push_back(std::make_unique<TTermin>(withId(QStringLiteral("AAAAAAAA"))));
    existing.push_back(std::make_unique<TTermin>(withId(QStringLiteral("BBBBBBBB"))));
    TUIDGenerator ids(1);
    // In order: an identifier already in existing, a free one, its repeat within the same batch,
    // an empty one, and a free one whose revision is already 0.
    const std::vector<TTermin> in{withId(QStringLiteral("AAAAAAAA")), withId(QStringLiteral("CCCCCCCC")),
                                  withId(QStringLiteral("CCCCCCCC")), withId(QString()),
                                  withId(QStringLiteral("DDDDDDDD"), 0)};
    const std::vector<TTermin> out = prepareForImport(in, existing, ids);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_NE(out[0].TUID, QStringLiteral("AAAAAAAA"));
    EXPECT_EQ(out[1].TUID, QStringLiteral("CCCCCCCC"));
    EXPECT_NE(out[2].TUID, QStringLiteral("CCCCCCCC"));
    EXPECT_FALSE(out[3].TUID.isEmpty());
    EXPECT_EQ(out[4].TUID, QStringLiteral("DDDDDDDD"));
    // Seeded with the existing identifiers and grown in the loop, so one lookup catches clashes
    // with the old list and within the output.
    QSet<QString> all{QStringLiteral("AAAAAAAA"), QStringLiteral("BBBBBBBB")};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].Rev, 0) << i;
        EXPECT_EQ(out[i].Text, in[i].Text) << i; // the rest stays
        EXPECT_FALSE(all.contains(out[i].TUID)) << i;
        all.insert(out[i].TUID);
    }
}

TEST(PrepareForImport, TheSameFileTwiceGivesNewCopies) {
    TerminListe existing;
    TUIDGenerator ids(2);
    const std::vector<TTermin> file{withId(QStringLiteral("AAAAAAAA")), withId(QStringLiteral("BBBBBBBB"))};
    for (TTermin& t : prepareForImport(file, existing, ids)) existing.push_back(std::make_unique<TTermin>(t));
    // The first pass met an empty list and filled it, so now both identifiers are taken: 2 + 2
    // entries must give 4 distinct ones. The returned vector is complete before the loop body
    // runs, so appending to existing cannot affect it.
    for (TTermin& t : prepareForImport(file, existing, ids)) existing.push_back(std::make_unique<TTermin>(t));
    QSet<QString> seen;
    for (const auto& t : existing) seen.insert(t->TUID);
    EXPECT_EQ(seen.size(), 4);
}

TEST(ReadImportFile, GoesByTheSuffixAndKeepsTheName) {
    struct Case {
        const char* name;
        ImportFileKind kind;
    } cases[] = {{"a.zef6", ImportFileKind::Zef6},        {"A.ZEF6", ImportFileKind::Zef6},
                 {"b.Zef", ImportFileKind::Zef5},         {"c.ICS", ImportFileKind::Ics},
                 {"d.zef6.txt", ImportFileKind::Unknown}, {"zef6", ImportFileKind::Unknown},
                 {"e.ical", ImportFileKind::Unknown}};
    // Only the part after the last dot counts, in either letter case: "d.zef6.txt" is Unknown, and
    // so is "zef6", which has no dot.
    for (const Case& c : cases) EXPECT_EQ(importFileKind(QString::fromLatin1(c.name)), c.kind) << c.name;

    QTemporaryDir dir;
    const FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC));
    const IcsOptions ics = IcsOptions::around(clock.today());
    // Two files whose names differ in letter case only: each is read as named.
    test::writeFile(dir.filePath(QStringLiteral("Alt.ZEF")), "T  05.03.2026 groß geschrieben\r\n");
    // The texts differ, so the result shows which of the two was read.
    test::writeFile(dir.filePath(QStringLiteral("alt.zef")), "T  06.03.2026 klein\r\n");
    auto upper = readImportFile(dir.filePath(QStringLiteral("Alt.ZEF")), ics, clock);
    ASSERT_TRUE(upper.ok());
    ASSERT_EQ(upper->size(), 1u);
    EXPECT_EQ(upper->front().Text, QStringLiteral("groß geschrieben"));
    // The calendar breaks off with neither block closed; this must give an error naming the file,
    // not an empty list.
    test::writeFile(dir.filePath(QStringLiteral("k.ics")), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n");
    auto damaged = readImportFile(dir.filePath(QStringLiteral("k.ics")), ics, clock);
    ASSERT_FALSE(damaged.ok());
    EXPECT_TRUE(damaged.error().contains(QStringLiteral("k.ics")));
    EXPECT_FALSE(readImportFile(dir.filePath(QStringLiteral("k.txt")), ics, clock).ok());
}
