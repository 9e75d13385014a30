// A server whose database was put back from an older copy: entries this installation sent after that copy
// are no longer there, and revisions it has seen are given again to other changes. The installation sees
// it from the answer's headers, sends everything anew, and no entry is lost on the way.
#include "installation.h"
#include "realserver.h"

using namespace zf;
using zf::test::Installation;

namespace {

class RestoredServer : public zf::test::RealServer {
protected:
    // Every live text of an installation, sorted.
    static QStringList texts(Installation& i) {
        QStringList out;
        for (const auto& t : i.kal().termine())
            if (t->del == 0) out << t->Text;
        out.sort();
        return out;
    }
    // Exchanges until nothing is pending (a few rounds at most).
    static void syncUntilDone(Installation& i) {
        for (int round = 0; round < 4; ++round) {
            ASSERT_EQ(i.run(), true) << i.messages.join(u'\n').toStdString();
            if (i.pending() == 0 && round > 0) return;
        }
        EXPECT_EQ(i.pending(), 0);
    }
    QString restorePoint() {
        stopServer(true);
        const QString copy = copyDatabase(QStringLiteral("alt"));
        startServer();
        return copy;
    }
    void restore(const QString& copy) {
        stopServer(true);
        restoreDatabase(copy);
        startServer();
    }
};

TEST_F(RestoredServer, AServerBehindTheMarkGetsEverythingAgain) {
    auto a = install(), b = install(QStringLiteral("bert"));
    a->add(QStringLiteral("Eins"));
    a->add(QStringLiteral("Zwei"));
    ASSERT_EQ(a->run(), true);
    const QString copy = restorePoint();
    a->add(QStringLiteral("Drei"));
    a->add(QStringLiteral("Vier"));
    ASSERT_EQ(a->run(), true);
    restore(copy);

    a->add(QStringLiteral("Fünf"));
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    EXPECT_TRUE(a->logs.contains(olderServerText()));
    EXPECT_EQ(a->pending(), 5);
    syncUntilDone(*a);
    for (const QString& m : a->messages)
        EXPECT_FALSE(m.startsWith(QStringLiteral("Konflikt"))) << m.toStdString();
    ASSERT_EQ(b->run(), true);
    const QStringList all{QStringLiteral("Drei"), QStringLiteral("Eins"), QStringLiteral("Fünf"),
                          QStringLiteral("Vier"), QStringLiteral("Zwei")};
    EXPECT_EQ(texts(*b), all);
    EXPECT_EQ(texts(*a), all);
}

// After the restore another installation has pushed the counter past this one's mark: the counter alone
// cannot tell; the entry this installation received last is gone from the database, and that tells.
TEST_F(RestoredServer, ARestorePushedPastTheMarkIsSeenByTheLastReceivedEntry) {
    auto a = install(), b = install(QStringLiteral("bert"));
    a->add(QStringLiteral("Eins"));
    a->add(QStringLiteral("Zwei"));
    ASSERT_EQ(a->run(), true);
    ASSERT_EQ(b->run(), true);
    const QString copy = restorePoint();
    a->add(QStringLiteral("Drei"));
    a->add(QStringLiteral("Vier"));
    ASSERT_EQ(a->run(), true);
    restore(copy);

    b->add(QStringLiteral("Bert 1"));
    b->add(QStringLiteral("Bert 2"));
    b->add(QStringLiteral("Bert 3"));
    ASSERT_EQ(b->run(), true) << b->messages.join(u'\n').toStdString();
    EXPECT_FALSE(b->logs.contains(olderServerText()));

    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    EXPECT_TRUE(a->logs.contains(olderServerText()));
    syncUntilDone(*a);
    ASSERT_EQ(b->run(), true);
    const QStringList all{QStringLiteral("Bert 1"), QStringLiteral("Bert 2"), QStringLiteral("Bert 3"),
                          QStringLiteral("Drei"),   QStringLiteral("Eins"),   QStringLiteral("Vier"),
                          QStringLiteral("Zwei")};
    EXPECT_EQ(texts(*b), all);
    EXPECT_EQ(texts(*a), all);
}

} // namespace
