/*
 * Checks how links, files and folders are handed to the desktop, without opening anything. The
 * functions under test take the opener as an argument, and the fixture passes one that records the
 * URL and returns a preset answer. The tests then look at both sides: the status given to the
 * caller, and whether and with which URL the desktop was asked.
 */
#include "platform/shellopen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace zf;

namespace {

// A desktop that records what it was asked to open and answers as told.
struct FakeDesktop {
    // The state is static because open is passed as a plain function pointer and has no object to
    // write to. It therefore outlives a test and has to be reset before the next.
    static inline std::vector<QUrl> asked;
    static inline bool answer = true;
    static bool open(const QUrl& url) {
        asked.push_back(url);
        return answer;
    }
};

class ShellOpen : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a folder.
        ASSERT_TRUE(tmp.isValid());
        FakeDesktop::asked.clear();
        FakeDesktop::answer = true;
    }
    // An existing file in the temporary folder.
    QString file(const QString& name) {
        const QString path = QDir(tmp.path()).filePath(name);
        QFile f(path);
        // The file stays empty; opening it for writing creates it, and the QFile closes it on
        // return.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QTemporaryDir tmp;
};

} // namespace

TEST_F(ShellOpen, LinksReachTheDesktopAsTheUserTypedThem) {
    // The blank and the umlaut show that a path reaches the desktop as a file URL for the same
    // name, whether it is given as a path or as a URL.
    const QString doc = file(QStringLiteral("Rechnung März 2024.pdf"));
    struct Case {
        QString link;
        QUrl expected;
    } cases[] = {
        {QStringLiteral("www.example.org/termine"), QUrl(QStringLiteral("http://www.example.org/termine"))},
        {QStringLiteral("https://example.org/a?b=c"), QUrl(QStringLiteral("https://example.org/a?b=c"))},
        {QStringLiteral("mailto:anna@example.org"), QUrl(QStringLiteral("mailto:anna@example.org"))},
        {doc, QUrl::fromLocalFile(doc)},
        {QUrl::fromLocalFile(doc).toString(), QUrl::fromLocalFile(doc)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // Cleared for each case, so that one recorded URL means one request for this very link.
        FakeDesktop::asked.clear();
        EXPECT_TRUE(platform::openLink(c.link, &FakeDesktop::open).ok());
        ASSERT_EQ(FakeDesktop::asked.size(), 1u);
        EXPECT_EQ(FakeDesktop::asked[0], c.expected);
    }
}

TEST_F(ShellOpen, AFileOrFolderReachesTheDesktopAsALocalFile) {
    const QString doc = file(QStringLiteral("notizen.txt"));
    // openFile takes a folder as well as a file.
    for (const QString& path : {doc, tmp.path()}) {
        FakeDesktop::asked.clear();
        EXPECT_TRUE(platform::openFile(path, &FakeDesktop::open).ok());
        ASSERT_EQ(FakeDesktop::asked.size(), 1u);
        EXPECT_EQ(FakeDesktop::asked[0].toLocalFile(), path);
    }
}

TEST_F(ShellOpen, WhatCannotBeOpenedGivesTheErrorText) {
    const QString missing = QDir(tmp.path()).filePath(QStringLiteral("gibt es nicht.pdf"));
    const QString doc = file(QStringLiteral("da.txt"));
    struct Case {
        const char* what;
        std::function<Status()> open;
        // Tells whether the failure comes before the desktop is asked or from its answer. Missing
        // targets, empty input and a null opener must not reach it.
        bool desktopAsked;
    } cases[] = {
        {"a missing file", [&] { return platform::openFile(missing, &FakeDesktop::open); }, false},
        {"a link to a missing file", [&] { return platform::openLink(missing, &FakeDesktop::open); }, false},
        {"an empty link", [&] { return platform::openLink(QString(), &FakeDesktop::open); }, false},
        {"an empty path", [&] { return platform::openFile(QString(), &FakeDesktop::open); }, false},
        {"no desktop", [&] { return platform::openFile(doc, nullptr); }, false},
        {"the desktop refuses a file",
         [&] {
             // Set inside the call because the loop below sets the answer to true just before it.
             FakeDesktop::answer = false;
             return platform::openFile(doc, &FakeDesktop::open);
         },
         true},
        {"the desktop refuses a link",
         [&] {
             FakeDesktop::answer = false;
             return platform::openLink(QStringLiteral("https://example.org"), &FakeDesktop::open);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop::asked.clear();
        FakeDesktop::answer = true;
        const Status st = c.open();
        ASSERT_FALSE(st.ok());
        // Each of these failures gives the same text, whatever its cause.
        EXPECT_EQ(st.error(), QStringLiteral("Fehler e5953"));
        EXPECT_EQ(FakeDesktop::asked.empty(), !c.desktopAsked);
    }
}

namespace {

TEST_F(ShellOpen, AFolderThatIsNotThereIsRefusedAndOneThatIsOpensWithoutItsSlash) {
    const QString missing = tmp.path() + QStringLiteral("/fehlt/");
    const Status st = platform::openFolder(missing, &FakeDesktop::open);
    ASSERT_FALSE(st.ok());
    // The message names the folder as it was passed in, with its trailing slash.
    EXPECT_EQ(st.error(),
              QStringLiteral("Der Ordner [") + missing + QStringLiteral("] wurde nicht gefunden."));
    EXPECT_TRUE(FakeDesktop::asked.empty());

    // A desktop that fails to show a folder that is there is not reported.
    FakeDesktop::answer = false;
    // Unlike openFile, which turns a refusal into an error, openFolder returns ok here. The
    // request must still have been made, with the slash removed from the path.
    EXPECT_TRUE(platform::openFolder(tmp.path() + u'/', &FakeDesktop::open).ok());
    ASSERT_EQ(FakeDesktop::asked.size(), 1u);
    EXPECT_EQ(FakeDesktop::asked[0], QUrl::fromLocalFile(tmp.path()));
}

} // namespace
