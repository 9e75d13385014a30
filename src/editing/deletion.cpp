/*
 * Words the question for deleting or cancelling an entry and carries out the answer on it. A
 * series met on a given day is the special case throughout; without a day it is handled like a
 * single entry. applyCancel changes the entry itself only when a series ends early and otherwise
 * hands over to applyDeleteAnswer. The caller learns from DeleteOutcome what to refresh.
 */
#include "editing/deletion.h"

#include "core/datetime.h"

namespace zf {

DeleteQuestion deleteQuestion(const TTermin& e, std::optional<double> day) {
    DeleteQuestion q;
    if (e.Typ == kSerie && day) {
        q.buttons = DeleteButtons::JaAbbrechenAlle;
        q.text = QStringLiteral("Wollen Sie den Serientermin \"") + e.Text +
                 QStringLiteral("\" an diesem einen Tag wirklich löschen (Ja)? Oder gleich den gesamten "
                                "Serientermin (Alle)?");
    } else {
        q.text = QStringLiteral("Wollen Sie den Termin \"") + e.Text + QStringLiteral("\" wirklich löschen?");
    }
    return q;
}

DeleteQuestion cancelQuestion(const TTermin& e, std::optional<double> day, bool andLater) {
    // Without a day there is no date to name, so even a series then gets the plain question about
    // the whole entry.
    if (e.Typ != kSerie || !day) return deleteQuestion(e, std::nullopt);
    DeleteQuestion q;
    q.text = QStringLiteral("Wollen Sie den Serientermin \"") + e.Text + QStringLiteral("\" ") +
             (andLater ? QStringLiteral("ab dem ") : QStringLiteral("am ")) + dateKey(*day) +
             QStringLiteral(" wirklich löschen?");
    return q;
}

DeleteOutcome applyCancel(Kalender& kal, TTermin& e, std::optional<double> day, bool andLater) {
    if (e.Typ != kSerie || !day || !andLater) return applyDeleteAnswer(kal, e, day, DeleteChoice::Ja);
    e.checkable = true;
    // A series cancelled from day 100 on ends with day 99. checkable has to be set as well,
    // because for a series it says whether there is an end date.
    e.DatumZeitEnde = wholeDay(*day) - 1;
    e.changed(kal.clock());
    kal.clearDays();
    DeleteOutcome out;
    out.confirmed = out.taskListsRefresh = true;
    return out;
}

DeleteOutcome applyDeleteAnswer(Kalender& kal, TTermin& e, std::optional<double> day, DeleteChoice answer) {
    DeleteOutcome out;
    if (e.Typ == kSerie && day) {
        if (answer == DeleteChoice::Ja) {
            // The series itself stays; the day joins the exceptions already there as one more
            // token, a minus sign and the date.
            e.STException += u'-' + dotDateText(*day);
            e.changed(kal.clock());
            kal.clearDays();
            out.confirmed = out.taskListsRefresh = true;
        } else if (answer == DeleteChoice::Alle) {
            e.changed(kal.clock());
            e.del = 1;
            kal.clearDays();
            out.confirmed = true;
        }
        return out;
    }
    // Nein and Abbrechen return an outcome with nothing set. Alle counts as Ja here, where there
    // is no single day to choose.
    if (answer != DeleteChoice::Ja && answer != DeleteChoice::Alle) return out;
    e.changed(kal.clock());
    out.emptyTaskLists = e.Typ == kAufgabe;
    e.del = 1;
    // Stacking values of spans and day colours are computed again without this one.
    if (e.Typ == kMehrtaegig || e.Typ == kTagesfarbe) kal.resetWorkingValues();
    kal.clearDays();
    out.confirmed = out.taskListsRefresh = true;
    return out;
}

QString feedEntryReadOnlyText(const TTermin& e) {
    return QStringLiteral(
               " Dieser Termin stammt aus dem Abonnement „%1“ und kann nicht einzeln geändert oder "
               "gelöscht werden.")
        .arg(e.feed);
}

QString readOnlyEntryText(const TTermin& e) {
    if (e.isFromFeed()) return feedEntryReadOnlyText(e);
    return QStringLiteral(
        " Dieser Termin gehört zu einer Wiederholung im CalDAV-Kalender, die hier nur als einzelne Termine "
        "gezeigt werden kann; er lässt sich nur auf dem Server ändern oder löschen.");
}

} // namespace zf
