/*
 * Takes over the data of an older calendar from text files in four steps. Steps 1 to 3 read
 * T3.txt, S.txt and B.txt by line position and collect entries in a MigrationPlan; applyPlan()
 * then appends them to the Kalender and saves, or restores the former list when saving fails. Step
 * 4 plans file copies first, copyMigrationFiles() carries them out, and refreshAfterNotes() brings
 * the calendar up to date. Unreadable records become warnings in the plan, so that one damaged
 * record does not stop the rest. Matching against existing entries happens while planning, not
 * while applying, so a plan should be applied to the calendar state it was built from.
 */
#include "storage/migration.h"

#include "core/datetime.h"
#include "storage/atomicfile.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace zf {

namespace {

// Layout of a T3 record by offset: 0 day number, 1 day colour, 3 to 10 appointments, 11 to 14
// multi-day slots, 15 holiday. Offset 2 is not read.
constexpr int kT3RecordLines = 16;
// Layout of an S record by offset: 0 rule family, 1 number, 2 detail, 3 month, 4 first day, 5 end
// day, 6 text.
constexpr int kSRecordLines = 7;
constexpr int kFirstSlotLine = 11;
constexpr int kLastSlotLine = 14;
// 31.12.1899 and 31.12.9999: anything outside is a damaged day number, not a date.
constexpr int kMinDay = 1;
constexpr int kMaxDay = 2958465;

QString withSlash(const QString& dir) { return dir.endsWith(u'/') ? dir : dir + u'/'; }

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// A whole number, also when written with a zero fraction.
std::optional<qint64> parseWhole(const QString& line) {
    const QString s = line.trimmed();
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    if (ok) return v;
    // "45356.0" fails as an integer but passes here and gives 45356; "45356.5" is refused. Below
    // 9.0e15 a double still holds each whole number exactly, so the cast loses nothing.
    const double d = s.toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<qint64>(d);
    return std::nullopt;
}

std::optional<std::int32_t> parseInt32(const QString& line) {
    const auto v = parseWhole(line);
    // The range is tested before narrowing, so 3000000000 is refused instead of wrapping to a
    // negative number.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<int> parseDay(const QString& line) {
    const auto v = parseWhole(line);
    if (!v || *v < kMinDay || *v > kMaxDay) return std::nullopt;
    return static_cast<int>(*v);
}

// Returns 0 when the character is no category mark; parseAppointmentText() relies on this to leave
// such a character in the text.
int categoryOf(QChar c) {
    switch (c.unicode()) {
    case u'§': return 1;
    case u'$': return 2;
    case u'%': return 3;
    case u'&': return 4;
    default: return 0;
    }
}

// Applied to appointments, holidays and yearly entries, while multi-day spans and series keep
// their double quotes. The replaced text goes into sameness(), so changing who uses this would
// stop a repeated take-over from recognising entries with quotes.
QString quotesReplaced(QString s) { return s.replace(u'"', u'\''); }

// Reads an old file; a missing file gives no lines and an empty path.
struct OldFile {
    QString path;
    QStringList lines;
};
Result<OldFile> readOldFile(const QString& folder, const QString& name) {
    OldFile f;
    f.path = findFileNoCase(folder, name);
    // A missing file is no error: the planning step goes on with no lines and ends with an empty
    // plan.
    if (f.path.isEmpty()) return f;
    const QFileInfo info(f.path);
    // The size is tested before reading, so an oversized file is never loaded into memory.
    if (info.size() > kMaxOldFileSize)
        return Error{
            QStringLiteral("Die Datei „%1“ ist mit %2 Bytes zu groß für eine Datei von Zeitfalter 5 und "
                           "wird nicht gelesen.")
                .arg(QDir::toNativeSeparators(f.path))
                .arg(info.size())};
    auto lines = readLines(f.path);
    if (!lines) return Error{lines.error()};
    f.lines = std::move(*lines);
    return f;
}

QString lineRef(const QString& file, int index) {
    return QStringLiteral("%1, Zeile %2").arg(file).arg(index + 1);
}

// What makes two entries the same for a second run of the take-over: kind, days, minute, texts, rule.
QString sameness(const TTermin& t) {
    // Changing this key changes which entries a repeated take-over recognises. An untimed entry
    // gets minute -1, which keeps it apart from one at midnight with minute 0; 9:30 gives 570. The
    // text is filled in last, so that a "%1" inside it is not taken for a place marker.
    const TimeOfDay tod = decodeTime(t.DatumZeit);
    QString key = QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(t.Typ)
                      .arg(wholeDay(t.DatumZeit))
                      .arg(isTimed(t.DatumZeit) ? tod.hour * 60 + tod.minute : -1)
                      .arg(t.k)
                      .arg(t.Text);
    // The end day counts just for the kinds that the planning steps give one; for the others it is
    // left out of the comparison.
    if (t.Typ == kMehrtaegig || t.Typ == kTagesfarbe || t.Typ == kSerie)
        key += QStringLiteral("|%1").arg(wholeDay(t.DatumZeitEnde));
    if (t.Typ == kTagesfarbe) key += QStringLiteral("|c%1").arg(t.TFcolor);
    if (t.Typ == kSerie)
        key += QStringLiteral("|s%1,%2,%3").arg(t.STconfi).arg(t.STconfiNumber).arg(t.checkable ? 1 : 0);
    return key;
}

// Collects new entries; one already in the calendar (not deleted) is counted instead of added.
class PlanBuilder {
public:
    // Counts the existing entries per key instead of merely noting the key, because add() uses up
    // one of them for each match. The count is a snapshot: entries appended to the calendar later
    // are not seen by this builder.
    PlanBuilder(MigrationPlan& plan, Kalender& kal) : plan_(plan), kal_(kal) {
        for (const auto& t : kal.termine())
            if (!t->isDeleted()) ++existing_[sameness(*t)];
    }
    void add(TTermin t) {
        // With one matching entry in the calendar and two in the old file, the first is counted as
        // present and the second is planned. Duplicates within the old file are therefore kept, as
        // planned entries are not added to the counts.
        auto it = existing_.find(sameness(t));
        if (it != existing_.end() && it.value() > 0) {
            --it.value();
            ++plan_.alreadyPresent;
            return;
        }
        plan_.termine.push_back(std::move(t));
    }
    // The entry is not yet part of the plan; the caller fills in its fields and hands it to add(),
    // which needs them complete to build the key.
    TTermin make(std::uint8_t typ) {
        TTermin t = kal_.newTermin();
        t.Typ = typ;
        return t;
    }
    // To be called once, after the last add(), because the warning states the final count.
    void finish() {
        if (plan_.alreadyPresent > 0)
            plan_.warnings.append(
                QStringLiteral("%1 Einträge sind bereits im Kalender vorhanden und werden nicht "
                               "noch einmal übernommen.")
                    .arg(plan_.alreadyPresent));
    }

private:
    // Both are references, so the plan and the calendar must outlive the builder.
    MigrationPlan& plan_;
    Kalender& kal_;
    QHash<QString, int> existing_;
};

// Groups (day, text) pairs into runs of consecutive days with the same text.
struct DayText {
    int day;
    QString text;
};
struct Run {
    // Both days belong to the run; a single day has first equal to last.
    int first, last;
    QString text;
};
// Sorts by day and extends a run while the text stays exactly the same and each day follows the
// one before. Days 10, 11, 12 and 14 with one text give the runs 10 to 12 and 14 to 14, since 14
// is not 10 + 3. A day listed twice with the same text ends the run too, so no pair is lost. The
// sort ignores case, but the grouping does not.
std::vector<Run> consecutiveRuns(std::vector<DayText> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const DayText& a, const DayText& b) {
        if (a.day != b.day) return a.day < b.day;
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    std::vector<Run> runs;
    std::size_t i = 0;
    while (i < pairs.size()) {
        std::size_t j = i + 1;
        while (j < pairs.size() && pairs[j].text == pairs[i].text &&
               qint64(pairs[j].day) == qint64(pairs[i].day) + qint64(j - i))
            ++j;
        runs.push_back({pairs[i].day, pairs[j - 1].day, pairs[i].text});
        i = j;
    }
    return runs;
}

} // namespace

