/*
 * Starts the command line tool as a separate process per call and returns its exit code, exit
 * status and both output streams, so tests judge it from outside. The calls of one test share a
 * temporary directory, through which an entry added by one process reaches the next. loaded()
 * reads that directory in the test process through TerminStore.
 */
#pragma once
// zeitfalter-cli as a user runs it: a real process on a data directory of its own.
#include "core/kalender.h"
#include "storage/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zf::test {

struct CliRun {
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out, err;
};

class Cli : public ::testing::Test {
protected:
    QTemporaryDir dir;

    CliRun run(QStringList args) { return runIn(dir.path(), std::move(args)); }
    // The same on another data directory.
    CliRun runIn(const QString& data, QStringList args) {
        QProcess p;
        args.prepend(data);
        args.prepend(QStringLiteral("--data"));
        p.start(QStringLiteral(ZF_CLI_PATH), args);
        // Blocks without running this thread's event loop, so a server living on that loop could
        // not answer the tool meanwhile.
        p.waitForFinished(60000);
        return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString add(const QStringList& args) {
        CliRun r = run(QStringList{QStringLiteral("add")} + args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // The output is the new entry's id; trimming drops the line end so it compares equal to
        // ids in other output.
        return r.out.trimmed();
    }
    QJsonArray days(const QStringList& args) {
        CliRun r = run(QStringList{QStringLiteral("days")} + args + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << r.out.toStdString();
        return doc.array();
    }
    Kalender loaded() {
        Kalender kal;
        TerminStore store(dir.path());
        EXPECT_TRUE(store.TermineLaden(kal).ok());
        return kal;
    }
    QString storePath() const { return dir.filePath(QStringLiteral("termine.dat")); }
};

} // namespace zf::test
