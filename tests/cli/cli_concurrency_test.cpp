// Several zeitfalter-cli processes adding entries to one data directory at the same moment: the store's
// lock lets each one read, change and write in turn, so nothing is lost and nothing doubled.
#include "cli_fixture.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <memory>

namespace zf::test {
namespace {

class CliConcurrency : public Cli {};

TEST_F(CliConcurrency, ManyToolsAddingAtOnceLoseNothing) {
    constexpr int kProcesses = 8, kRounds = 10;
    QStringList failures;
    for (int round = 0; round < kRounds; ++round) {
        // All processes of a round start together and race for the store.
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int p = 0; p < kProcesses; ++p) {
            auto proc = std::make_unique<QProcess>();
            proc->start(QStringLiteral(ZF_CLI_PATH),
                        {QStringLiteral("--data"), dir.path(), QStringLiteral("add"),
                         QStringLiteral("--date"), QStringLiteral("2024-01-02"), QStringLiteral("--text"),
                         QStringLiteral("P%1 R%2").arg(p).arg(round)});
            procs.push_back(std::move(proc));
        }
        for (auto& proc : procs) {
            ASSERT_TRUE(proc->waitForFinished(60000));
            if (proc->exitCode() != 0) failures << QString::fromUtf8(proc->readAllStandardError());
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    Kalender kal = loaded();
    ASSERT_EQ(kal.count(), kProcesses * kRounds);
    QSet<QString> texts, ids;
    for (int i = 0; i < kal.count(); ++i) {
        texts.insert(kal.at(i).Text);
        ids.insert(kal.at(i).TUID);
    }
    EXPECT_EQ(texts.size(), kProcesses * kRounds); // each text exactly once
    EXPECT_EQ(ids.size(), kProcesses * kRounds);
    for (int p = 0; p < kProcesses; ++p)
        for (int r = 0; r < kRounds; ++r)
            EXPECT_TRUE(texts.contains(QStringLiteral("P%1 R%2").arg(p).arg(r)));
    // Nobody left a lock or a temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).size(), 0);
}

} // namespace
} // namespace zf::test