// ---- Source folder ----

QString findFileNoCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    QString exact = dir.filePath(name);
    // The exact spelling comes first, so it wins when a case-sensitive file system holds several
    // spellings. Otherwise the first match in name order is taken.
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList all = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& n : all)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(n);
    return {};
}

MigrationSource convert5to6SourceFolder(const QString& programDir, const QString& dataDir,
                                        const QString& previousDir) {
    MigrationSource src;
    // The presence of datapath.dat decides which single folder is looked at: dataDir when it
    // exists, previousDir when not. There is no fallback from one to the other; without a T3.txt
    // in the chosen one the user is asked.
    const bool viaDataPath = QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("datapath.dat")));
    const QString candidate = viaDataPath ? dataDir : previousDir;
    if (!candidate.isEmpty() && !findFileNoCase(candidate, QStringLiteral("T3.txt")).isEmpty()) {
        src.folder = withSlash(candidate);
        return src;
    }
    src.needsChoice = true;
    src.prompt =
        QStringLiteral("Bitte wählen Sie das Verzeichnis, in dem die alten Datendateien sind (T3.txt, S.txt "
                       "und B.txt)");
    src.dialogTitle = QStringLiteral("Ordner auswählen");
    return src;
}

// ---- Text rule ----

AppointmentText parseAppointmentText(const QString& line, int day) {
    // Splits a line into category, time and text. For "$9:30 Arzt" the mark gives k = 2, a zero is
    // inserted to make "$09:30 Arzt", the five characters after the mark are read as 9 and 30, and
    // "Arzt" remains as the text. A line without a time stays an all-day entry on the given day.
    AppointmentText r;
    r.date = day;
    const int c = !line.isEmpty() && categoryOf(line[0]) > 0 ? 1 : 0;
    if (c == 1) r.k = categoryOf(line[0]);
    // Set from the untouched line before the time is looked for, so that each early return below
    // keeps the full text after the mark, without the inserted zero.
    r.text = line.mid(c);
    // The shortest readable time, such as "9:30", has four characters, so a shorter line can hold
    // none.
    if (line.size() <= 3) return r;
    QString m = line;
    bool inserted = false;
    // A colon in second place means a one-digit hour. The zero brings it to the two-digit form, so
    // the checks below need to know just one layout.
    if (m.size() > c + 1 && m[c + 1] == u':') {
        m.insert(c, u'0');
        inserted = true;
    }
    if (m.size() <= c + 2 || m[c + 2] != u':') return r;
    const QString field = m.mid(c, 5);
    // Compares with 0 to 9 directly, because QChar::isDigit() would also accept digits of other
    // scripts.
    auto digit = [&](int i) { return i < field.size() && field[i] >= u'0' && field[i] <= u'9'; };
    if (field.size() != 5 || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
        r.timeUnreadable = true;
        return r;
    }
    const int hour = field.left(2).toInt();
    const int minute = field.mid(3, 2).toInt();
    // "25:00 Arzt" has the right shape but no valid time; it stays an all-day entry with its text
    // unchanged, and the caller issues the warning.
    if (hour > 23 || minute > 59) {
        r.timeUnreadable = true;
        return r;
    }
    r.date = toDouble(toDate(day), hour, minute);
    r.timed = true;
    // Taken from m, not from line, because the offset c + 5 counts the inserted zero.
    r.text = m.mid(c + 5);
    // "9:30 Arzt" reads as "Arzt": the blank after a one-digit hour goes with the time, nothing else does.
    if (inserted && r.text.startsWith(u' ')) r.text.remove(0, 1);
    return r;
}

