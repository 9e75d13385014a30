#pragma once
// The settings window's maintenance commands that delete entries: old entries before a cut-off, and all.
#include "core/kalender.h"

#include <QString>
#include <vector>

namespace zf {

struct OldEntriesPlan {
    double cut = 0;           // now - months x 30 days
    std::vector<int> indexes; // entries to delete, ascending

    int count() const { return static_cast<int>(indexes.size()); }
    // Without candidates the message, otherwise the question.
    QString noneMessage() const;
    QString question() const;
};

// Appointments and holidays dated before the cut, spans and day colours ending before it, limited series
// ending before it, finished tasks dated before it; never yearly dates. With `forSync` entries already marked
// deleted are left out: there is nothing more to tell the server about them.
OldEntriesPlan planDeleteOldEntries(const Kalender& kal, double now, int months, bool forSync);

QString deleteAllQuestion(int count);
// Shown after either deletion; the program then ends.
QString entriesDeletedMessage();

// Deletes the entries at `indexes`. Without synchronisation they leave the list. With it they are marked
// deleted and changed, so that the next exchange removes them on the server too; they would otherwise come
// back from there.
void deleteEntries(Kalender& kal, const std::vector<int>& indexes, bool forSync);
// Every entry, under the same rule.
void deleteAllEntries(Kalender& kal, bool forSync);

} // namespace zf
