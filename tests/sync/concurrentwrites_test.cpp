// Changes that land while an exchange is on the way: the server's answer is held by a proxy while another
// writer (the tool on the same data folder, or the window's own edit) changes the store; then the answer
// goes on. Nothing of that change may be lost, and an edit that meets another installation's change is
// reported as a conflict by the server instead of silently winning.
#include "holdingproxy.h"
#include "installation.h"
#include "realserver.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace zf;
using zf::test::HoldingProxy;
using zf::test::Installation;

namespace {

enum class Writer { ToolDelete, ToolAdd, WindowEdit };
enum class Request { Commit, Update };

struct Case {
    Writer writer;
    Request request;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const char* w[] = {"ToolDelete", "ToolAdd", "WindowEdit"};
    const char* r[] = {"Commit", "Update"};
    return std::string(w[int(info.param.writer)]) + "During" + r[int(info.param.request)];
}

// The tool on the installation's data folder, run to its end.
int runTool(const Installation& i, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEITFALTER_KEYRING"), QStringLiteral("off"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZF_CLI_PATH), QStringList{QStringLiteral("--data"), i.session.dataDir()} + args);
    if (!p.waitForFinished(60000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

const TTermin* byTuid(Installation& i, const QString& tuid) { return i.kal().findByTUID(tuid); }

class ConcurrentWrites : public zf::test::RealServer, public ::testing::WithParamInterface<Case> {};

TEST_P(ConcurrentWrites, TheOtherWritersChangeSurvivesTheAnswer) {
    const Case c = GetParam();
    HoldingProxy proxy(port);
    auto a = install();
    a->session.settings().Form3.SyncServer_Text = proxy.host();
    auto b = install(QStringLiteral("bert"));

    a->add(QStringLiteral("Rennen"));
    const QString x = a->kal().at(0).TUID;
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    ASSERT_EQ(b->run(), true);
    if (c.request == Request::Commit) {
        // A change of x is on its way to the server.
        TTermin* t = a->kal().findByTUID(x);
        t->Text = QStringLiteral("Rennen, verschoben");
        t->changed(a->clock);
        ASSERT_TRUE(a->session.guard().TermineSpeichern(a->kal()).ok());
    } else {
        // The update brings an entry of the other installation.
        b->add(QStringLiteral("von Bert"));
        ASSERT_EQ(b->run(), true);
    }

    QString added;
    proxy.holdNext([&](const QByteArray&) {
        a->clock.set(a->clock.nowUtc().addSecs(30));
        switch (c.writer) {
        case Writer::ToolDelete: ASSERT_EQ(runTool(*a, {QStringLiteral("delete"), x}), 0); break;
        case Writer::ToolAdd:
            ASSERT_EQ(runTool(*a,
                              {QStringLiteral("add"), QStringLiteral("--text"), QStringLiteral("Nachtrag"),
                               QStringLiteral("--date"), QStringLiteral("2027-02-01")},
                              &added),
                      0);
            break;
        case Writer::WindowEdit: {
            TTermin* t = a->kal().findByTUID(x);
            t->Text = QStringLiteral("im Fenster geändert");
            t->changed(a->clock);
            ASSERT_TRUE(a->session.guard().TermineSpeichern(a->kal()).ok());
            break;
        }
        }
    });
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    ASSERT_EQ(proxy.held(), 1);
    for (const QString& m : a->messages)
        EXPECT_FALSE(m.startsWith(QStringLiteral("Konflikt"))) << m.toStdString();

    // The change is in the list and on disk, waiting for the next exchange.
    auto expectChangeHere = [&](Installation& i) {
        switch (c.writer) {
        case Writer::ToolDelete:
            ASSERT_TRUE(byTuid(i, x));
            EXPECT_EQ(byTuid(i, x)->del, 1);
            break;
        case Writer::ToolAdd:
            ASSERT_FALSE(added.isEmpty());
            ASSERT_TRUE(byTuid(i, added));
            EXPECT_EQ(byTuid(i, added)->Text, QStringLiteral("Nachtrag"));
            break;
        case Writer::WindowEdit:
            ASSERT_TRUE(byTuid(i, x));
            EXPECT_EQ(byTuid(i, x)->Text, QStringLiteral("im Fenster geändert"));
            break;
        }
    };
    expectChangeHere(*a);
    ASSERT_TRUE(a->session.loadEntries().ok()); // what the file holds
    expectChangeHere(*a);
    if (c.request == Request::Update) {
        EXPECT_TRUE(a->byText(QStringLiteral("von Bert")));
    }

    // The next exchanges bring it to the server and from there to the other installation.
    for (int round = 0; round < 3 && a->pending() > 0; ++round) {
        ASSERT_EQ(a->run(), true);
    }
    EXPECT_EQ(a->pending(), 0);
    for (const QString& m : a->messages)
        EXPECT_FALSE(m.startsWith(QStringLiteral("Konflikt"))) << m.toStdString();
    ASSERT_EQ(b->run(), true);
    expectChangeHere(*b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConcurrentWrites,
    ::testing::Values(Case{Writer::ToolDelete, Request::Commit}, Case{Writer::ToolAdd, Request::Commit},
                      Case{Writer::WindowEdit, Request::Commit}, Case{Writer::ToolDelete, Request::Update},
                      Case{Writer::ToolAdd, Request::Update}, Case{Writer::WindowEdit, Request::Update}),
    caseName);

// The update brings the other installation's change of the very entry edited here meanwhile. The edit
// stays, and when it is sent the server judges it against the other change: a conflict with its notice,
// never a silent overwrite of the other installation's change.
using ConcurrentConflict = zf::test::RealServer;

TEST_F(ConcurrentConflict, AnEditDuringAnUpdateThatBringsAnotherChangeOfItIsAConflict) {
    HoldingProxy proxy(port);
    auto a = install();
    a->session.settings().Form3.SyncServer_Text = proxy.host();
    auto b = install(QStringLiteral("bert"));
    a->add(QStringLiteral("Rennen"));
    const QString x = a->kal().at(0).TUID;
    ASSERT_EQ(a->run(), true);
    ASSERT_EQ(b->run(), true);
    TTermin* bx = b->kal().findByTUID(x);
    ASSERT_TRUE(bx);
    bx->Text = QStringLiteral("von Bert");
    bx->changed(b->clock);
    ASSERT_EQ(b->run(), true);

    proxy.holdNext([&](const QByteArray&) {
        a->clock.set(a->clock.nowUtc().addSecs(30));
        TTermin* t = a->kal().findByTUID(x);
        t->Text = QStringLiteral("von Anna");
        t->changed(a->clock);
        ASSERT_TRUE(a->session.guard().TermineSpeichern(a->kal()).ok());
    });
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    ASSERT_EQ(proxy.held(), 1);
    ASSERT_TRUE(byTuid(*a, x));
    EXPECT_EQ(byTuid(*a, x)->Text, QStringLiteral("von Anna"));
    EXPECT_EQ(a->pending(), 1);

    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    EXPECT_EQ(a->messages, QStringList{conflictText(QStringLiteral("von Anna"))});
    EXPECT_EQ(byTuid(*a, x)->Text, QStringLiteral("von Bert"));
    EXPECT_EQ(a->pending(), 0);
    ASSERT_EQ(b->run(), true);
    EXPECT_EQ(byTuid(*b, x)->Text, QStringLiteral("von Bert"));
}

// The answer is fine but this side cannot keep it: the message says so (not that the answer was wrong),
// the exchange fails, and the file another program damaged meanwhile is not overwritten.
TEST_F(ConcurrentConflict, AStoreThatCannotBeSavedIsNotBlamedOnTheServer) {
    HoldingProxy proxy(port);
    auto a = install();
    a->session.settings().Form3.SyncServer_Text = proxy.host();
    a->add(QStringLiteral("Rennen"));
    const QString path = a->session.store().path();
    proxy.holdNext([&](const QByteArray&) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[{\"TUID\":\"kaputt");
    });
    EXPECT_EQ(a->run(), false);
    ASSERT_EQ(a->messages.size(), 1);
    EXPECT_TRUE(a->messages[0].startsWith(localSaveFailedText(QString()))) << a->messages[0].toStdString();
    EXPECT_FALSE(a->messages[0].contains(QStringLiteral("Verarbeitung der Serverantwort")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[{\"TUID\":\"kaputt"));
}

} // namespace