// ---- Plans ----

QString MigrationPlan::question() const {
    const QString n = QString::number(count());
    switch (step) {
    case MigrationStep::T3:
        return QStringLiteral("Schritt 1 von 3: \r\n") + n +
               QStringLiteral(" normale Termine gefunden zur Übernahme. ") + QStringLiteral("\r\n") +
               QStringLiteral("Wollen Sie diese Termine wirklich übernehmen?");
    case MigrationStep::S:
        return QStringLiteral("Schritt 2 von 3: \r\n") + n +
               QStringLiteral(" Serientermine gefunden zur Übernahme.") + QStringLiteral("\r\n") +
               QStringLiteral("Wollen Sie diese Termine wirklich übernehmen?");
    case MigrationStep::B:
        return QStringLiteral("Schritt 3 von 3: \r\n") + n +
               QStringLiteral(" jährliche Termine gefunden zur Übernahme.") + QStringLiteral("\r\n") +
               QStringLiteral("Wollen Sie diese Termine wirklich übernehmen?");
    }
    return {};
}

QString MigrationPlan::doneMessage(int added) const {
    const QString n = QString::number(added);
    switch (step) {
    case MigrationStep::T3: return n + QStringLiteral(" Termine erfolgreich übernommen.");
    case MigrationStep::S: return n + QStringLiteral(" Serientermine erfolgreich übernommen.");
    case MigrationStep::B:
        return n + QStringLiteral(" jährliche Termine erfolgreich übernommen. ") + QStringLiteral("\r\n");
    }
    return {};
}

