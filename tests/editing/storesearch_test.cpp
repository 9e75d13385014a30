// The search over the store file's stored texts against the search over the loaded list: the same days,
// the same entries, whatever the case rule, the kinds, the texts and their damage.
#include "editing/search.h"
#include "storage/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace zf;

namespace {

// Builds a store file from the list and adds hand-written entries at its end. The list must not be
// empty, since the added part starts with a comma. In o5 one digit is written as a JSON escape, so
// a search reading raw bytes meets six characters where the loader gets one.
QByteArray storeWithOddTexts(const TerminListe& list) {
    QByteArray bytes = storeFileBytes(list);
    // Texts the writer never makes: odd digit counts, digits of either case, a number, a stray letter.
    const QByteArray odd =
        ",{\"Typ\":0,\"Datum\":45300,\"Termin\":\"D00fc0065006C006C00650072\",\"TUID\":\"o1\"}"
        ",{\"Typ\":0,\"Datum\":45301,\"Termin\":4100,\"TUID\":\"o2\"}"
        ",{\"Typ\":0,\"Datum\":45302,\"Termin\":\"4d00fC006c006C0065007200\",\"TUID\":\"o3\"}"
        ",{\"Typ\":0,\"Datum\":45303,\"Termin\":\"4D00FC00zz6C006500\",\"TUID\":\"o4\"}"
        ",{\"Typ\":0,\"Datum\":45304,\"Termin\":\"4D00\\u0046C00\",\"TUID\":\"o5\"}]\r\n";
    // Cuts the closing "]\r\n", which the added part brings along again.
    bytes.chop(3);
    return bytes + odd;
}

// A failed ASSERT leaves only this helper; the calling test goes on with its next needle. No note
// files are passed to searchDays, so callers switch notes off.
void expectSameSearch(TerminStore& store, Kalender& kal, const QString& text, const SearchOptions& o) {
    const auto fromFile = searchStore(store, text, o);
    ASSERT_TRUE(fromFile.ok()) << fromFile.error().toStdString();
    const std::vector<SearchHit> fromList = searchDays(kal, text, o);
    ASSERT_EQ(fromFile->hits.size(), fromList.size()) << text.toStdString();
    for (std::size_t i = 0; i < fromList.size(); ++i) {
        const SearchHit &a = fromFile->hits[i], &b = fromList[i];
        EXPECT_EQ(a.day, b.day);
        EXPECT_EQ(a.foundEntry, b.foundEntry);
        EXPECT_EQ(a.foundTuid, b.foundTuid);
        // Fatal, because the loop below looks up these numbers on both sides.
        ASSERT_EQ(a.entries, b.entries) << text.toStdString() << " on " << a.day;
        for (int e : a.entries) {
            // Entry numbers are positions in the loaded list, so the file search must count
            // entries just as loading does, including those it does not report.
            const TTermin& found = fromFile->entries.at(e);
            EXPECT_EQ(found.Text, kal.at(e).Text);
            EXPECT_EQ(found.TUID, kal.at(e).TUID);
            EXPECT_EQ(found.Typ, kal.at(e).Typ);
        }
    }
}

} // namespace

TEST(StoreSearch, FindsWhatTheLoadedListFinds) {
    // The fixed seed makes a failure repeatable with the same standard library; another library
    // may draw other numbers from the distribution.
    std::mt19937 rng(31);
    // Both bounds are inclusive, so pick(0, 8) reaches all nine kinds and pick(0, 11) all twelve
    // words.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const QString words[] = {
        QStringLiteral("Müller"),      QStringLiteral("MÜLLER"),  QStringLiteral("müller"),
        QStringLiteral("Straße"),      QStringLiteral("STRASSE"), QStringLiteral("Arzt"),
        QStringLiteral("ARZT"),        QStringLiteral("Érable"),  QStringLiteral("\U00010400x"),
        QStringLiteral("\U00010428x"), QStringLiteral("ǅ"),       QStringLiteral("K")};
    TerminListe list;
    TUIDGenerator ids(5);
    for (int i = 0; i < 3000; ++i) {
        auto t = std::make_unique<TTermin>();
        static constexpr int kKinds[] = {0, 1, 2, 3, 4, 5, 10, 10, 7};
        t->Typ = static_cast<std::uint8_t>(kKinds[pick(0, 8)]);
        t->DatumZeit = 45000 + pick(0, 900) + (pick(0, 1) ? 0.5 : 0.0);
        if (pick(0, 80) == 0) t->DatumZeit = 1e9; // beyond the calendar
        // Worked out after the possible jump to 1e9, so the end never lies before the start.
        t->DatumZeitEnde = t->DatumZeit + pick(0, 9);
        t->checkable = pick(0, 1);
        t->del = pick(0, 12) == 0;
        t->TUID = ids.next();
        t->Text = words[pick(0, 11)] + u' ' + words[pick(0, 11)];
        // Clears about one text in 21, so empty texts are compared as well.
        if (pick(0, 20) == 0) t->Text.clear();
        list.push_back(std::move(t));
    }
    QTemporaryDir dir;
    QFile f(QDir(dir.path()).filePath(QStringLiteral("termine.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(storeWithOddTexts(list));
    // Closing flushes the data; the store opens the file by its path and would otherwise miss what
    // is still buffered.
    f.close();
    TerminStore store(dir.path());
    Kalender kal;
    const Status loaded = store.TermineLaden(kal);
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();

    // "arzt " with its blank can match only the first of a text's two words. The needle of three
    // words is longer than any generated text and must find nothing on either side.
    for (const QString& text : {QStringLiteral("müller"), QStringLiteral("MÜLLER"), QStringLiteral("strasse"),
                                QStringLiteral("straße"), QStringLiteral("arzt "),
                                QStringLiteral("\U00010428"), QStringLiteral("ǆ"), QStringLiteral("k"),
                                QStringLiteral("M"), QStringLiteral("Müller Müller Müller")}) {
        for (const bool matchCase : {false, true}) {
            SearchOptions o;
            o.notes = false;
            o.matchCase = matchCase;
            expectSameSearch(store, kal, text, o);
            // The second run covers the kind filter, which must drop the same entries in both
            // searches.
            o.appointments = o.series = false;
            expectSameSearch(store, kal, text, o);
        }
    }
}

TEST(StoreSearch, ADamagedFileIsReportedAsByLoading) {
    QTemporaryDir dir;
    QFile f(QDir(dir.path()).filePath(QStringLiteral("termine.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The array breaks off inside the second entry. The first is complete, yet the search must
    // fail as a whole instead of returning partial hits.
    f.write(R"([{"Typ":0,"Datum":45300,"Termin":"4100","TUID":"a"},{"Typ":0,"Datum":45301,"Termin":"4100",)");
    f.close();
    TerminStore store(dir.path());
    const auto found = searchStore(store, QStringLiteral("a"), {});
    ASSERT_FALSE(found.ok());
    Kalender kal;
    // A second store object does the loading, so its error comes from its own reading and not from
    // the state the search left in the first.
    const Status loaded = TerminStore(dir.path()).TermineLaden(kal);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(found.error(), loaded.error());
    // A failed search blocks the store, although nothing was loaded through it.
    EXPECT_TRUE(store.isBlocked());
}
