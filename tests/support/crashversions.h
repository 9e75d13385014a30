#pragma once
// The versions a crash writer saves, one number each, so that a test can tell exactly which version a file
// on disk holds. The writer and the test build them with the same functions.
#include "storage/ini.h"
#include "storage/settings.h"
#include "storage/store.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace zf::test {

// As many entries as a store may hold.
inline constexpr int kCrashStoreEntries = 30001;

// Every version holds the same entries (fixed identifiers); the first entry's text and every revision name
// the version.
inline TerminListe crashStoreVersion(int version, int entries = kCrashStoreEntries) {
    TerminListe list;
    list.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        auto t = std::make_unique<TTermin>();
        t->Typ = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 10));
        t->DatumZeit = 45000 + i % 2000 + (i % 7) / 8.0;
        t->Text = i == 0 ? QStringLiteral("Version %1").arg(version)
                         : QStringLiteral("Eintrag %1 mit etwas Text für die Länge").arg(i);
        t->TUID = QStringLiteral("e%1").arg(i, 7, 10, QLatin1Char('0'));
        t->Timestamp = 45290.5;
        t->Rev = version;
        list.push_back(std::move(t));
    }
    return list;
}
inline QByteArray crashStoreBytes(int version, int entries = kCrashStoreEntries) {
    return storeFileBytes(crashStoreVersion(version, entries));
}
// Turns a list of crashStoreVersion into another version of it.
inline void setCrashStoreVersion(TerminListe& list, int version) {
    list.front()->Text = QStringLiteral("Version %1").arg(version);
    for (auto& t : list) t->Rev = version;
}

// The shipped defaults with the main window's panel width as the version.
inline IniDocument crashSettingsVersion(int version) {
    SettingsRecord rec;
    IniDocument doc = settingsDocument(rec);
    doc.setValue(QStringLiteral("Form1"), QStringLiteral("Panel1_Width"), QString::number(version));
    return doc;
}
inline QByteArray crashSettingsBytes(int version) { return crashSettingsVersion(version).toText().toUtf8(); }

// The to-do pad: a few hundred lines, the first naming the version.
inline QString crashTodoText(int version) {
    QString text = QStringLiteral("Version %1").arg(version);
    for (int i = 1; i < 400; ++i) text += QStringLiteral("\nZeile %1: Einkaufen, Anrufe, Rechnungen").arg(i);
    return text;
}
// As the pad writes it: every line ended by CR LF, UTF-8.
inline QByteArray crashTodoBytes(int version) {
    return (crashTodoText(version).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace zf::test