// Reads the records once for their days, then walks over them once per kind of entry: spans,
// colours, appointments, holidays. Spans and colours need all records together, as they join
// neighbouring days. An Error is returned just when the file cannot be read or is too large.
Result<MigrationPlan> planStep1T3(const QString& folder, Kalender& kal) {
    MigrationPlan plan;
    plan.step = MigrationStep::T3;
    auto file = readOldFile(folder, QStringLiteral("T3.txt"));
    if (!file) return Error{file.error()};
    plan.sourceFile = file->path;
    QStringList& lines = file->lines;
    const QString name = fileNameOf(file->path);

    const int rest = static_cast<int>(lines.size() % kT3RecordLines);
    if (rest > 0) {
        // Lines keep their meaning by position, so a short last record loses nothing by reading the
        // missing lines as empty.
        plan.warnings.append(
            QStringLiteral("%1: Der letzte Datensatz ist unvollständig (%2 von %3 Zeilen); die "
                           "fehlenden Zeilen werden als leer gelesen.")
                .arg(name)
                .arg(rest)
                .arg(kT3RecordLines));
        // With 35 lines, rest is 3 and 13 empty lines are added, which makes 48 lines or three
        // full records. The loops below can then address each offset of a record without a bounds
        // check.
        for (int i = rest; i < kT3RecordLines; ++i) lines.append(QString());
    }

    struct Record {
        int first; // index of line 0
        int day;
    };
    std::vector<Record> records;
    QHash<int, int> seen;
    for (int r = 0; r + kT3RecordLines <= lines.size(); r += kT3RecordLines) {
        // Without a day nothing in the record can be placed, so all of its 16 lines are skipped
        // and reading goes on at the next record.
        const auto day = parseDay(lines[r]);
        if (!day) {
            plan.warnings.append(
                QStringLiteral("%1: „%2“ ist keine gültige Tagesnummer; der Datensatz wird übersprungen.")
                    .arg(lineRef(name, r), lines[r]));
            continue;
        }
        // The old count is 1 exactly at the second record of a day, so a day found five times
        // still gives one warning.
        if (seen[*day]++ == 1)
            plan.warnings.append(
                QStringLiteral("%1: Der Tag %2 kommt mehrfach vor; alle seine Datensätze werden übernommen.")
                    .arg(lineRef(name, r), dateKey(*day)));
        records.push_back({r, *day});
    }

    PlanBuilder out(plan, kal);
    // Multi-day spans, slot by slot.
    for (int slot = kFirstSlotLine; slot <= kLastSlotLine; ++slot) {
        // Collected afresh for each slot, so equal texts on neighbouring days join just when they
        // stand in the same slot line.
        std::vector<DayText> pairs;
        for (const Record& rec : records) {
            const QString& s = lines[rec.first + slot];
            if (!s.isEmpty()) pairs.push_back({rec.day, s});
        }
        for (const Run& run : consecutiveRuns(std::move(pairs))) {
            TTermin t = out.make(kMehrtaegig);
            t.DatumZeit = run.first;
            t.DatumZeitEnde = run.last;
            t.Text = run.text;
            out.add(std::move(t));
        }
    }
    // Day colours.
    {
        std::vector<DayText> pairs;
        for (const Record& rec : records) {
            const QString s = lines[rec.first + 1].trimmed();
            if (s.isEmpty()) continue;
            if (!parseInt32(s)) {
                plan.warnings.append(
                    QStringLiteral("%1: „%2“ ist keine Farbnummer; die Tagesfarbe wird nicht übernommen.")
                        .arg(lineRef(name, rec.first + 1), s));
                continue;
            }
            // The number is written out again from its parsed value, so that "255" and "255.0"
            // count as the same colour when the runs are formed.
            pairs.push_back({rec.day, QString::number(*parseInt32(s))});
        }
        for (const Run& run : consecutiveRuns(std::move(pairs))) {
            TTermin t = out.make(kTagesfarbe);
            t.DatumZeit = run.first;
            t.DatumZeitEnde = run.last;
            // This fixed text is part of the sameness() key; with another one, day colours taken
            // over earlier would no longer be recognised.
            t.Text = QStringLiteral("...");
            t.TFcolor = *parseInt32(run.text);
            out.add(std::move(t));
        }
    }
    // Appointments.
    for (const Record& rec : records) {
        for (int l = 3; l <= 10; ++l) {
            const QString& s = lines[rec.first + l];
            if (s.isEmpty()) continue;
            const AppointmentText a = parseAppointmentText(s, rec.day);
            // An unreadable time brings a warning but does not drop the entry, which is added
            // below as an all-day one.
            if (a.timeUnreadable)
                plan.warnings.append(
                    QStringLiteral("%1: Die Uhrzeit in „%2“ ist nicht lesbar; der Termin wird ganztägig "
                                   "mit unverändertem Text übernommen.")
                        .arg(lineRef(name, rec.first + l), s));
            TTermin t = out.make(kNormal);
            t.DatumZeit = a.date;
            t.Text = quotesReplaced(a.text);
            t.k = a.k;
            out.add(std::move(t));
        }
    }
    // Holidays.
    for (const Record& rec : records) {
        // A holiday line is taken as it stands: a category mark or a time at its start stays part
        // of the text.
        const QString& s = lines[rec.first + 15];
        if (s.isEmpty()) continue;
        TTermin t = out.make(kFeiertag);
        t.DatumZeit = rec.day;
        t.Text = quotesReplaced(s);
        out.add(std::move(t));
    }
    out.finish();
    return plan;
}

