#include "exchange/importing.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zf;

namespace {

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
    for (TTermin& t : prepareForImport(file, existing, ids)) existing.push_back(std::make_unique<TTermin>(t));
    QSet<QString> seen;
    for (const auto& t : existing) seen.insert(t->TUID);
    EXPECT_EQ(seen.size(), 4);
}
