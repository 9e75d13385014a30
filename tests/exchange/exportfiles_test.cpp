#include "exchange/csv.h"
#include "exchange/icalendar.h"
#include "exchange/zef6.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "testfiles.h"

using namespace zf;

namespace {

TTermin dentist() {
    TTermin t;
    t.Typ = kNormal;
    t.TUID = QStringLiteral("a7Kx02Qm");
    t.Timestamp = 45290.5;
    t.DatumZeit = 45300.375;
    t.Text = QStringLiteral("Zahnarzt");
    return t;
}

} // namespace

// An export goes where the user chose and is theirs to share: unlike the data folder's files it is written
// with the usual permissions, and a file it replaces keeps its own.
TEST(ExportFiles, KeepTheUsualPermissions) {
    const test::CommonUmask umask022;
    QTemporaryDir dir;
    const std::vector<TTermin> entries{dentist()};
    struct Writer {
        const char* name;
        std::function<Status(const QString&)> write;
    } writers[] = {
        {"termine.zef6", [&](const QString& p) { return writeZef6(entries, p); }},
        {"termine.csv", [&](const QString& p) { return writeCsv(entries, p, CsvOptions{}, {}); }},
        {"termine.ics",
         [&](const QString& p) { return writeIcs(entries, p, IcsOptions::around(QDate(2024, 1, 1))); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = dir.filePath(QString::fromLatin1(w.name));
        ASSERT_TRUE(w.write(path).ok());
        EXPECT_EQ(test::modeOf(path), "0644");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_TRUE(w.write(path).ok());
        EXPECT_EQ(test::modeOf(path), "0640");
    }
}
