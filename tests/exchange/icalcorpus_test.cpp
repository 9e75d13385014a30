// iCalendar files written by hand from RFC 5545's rules and in the form other programs write, each with a
// table of the days, hours and texts the rules give, worked out by hand: the file's name with ".expected",
// a line "# Zeitraum FROM TO", then "yyyy-mm-dd hh:mm text" (or "-" for no hour) per entry and day, in the
// calendar's order of a day. Lines starting with "#" are comments.
#include "exchange/icalendar.h"

#include <QDir>
#include <gtest/gtest.h>

#include "icsdays.h"
#include "testfiles.h"

using namespace zf;

namespace {

const FixedClock kClock(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));

struct Expected {
    QDate from, to;
    QStringList lines;
};

Expected expectedOf(const QString& path) {
    Expected e;
    for (const QString& line : QString::fromUtf8(test::readFile(path)).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("# Zeitraum "))) {
            const QStringList range = line.mid(11).split(u' ');
            if (range.size() == 2) {
                e.from = QDate::fromString(range[0], Qt::ISODate);
                e.to = QDate::fromString(range[1], Qt::ISODate);
            }
        } else if (!line.startsWith(u'#')) {
            e.lines << line;
        }
    }
    return e;
}

} // namespace

TEST(IcsCorpus, EachFileGivesTheDaysHoursAndTextsOfItsRules) {
    const QDir dir(QStringLiteral(ZF_TEST_DATA_DIR "/ics/times"));
    const QStringList files = dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 8);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const Expected expected = expectedOf(
            dir.filePath(QString(file).replace(QStringLiteral(".ics"), QStringLiteral(".expected"))));
        ASSERT_TRUE(expected.from.isValid() && expected.to.isValid());
        ASSERT_FALSE(expected.lines.isEmpty());
        QStringList notes;
        auto entries = readIcs(dir.filePath(file), IcsOptions::around(kClock.today()), kClock, &notes);
        ASSERT_TRUE(entries.ok()) << entries.error().toStdString();
        const QStringList got = test::icsDayLines(*entries, expected.from, expected.to);
        EXPECT_EQ(got.join(u'\n').toStdString(), expected.lines.join(u'\n').toStdString())
            << notes.join(u'\n').toStdString();
    }
}
