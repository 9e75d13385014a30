#pragma once
// Taking over the data of Zeitfalter 5 from the window: the source folder, the three questions with their
// results, and the notes question. Each step is read first and applied only after a Yes.
#include "core/kalender.h"
#include "storage/datadir.h"
#include "storage/migration.h"

#include <functional>

namespace zf {

struct MigrationHooks {
    std::function<bool(const QString&)> ask; // Yes/No
    std::function<void(const QString&)> message;
    // The folder the user picks after the prompt; empty: cancelled.
    std::function<QString(const QString& prompt, const QString& title)> chooseFolder;
    // Appends a step's entries and saves them; returns how many were added. Required.
    std::function<Result<int>(const MigrationPlan&)> apply;
    // After entries or notes came in: the day list and the task lists follow.
    std::function<void()> refresh;
    // Progress over the four steps (0 to 4) for the dialog that shows it.
    std::function<void(int done, int of)> progress;
};

struct MigrationSummary {
    bool ran = false; // false when the folder choice was cancelled
    int added[3] = {0, 0, 0};
    int notes = 0;
    QStringList errors; // German; a step that failed is reported and the next one still runs
};

// The question of the first start in a new data directory when the old folder holds T3.txt.
QString migrationOfferQuestion();

// Chooses the source folder and runs the four steps.
MigrationSummary runMigration(const Paths& paths, Kalender& kal, const MigrationHooks& hooks);

} // namespace zf
