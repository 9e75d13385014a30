#pragma once
// Entries as a store file holds them, for tests that put a termine.dat somewhere.
#include "core/datetime.h"
#include "core/termin.h"
#include "storage/store.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace zf::test {

// A stored entry of kind `typ` on `from` (to `to` for spans), with a fixed identifier and time stamp.
inline TTermin storedEntry(int typ, const QString& text, QDate from, QDate to = {},
                           const QString& tuid = QStringLiteral("a7Kx02Qm")) {
    TTermin t;
    t.Typ = static_cast<std::uint8_t>(typ);
    t.DatumZeit = toDouble(from);
    if (to.isValid()) t.DatumZeitEnde = toDouble(to);
    t.Text = text;
    t.TUID = tuid;
    t.Timestamp = 45290.5;
    return t;
}

// The bytes of a termine.dat holding these entries.
inline QByteArray storeBytes(std::vector<TTermin> entries) {
    TerminListe list;
    for (auto& t : entries) list.push_back(std::make_unique<TTermin>(std::move(t)));
    return storeFileBytes(list);
}

} // namespace zf::test
