#pragma once
// Entries built by hand: loose ones for the logic that takes a Day or a single entry, and ones appended to a
// calendar, which gives them an id and the clock's time stamps.
#include "core/kalender.h"
#include "core/termin.h"

#include <QString>

#include <cstdint>

namespace zf::test {

// An entry of kind `typ` from `start` to `end`, in no list.
inline TTermin entry(int typ, double start = 0, double end = 0) {
    TTermin t;
    t.Typ = static_cast<std::uint8_t>(typ);
    t.DatumZeit = start;
    t.DatumZeitEnde = end;
    return t;
}

// An entry in no list with what filters and row heights look at: its category and its check box.
inline TTermin flagged(int typ, int k = 0, bool checkable = false, bool checked = false) {
    TTermin t = entry(typ);
    t.k = k;
    t.checkable = checkable;
    t.checked = checked;
    return t;
}

// Appends a new entry to `kal`; the caller sets further fields on the reference.
inline TTermin& addEntry(Kalender& kal, int typ, double start, const QString& text = QStringLiteral("x"),
                         int k = 0) {
    TTermin t = kal.newTermin();
    t.Typ = static_cast<std::uint8_t>(typ);
    t.DatumZeit = start;
    t.Text = text;
    t.k = k;
    return kal.append(std::move(t));
}

// Appends a task due at `due` on the task list `liste` ("" is no list).
inline TTermin& addTask(Kalender& kal, const QString& text, double due, const QString& liste = {},
                        bool checked = false) {
    TTermin& t = addEntry(kal, kAufgabe, due, text);
    t.Liste = liste;
    t.checked = checked;
    return t;
}

} // namespace zf::test