// Checks the six numbers of each record, turns the rule into a code and takes date and category
// from the text. A record with an unreadable number is skipped, while one with an unknown rule is
// kept.
Result<MigrationPlan> planStep2S(const QString& folder, Kalender& kal) {
    MigrationPlan plan;
    plan.step = MigrationStep::S;
    auto file = readOldFile(folder, QStringLiteral("S.txt"));
    if (!file) return Error{file.error()};
    plan.sourceFile = file->path;
    const QStringList& lines = file->lines;
    const QString name = fileNameOf(file->path);
    PlanBuilder out(plan, kal);

    int r = 0;
    for (; r + kSRecordLines <= lines.size(); r += kSRecordLines) {
        const QString& text = lines[r + 6];
        std::optional<std::int32_t> v[6];
        // Offset of the first unreadable line, or -1. The loop stops there, so v may be read just
        // while bad is still -1.
        int bad = -1;
        for (int i = 0; i < 6 && bad < 0; ++i) {
            v[i] = parseInt32(lines[r + i]);
            if (!v[i]) bad = i;
        }
        // The first day must also lie in the valid day range, not merely fit 32 bits; the
        // unchecked dereference of parseDay() below depends on this test.
        if (bad < 0 && !parseDay(lines[r + 4])) bad = 4;
        if (bad >= 0) {
            plan.warnings.append(
                QStringLiteral("%1: „%2“ ist nicht lesbar; die Serie „%3“ wird übersprungen.")
                    .arg(lineRef(name, r + bad), lines[r + bad], text));
            continue;
        }
        const std::int32_t family = *v[0], n = *v[1], detail = *v[2], month = *v[3];
        std::int32_t code = 0, number = n;
        bool rule = true;
        // Family 0 uses the detail itself as the code. Families 1 and 2 pack three values into it:
        // family 2, detail 3, month 12 gives 2312. Family 3 puts its number into the code, so 5
        // gives 3005 with number 0. The limits keep the families apart: detail 10 in family 1
        // would give 2000, a code of family 2.
        switch (family) {
        case 0:
            rule = detail >= 0 && detail <= 2;
            code = detail;
            break;
        case 1:
        case 2:
            rule = detail >= 0 && detail <= 7 && month >= 0 && month <= 12;
            code = family * 1000 + detail * 100 + month;
            break;
        case 3:
            rule = n >= 0 && n <= 8;
            code = 3000 + n;
            number = 0;
            break;
        default: rule = false; break;
        }
        if (!rule) {
            // A rule that would otherwise turn into another family's: kept without occurrences, so that the
            // text survives and the rule can be set in the editor.
            plan.warnings.append(
                QStringLiteral("%1: Die Regel der Serie „%2“ ist unbekannt; die Serie wird ohne Termine "
                               "übernommen und kann im Editor neu eingestellt werden.")
                    .arg(lineRef(name, r), text));
            // The switch sets code and number even when the rule is refused, so both are reset
            // here.
            code = 0;
            number = 0;
        }
        const int first = *parseDay(lines[r + 4]);
        const AppointmentText a = parseAppointmentText(text, first);
        if (a.timeUnreadable)
            plan.warnings.append(
                QStringLiteral("%1: Die Uhrzeit in „%2“ ist nicht lesbar; die Serie wird ganztägig mit "
                               "unverändertem Text übernommen.")
                    .arg(lineRef(name, r + 6), text));
        TTermin t = out.make(kSerie);
        t.STconfi = code;
        t.STconfiNumber = number;
        t.DatumZeit = a.date;
        t.DatumZeitEnde = *v[5];
        // The end number is not tested against the day range. It is stored as read, and a value
        // below 70000 also sets checkable: 45000 does, 70000 does not.
        t.checkable = *v[5] < 70000;
        t.Text = a.text;
        t.k = a.k;
        out.add(std::move(t));
    }
    // Unlike in T3.txt a short last record cannot be filled up, because its text is the last of
    // the seven lines and is missing in any case.
    if (r < lines.size())
        plan.warnings.append(
            QStringLiteral("%1: Der letzte Datensatz ist unvollständig (%2 von %3 Zeilen) und wird "
                           "nicht übernommen.")
                .arg(name)
                .arg(lines.size() - r)
                .arg(kSRecordLines));
    out.finish();
    return plan;
}

