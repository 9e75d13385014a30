#pragma once
// Taking over the data of Zeitfalter 5: the line files T3.txt, S.txt, B.txt, the day notes and the to-do pad.
// Each step first reads what it would add (nothing changes), the caller asks the user, then applies.
// The old files are only ever read.
#include "core/kalender.h"
#include "core/result.h"
#include "core/termin.h"
#include "storage/store.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zf {

// ---- Source folder ----

struct MigrationSource {
    QString folder; // ends with "/"; empty when the user has to choose
    bool needsChoice = false;
    QString prompt; // shown before the folder dialog
    QString dialogTitle;
};

// P the program folder, D the data folder, O the previous version's folder. With datapath.dat the old
// files are looked for in D, otherwise in O; a folder without T3.txt makes the user choose.
MigrationSource convert5to6SourceFolder(const QString& programDir, const QString& dataDir,
                                        const QString& previousDir);

// The path of a file of `folder` whose name equals `name` without regard to case (files copied from
// Windows keep any case); empty when there is none.
QString findFileNoCase(const QString& folder, const QString& name);

// ---- Text rules shared by the steps ----

struct AppointmentText {
    double date = 0; // the day, plus the time when one was read
    QString text;
    int k = 0; // category from the prefix, 0 none
    bool timed = false;
    bool timeUnreadable = false; // the time field had the form "hh:nn" but is no time of day
};
// Category prefix "§" 1, "$" 2, "%" 3, "&" 4, then "h:nn" or "hh:nn" at the start as the time of day.
AppointmentText parseAppointmentText(const QString& line, int day);

// ---- Steps 1 to 3: entries ----

enum class MigrationStep { T3 = 1, S = 2, B = 3 };

struct MigrationPlan {
    MigrationStep step = MigrationStep::T3;
    QString sourceFile;           // the file read; empty when it is missing
    std::vector<TTermin> termine; // to be appended, with fresh identifiers and time stamps
    int alreadyPresent = 0;       // entries equal to one the calendar holds already; not in `termine`
    QStringList warnings;         // German: what was skipped or changed, one line each

    int count() const { return static_cast<int>(termine.size()); }
    // Step 1 always asks; steps 2 and 3 do nothing when their file is missing.
    bool shouldAsk() const { return step == MigrationStep::T3 || !sourceFile.isEmpty(); }
    QString question() const;
    // The message after `added` entries were taken over.
    QString doneMessage(int added) const;
};

// Files larger than this are refused rather than read into memory.
inline constexpr qint64 kMaxOldFileSize = 64LL * 1024 * 1024;

// Reads T3.txt of `folder` (step 1): multi-day spans, day colours, appointments, holidays.
// Identifiers and time stamps come from `kal`, whose entries also decide what is already present.
Result<MigrationPlan> planStep1T3(const QString& folder, Kalender& kal);
// Reads S.txt (step 2): series.
Result<MigrationPlan> planStep2S(const QString& folder, Kalender& kal);
// Reads B.txt (step 3): yearly dates in the year 2000.
Result<MigrationPlan> planStep3B(const QString& folder, Kalender& kal);

// Appends the plan's entries and saves the store. When saving fails the entries are taken out again, so
// that the list in memory keeps matching the file. Returns the number added.
Result<int> applyPlan(const MigrationPlan& plan, Kalender& kal, TerminStore& store);
// The same with the caller's way of saving (the window saves through the store's guard).
Result<int> applyPlan(const MigrationPlan& plan, Kalender& kal, const std::function<Status()>& save);

// ---- Step 4: notes and to-do pad ----

struct FileCopy {
    QString source;
    QString target;
    bool targetExists = false; // and differs: its content is kept in the folder of displaced files
};

struct NotesPlan {
    QString dataDir;
    std::vector<FileCopy> padFiles;  // MeineHilfe.txt, Todo.txt
    std::vector<FileCopy> noteFiles; // day notes
    int unchanged = 0;               // files whose copy in D is identical already; not listed
    QStringList warnings;

    static QString notesQuestion();
    static QString doneMessage(int notesCopied);
};

// Sub folder of D that receives a file of D before the old version's file replaces it.
inline QString displacedFolderName() { return QStringLiteral("vor-Datenuebernahme"); }

// A note file of the old version: "*.txt", 14 characters, the first four digits.
bool isOldNoteFileName(const QString& fileName);

NotesPlan planStep4Notes(const QString& folder, const QString& dataDir);

struct CopyOutcome {
    int copied = 0;
    QStringList errors; // German, one per file that could not be copied
};
// Copies the files; the targets in D are written atomically and a differing file they replace is moved to
// the folder of displaced files first.
CopyOutcome copyMigrationFiles(const std::vector<FileCopy>& files, const QString& dataDir);
// After copying: the note-file list and the days are rebuilt.
void refreshAfterNotes(Kalender& kal, const QString& dataDir);

} // namespace zf
