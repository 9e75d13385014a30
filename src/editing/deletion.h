#pragma once
// Deleting an entry: the question and what each answer does to the entry. The day list, the entry editor and
// the list pages all ask and answer the same way.
#include "core/kalender.h"

#include <QString>
#include <optional>

namespace zf {

enum class DeleteButtons { JaNein, JaAbbrechenAlle };
enum class DeleteChoice { Ja, Nein, Abbrechen, Alle };

struct DeleteQuestion {
    DeleteButtons buttons = DeleteButtons::JaNein;
    QString text;
};

// A series deleted on a given day asks whether that day only (Ja) or the whole series (Alle); anything else
// asks Ja/Nein.
// Why an entry of a feed is neither edited nor deleted here.
QString feedEntryReadOnlyText(const TTermin& e);
// Why an entry the calendar holds read-only (Kalender::isReadOnly) cannot be changed here.
QString readOnlyEntryText(const TTermin& e);

DeleteQuestion deleteQuestion(const TTermin& e, std::optional<double> day);

// A meeting called off by an invitation file: the deletion question, Ja/Nein; a cancelled day of a series
// names that day and asks for it alone, or (andLater) for it and every later one.
DeleteQuestion cancelQuestion(const TTermin& e, std::optional<double> day, bool andLater = false);

struct DeleteOutcome {
    bool confirmed = false; // the entry changed
    bool taskListsRefresh = false;
    bool emptyTaskLists = false; // a task went: the lists are emptied before they are refreshed
};

// Applies the answer. A deleted entry stays in the list with `del` set; the day index is cleared.
DeleteOutcome applyDeleteAnswer(Kalender& kal, TTermin& e, std::optional<double> day, DeleteChoice answer);

// The answer Ja to cancelQuestion: as a deletion, and a series cancelled from a later day on ends the day
// before.
DeleteOutcome applyCancel(Kalender& kal, TTermin& e, std::optional<double> day, bool andLater);

} // namespace zf
