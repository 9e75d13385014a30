#pragma once
// What the main-window tests share: a fresh data directory, the shipped program files, a fixed clock, and
// messages and questions collected instead of shown.
#include "app/mainwindow.h"

#include "app_support.h"
#include "support/effects.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace zf::apptest {

class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(QDate today) : clock(QDateTime(today, QTime(10, 0), Qt::UTC)) {}

    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(tmp.isValid());
    }

    StartOptions options(const QString& programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR)) {
        StartOptions o;
        o.dataDir = dataDir();
        o.programDir = programDir;
        o.clock = &clock;
        // No chance window at the first show, and modal windows return at once: nothing waits for a click.
        o.infoRoll = [] { return 1; };
        o.dialogsWait = false;
        o.soundOutput = false;
        o.message = [this](const QString& m) { messages << m; };
        o.ask = [this](const QString& q) {
            questions << q;
            return answer;
        };
        o.askDelete = [this](const DeleteQuestion& q) {
            deleteQuestions << q.text;
            return deleteAnswer;
        };
        o.quit = [this](int code) { quits.push_back(code); };
        o.choose = [this](const QString& text, const QStringList& buttons) {
            choices << text;
            choiceButtons = buttons;
            return chooseAnswer < 0 ? static_cast<int>(buttons.size()) - 1 : chooseAnswer;
        };
        o.effectPerformed = [this](const Effect& e) { performed.push_back(e); };
        return o;
    }
    QString dataDir() const { return tmp.path() + QStringLiteral("/daten"); }
    int today() const { return wholeDay(clock.nowLocalDouble()); }

    QTemporaryDir tmp;
    FixedClock clock;
    QStringList messages, questions, deleteQuestions;
    Effects performed; // by the windows made with options()
    std::vector<int> quits;
    bool answer = false; // to every Yes/No question
    QStringList choices, choiceButtons;
    int chooseAnswer = -1; // the button chosen in questions with buttons of their own; -1: the last one
    DeleteChoice deleteAnswer = DeleteChoice::Ja;
};

} // namespace zf::apptest