Result<MigrationPlan> planStep3B(const QString& folder, Kalender& kal) {
    MigrationPlan plan;
    plan.step = MigrationStep::B;
    auto file = readOldFile(folder, QStringLiteral("B.txt"));
    if (!file) return Error{file.error()};
    plan.sourceFile = file->path;
    const QString name = fileNameOf(file->path);
    PlanBuilder out(plan, kal);
    for (int j = 0; j < file->lines.size(); ++j) {
        const QString& s = file->lines[j];
        if (s.isEmpty()) continue;
        // Each month takes 31 lines, whatever its length. Line index 59 gives month 2, day 29,
        // which is valid because 2000 is a leap year; index 60 would be 30 February and is skipped
        // with a warning. From index 372 on the month would be 13, which is refused the same way.
        const QDate date(2000, j / 31 + 1, j % 31 + 1);
        if (!date.isValid()) {
            plan.warnings.append(QStringLiteral("%1: Den %2.%3. gibt es nicht; „%4“ wird übersprungen.")
                                     .arg(lineRef(name, j))
                                     .arg(j % 31 + 1)
                                     .arg(j / 31 + 1)
                                     .arg(s));
            continue;
        }
        TTermin t = out.make(kJaehrlich);
        t.DatumZeit = toDouble(date);
        t.Text = quotesReplaced(s);
        out.add(std::move(t));
    }
    out.finish();
    return plan;
}

