// The window and several zeitfalter-cli processes writing one data directory at the same time.
#include "window_fixture.h"

#include "storage/store.h"

#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace zf;

namespace {

class ConcurrentWriters : public apptest::WindowTest {
protected:
    // The window adds its entries on this day and the tools on the 16th, all into the same store.
    ConcurrentWriters() : WindowTest(QDate(2026, 12, 15)) {}
};

int countText(const Kalender& kal, const QString& text) {
    int n = 0;
    // The comparison adds 0 or 1. An entry marked as deleted does not count, and one written twice
    // gives 2, so a check for 1 finds both loss and doubling.
    for (int i = 0; i < kal.count(); ++i) n += kal.at(i).Text == text && kal.at(i).del == 0;
    return n;
}

TEST_F(ConcurrentWriters, WindowAndToolsAddingAtOnceLoseNothing) {
    auto w = std::make_unique<MainWindow>(options());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    constexpr int kTools = 4, kToolRounds = 10, kWindowAdds = 60;
    QEventLoop loop;
    QStringList failures;
    std::vector<std::unique_ptr<QProcess>> procs;
    std::vector<int> done(kTools, 0);
    int toolsRunning = kTools, windowAdded = 0;
    // The lambdas run on the test's thread inside the event loop, so the counters need no lock.
    auto finishedAll = [&] { return toolsRunning == 0 && windowAdded == kWindowAdds; };
    auto start = [&](int tool) {
        // The rounds finished so far number the text: tool 2 with three rounds done writes
        // "Werkzeug 2-3".
        procs[std::size_t(tool)]->start(
            QStringLiteral(ZF_CLI_PATH),
            {QStringLiteral("--data"), dataDir(), QStringLiteral("add"), QStringLiteral("--date"),
             QStringLiteral("2026-12-16"), QStringLiteral("--text"),
             QStringLiteral("Werkzeug %1-%2").arg(tool).arg(done[std::size_t(tool)])});
    };
    for (int t = 0; t < kTools; ++t) {
        procs.push_back(std::make_unique<QProcess>());
        QObject::connect(procs.back().get(), &QProcess::finished, [&, t](int code) {
            // A failed round is noted and the next one still starts, so the run comes to its end
            // and the messages are reported together.
            if (code != 0) failures << QString::fromUtf8(procs[std::size_t(t)]->readAllStandardError());
            // Whichever side finishes last quits the loop: here the last tool, or the window's
            // tick if it still had entries to add.
            if (++done[std::size_t(t)] < kToolRounds) start(t);
            else if (--toolsRunning == 0 && finishedAll()) loop.quit();
        });
        start(t);
    }
    // The window saves one new entry at every turn of its event loop while the tools run.
    QTimer windowTick;
    QObject::connect(&windowTick, &QTimer::timeout, [&] {
        if (windowAdded == kWindowAdds) return;
        TTermin t = w->kalender().newTermin();
        t.DatumZeit = today();
        t.Text = QStringLiteral("Fenster %1").arg(windowAdded++);
        w->kalender().append(t);
        w->DataHasChanged();
        if (finishedAll()) loop.quit();
    });
    windowTick.start(0);
    // Also covers a tool that cannot be started at all, since QProcess then emits no finished
    // signal.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit); // a hang fails below instead of blocking
    loop.exec();
    windowTick.stop();
    ASSERT_TRUE(finishedAll()) << "tools running: " << toolsRunning << ", window added " << windowAdded;
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The greeting is expected; any other message makes the test fail.
    messages.removeAll(QStringLiteral("Herzlich Willkommen im Zeitfalter!"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    Kalender disk;
    TerminStore store(dataDir());
    ASSERT_TRUE(store.TermineLaden(disk).ok());
    // 4 * 10 + 60 = 100 entries. The loops below name the text that is missing or doubled.
    EXPECT_EQ(disk.count(), kTools * kToolRounds + kWindowAdds);
    for (int i = 0; i < kWindowAdds; ++i)
        EXPECT_EQ(countText(disk, QStringLiteral("Fenster %1").arg(i)), 1) << i;
    for (int t = 0; t < kTools; ++t)
        for (int r = 0; r < kToolRounds; ++r)
            EXPECT_EQ(countText(disk, QStringLiteral("Werkzeug %1-%2").arg(t).arg(r)), 1) << t << "-" << r;
}

} // namespace
