// The built program against itself: a second start restores or closes the first and ends.
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "app_support.h"

namespace {

class InstanceProcess : public ::testing::Test {
protected:
    void SetUp() override {
        zf::apptest::ensureApp();
        ASSERT_TRUE(tmp.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.path() + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("ZEITFALTER_INSTANCE_NAME"), name);
        env.remove(QStringLiteral("ZEITFALTER_PROGRAM_DIR"));
        // The data directory exists beforehand, so that no welcome message waits for a click.
        QProcess setup;
        run(setup, {QStringLiteral("--quit-after-first-paint")});
        ASSERT_TRUE(setup.waitForFinished(60000));
        ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    }
    void TearDown() override {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(30000);
        }
        // A killed first leaves its socket and lock behind, as a crash would.
        QFile::remove(zf::platform::instanceServerPath(name));
        QFile::remove(zf::platform::instanceServerPath(name) + QStringLiteral(".lock"));
    }

    void run(QProcess& p, QStringList args) { runIn(p, dataDir(), std::move(args)); }
    void runIn(QProcess& p, const QString& data, QStringList args) {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZF_APP_PATH), QStringList{QStringLiteral("--data"), data} + args);
        ASSERT_TRUE(p.waitForStarted(30000));
    }
    QString dataDir() const { return tmp.path() + QStringLiteral("/daten"); }

    // True once the first instance accepts connections.
    bool waitUntilListening() { return waitUntilListening(first, zf::platform::instanceServerPath(name)); }
    static bool waitUntilListening(const QProcess& p, const QString& path) {
        QDeadlineTimer limit(60000);
        while (!limit.hasExpired() && p.state() == QProcess::Running) {
            QLocalSocket s;
            s.connectToServer(path);
            if (s.waitForConnected(1000)) return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Runs a later start to its end and returns its exit code.
    int second(QStringList args) { return secondIn(dataDir(), std::move(args)); }
    int secondIn(const QString& data, QStringList args) {
        QProcess p;
        runIn(p, data, std::move(args));
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }

    QTemporaryDir tmp;
    QString name = QStringLiteral("zf-apptest-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QProcessEnvironment env;
    QProcess first;
};

} // namespace

TEST_F(InstanceProcess, SecondStartEndsAndFirstKeepsRunning) {
    run(first, {});
    ASSERT_TRUE(waitUntilListening()) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second({}), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second({QStringLiteral("/autorun")}), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second({QStringLiteral("close")}), 0);
    EXPECT_TRUE(first.waitForFinished(60000));
}

TEST_F(InstanceProcess, SecondStartWithCloseEndsTheFirst) {
    run(first, {});
    ASSERT_TRUE(waitUntilListening()) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second({QStringLiteral("/close")}), 0);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    // The place is free again: the next start is a first one.
    EXPECT_FALSE(QFile::exists(zf::platform::instanceServerPath(name)));
}

// Without a name from the environment each data folder has its own window: a start for one folder never
// reaches the window of another.
TEST_F(InstanceProcess, EachDataFolderHasItsOwnWindow) {
    const QString runtime = tmp.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.remove(QStringLiteral("ZEITFALTER_INSTANCE_NAME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString other = tmp.path() + QStringLiteral("/andere");
    {
        QProcess setup;
        runIn(setup, other, {QStringLiteral("--quit-after-first-paint")});
        ASSERT_TRUE(setup.waitForFinished(60000));
    }
    // The test itself runs without a name from the environment too (as ctest starts it).
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("ZEITFALTER_INSTANCE_NAME"));
    const auto socketOf = [&](const QString& data) {
        return QDir(runtime).filePath(zf::platform::instanceName(data));
    };
    run(first, {});
    ASSERT_TRUE(waitUntilListening(first, socketOf(dataDir()))) << first.readAllStandardError().toStdString();
    QProcess firstOther;
    runIn(firstOther, other, {});
    const bool otherListens = waitUntilListening(firstOther, socketOf(other));
    EXPECT_TRUE(otherListens) << "the start for the other folder ended: exit code " << firstOther.exitCode();
    if (otherListens) {
        // "close" for the other folder closes its window alone.
        EXPECT_EQ(secondIn(other, {QStringLiteral("close")}), 0);
        EXPECT_TRUE(firstOther.waitForFinished(60000));
        EXPECT_EQ(first.state(), QProcess::Running);
    } else if (firstOther.state() != QProcess::NotRunning) {
        firstOther.kill();
        firstOther.waitForFinished(30000);
    }
    // A restore for the first folder goes to its own window, which keeps running.
    EXPECT_EQ(second({}), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second({QStringLiteral("close")}), 0);
    EXPECT_TRUE(first.waitForFinished(60000));
}