Result<int> applyPlan(const MigrationPlan& plan, Kalender& kal, TerminStore& store) {
    if (plan.termine.empty()) return 0;
    // Tested before the calendar is touched, so a blocked store leaves it as it was. An empty plan
    // has already returned 0 by then, even with a blocked store.
    if (store.isBlocked()) return Error{store.blockReason()};
    return applyPlan(plan, kal, [&] { return store.TermineSpeichern(kal); });
}

Result<int> applyPlan(const MigrationPlan& plan, Kalender& kal, const std::function<Status()>& save) {
    if (plan.termine.empty()) return 0;
    // The number of entries before the take-over marks where the appended ones start, which is
    // what a failed save needs to remove them again.
    const int before = kal.count();
    for (const TTermin& t : plan.termine) kal.append(t);
    const Status saved = save();
    if (!saved.ok()) {
        // What is in memory keeps matching the file.
        TerminListe keep;
        keep.reserve(static_cast<std::size_t>(before));
        // The entries have to be copied before replaceAll(), since they are read from the list it
        // replaces. The calendar then holds new objects, so pointers to its former entries must
        // not be used after a failure.
        for (int i = 0; i < before; ++i) keep.push_back(std::make_unique<TTermin>(kal.at(i)));
        kal.replaceAll(std::move(keep));
        kal.refill();
        return Error{saved.error()};
    }
    kal.refill();
    return plan.count();
}

// ---- Step 4 ----

QString NotesPlan::notesQuestion() {
    return QStringLiteral("Sollen auch die Tagesnotizen übernommen werden?");
}

QString NotesPlan::doneMessage(int notesCopied) {
    return QString::number(notesCopied) + QStringLiteral(" Tagesnotizen erfolgreich übernommen. ") +
           QStringLiteral("\r\n") + QStringLiteral("Damit ist die Datenübernahme abgeschlossen.");
}

bool isOldNoteFileName(const QString& fileName) {
    // Fourteen characters are ten for the date and four for the ending, as in "2024-03-05.txt". Of
    // the date just the first four characters are tested, so "2024_03_05.txt" passes as well.
    if (fileName.size() != 14 || !fileName.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return false;
    for (int i = 0; i < 4; ++i)
        if (fileName[i] < u'0' || fileName[i] > u'9') return false;
    return true;
}

namespace {

std::optional<QByteArray> readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray b = f.readAll();
    // Tested after reading, because readAll() reports no failure by its result. Callers can thus
    // tell an unreadable file from an empty one, which matters before a file is replaced.
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return b;
}

// Adds a copy to the plan unless D holds the same bytes already (also when the folder is D itself).
void planCopy(NotesPlan& plan, std::vector<FileCopy>& into, const QString& source, const QString& target) {
    const QFileInfo src(source);
    if (src.size() > kMaxOldFileSize) {
        plan.warnings.append(
            QStringLiteral("„%1“ ist zu groß und wird nicht kopiert.").arg(QDir::toNativeSeparators(source)));
        return;
    }
    const QFileInfo dst(target);
    if (dst.exists()) {
        // Canonical paths resolve links and relative parts, so one file reached by two paths is
        // recognised without reading it.
        if (src.canonicalFilePath() == dst.canonicalFilePath()) {
            ++plan.unchanged;
            return;
        }
        const auto a = readAll(source);
        const auto b = readAll(target);
        // If either file cannot be read, the copy is planned all the same; copyMigrationFiles()
        // reads both again and reports the failure.
        if (a && b && *a == *b) {
            ++plan.unchanged;
            return;
        }
    }
    // The last value records that the target exists already, so this copy would replace a file.
    into.push_back({source, target, dst.exists()});
}

} // namespace

// Writes nothing; it fills the lists that copyMigrationFiles() takes. The two pad files are found
// in any spelling but get the fixed name in the data folder, while notes get their name in lower
// case.
NotesPlan planStep4Notes(const QString& folder, const QString& dataDir) {
    NotesPlan plan;
    plan.dataDir = withSlash(dataDir);
    const QDir d(dataDir);
    for (const QString& name : {QStringLiteral("MeineHilfe.txt"), QStringLiteral("Todo.txt")}) {
        const QString src = findFileNoCase(folder, name);
        if (!src.isEmpty()) planCopy(plan, plan.padFiles, src, d.filePath(name));
    }
    QSet<QString> targets;
    const QDir old(folder);
    for (const QString& name : old.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!isOldNoteFileName(name)) continue;
        // Windows treats "2024-03-05.TXT" and "2024-03-05.txt" as one file; here they would be two notes.
        const QString target = name.toLower();
        if (targets.contains(target)) {
            plan.warnings.append(
                QStringLiteral("„%1“ gibt es in anderer Schreibweise schon; die Datei wird nicht kopiert.")
                    .arg(name));
            continue;
        }
        // Entered before planCopy() decides, so the first spelling claims the name even if its
        // file turns out to be unchanged or too large.
        targets.insert(target);
        planCopy(plan, plan.noteFiles, old.filePath(name), d.filePath(target));
    }
    return plan;
}

namespace {

// A free name in the folder of displaced files; an identical copy there already counts as kept.
std::optional<QString> displacedPath(const QDir& dir, const QString& name, const QByteArray& content,
                                     bool& kept) {
    kept = false;
    const QFileInfo fi(name);
    const QString stem = fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    for (int i = 1; i < 1000; ++i) {
        const QString candidate =
            dir.filePath(i == 1 ? name : QStringLiteral("%1-%2%3").arg(stem).arg(i).arg(suffix));
        if (!QFileInfo::exists(candidate)) return candidate;
        if (const auto existing = readAll(candidate); existing && *existing == content) {
            kept = true;
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

// Handles each file by itself: a failure is added to the errors and the loop goes on. The existing
// target is put aside before the new content is written, so a failure in between leaves it in
// place.
CopyOutcome copyMigrationFiles(const std::vector<FileCopy>& files, const QString& dataDir) {
    CopyOutcome out;
    const QDir displacedDir(QDir(dataDir).filePath(displacedFolderName()));
    for (const FileCopy& c : files) {
        const QString shown = QDir::toNativeSeparators(c.source);
        const auto bytes = readAll(c.source);
        if (!bytes) {
            out.errors.append(QStringLiteral("„%1“ konnte nicht gelesen werden.").arg(shown));
            continue;
        }
        // Source and target being one file counts neither as a copy nor as an error.
        if (QFileInfo(c.source).canonicalFilePath() == QFileInfo(c.target).canonicalFilePath()) continue;
        if (QFileInfo::exists(c.target)) {
            const auto current = readAll(c.target);
            if (!current) {
                out.errors.append(QStringLiteral("„%1“ konnte nicht gelesen werden und wird nicht ersetzt.")
                                      .arg(QDir::toNativeSeparators(c.target)));
                continue;
            }
            // Compared again, although planCopy() did so, because the files may have changed since
            // the plan was made.
            if (*current == *bytes) continue;
            // The file of D is kept before the old one replaces it.
            bool kept = false;
            const auto aside =
                makePrivateFolders(displacedDir.path())
                    ? displacedPath(displacedDir, QFileInfo(c.target).fileName(), *current, kept)
                    : std::nullopt;
            // When an identical copy is already set aside, nothing is written and the replacement
            // may go on.
            Status st = aside ? (kept ? Status::success() : writeFileAtomic(*aside, *current))
                              : Status(Error{QStringLiteral("kein Platz im Ordner der ersetzten Dateien")});
            if (!st.ok()) {
                out.errors.append(
                    QStringLiteral("„%1“ konnte nicht gesichert werden und wird nicht ersetzt: %2")
                        .arg(QDir::toNativeSeparators(c.target), st.error()));
                continue;
            }
        }
        const Status written = writeFileAtomic(c.target, *bytes);
        if (!written.ok()) {
            out.errors.append(written.error());
            continue;
        }
        // Counts files written, both new and replaced; files that were already identical are left
        // out.
        ++out.copied;
    }
    return out;
}

void refreshAfterNotes(Kalender& kal, const QString& dataDir) {
    // To be called after the copying. The scan comes first, so that the refill runs on the
    // rescanned notes.
    kal.notes().scan(dataDir);
    kal.refill();
}

} // namespace zf
