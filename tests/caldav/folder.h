/*
 * Plays the user's side of a sync: a session on a temporary data folder, whose entries are added,
 * edited and erased and then synced with a server. Every such change is saved to the store before
 * the helper returns, because a sync first reloads the store if it has changed. The settings that
 * come out of one sync go into the next, so a row of calls behaves like successive syncs of one
 * installation.
 */
#pragma once
// One data folder with its session, set up for a CalDAV calendar, for the sync suite.
#include "caldav/caldavsync.h"
#include "session/session.h"
#include "storage/storeguard.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zf::test {

// QCoreApplication keeps references to argc and argv for its whole life, hence the statics. The
// object is never deleted and serves all tests of the process.
inline void ensureCoreApp() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_caldav";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

struct Folder {
    // Declared before session, so the session is destroyed before its folder is removed.
    QTemporaryDir dir;
    Session session;
    caldav::CalDavSettings settings;
    QString password;
    caldav::SyncResult last;

    Folder(const QString& root, const QString& calendar, const QString& user, const QString& pw)
        : password(pw) {
        SessionOptions o;
        o.binaryDir = dir.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = dir.path() + QStringLiteral("/daten/");
        EXPECT_TRUE(session.open(o).ok());
        EXPECT_TRUE(session.loadEntries().ok());
        settings.url = root;
        settings.user = user;
        settings.calendar = calendar;
        settings.tasks = true;
        settings.syncCollection = true;
    }
    Kalender& kal() { return session.kalender(); }
    // Types 2 and 5 get an end three days after the start, 46403 for the default day. The result
    // is looked up again by text, so the text should be unique among the live entries; otherwise
    // the first match comes back.
    TTermin& add(const QString& text, double day = 46400, int typ = 0) {
        TTermin t = kal().newTermin();
        t.Typ = std::uint8_t(typ);
        t.Text = text;
        t.DatumZeit = day;
        if (typ == 2 || typ == 5) t.DatumZeitEnde = day + 3;
        if (typ == 5) t.TFcolor = 255;
        kal().append(std::move(t));
        save();
        return *byText(text);
    }
    void save() { EXPECT_TRUE(session.guard().TermineSpeichern(kal()).ok()); }
    // Each call builds a new CalDavSync, so nothing but the session, the store and the settings
    // carries over. The returned reference is to last, which the next call overwrites.
    caldav::SyncResult& sync(caldav::DavLimits limits = {}) {
        EXPECT_TRUE(session.guard().reloadIfChanged(kal()).ok());
        caldav::CalDavSync s(session, settings, password, limits);
        last = s.syncOnce();
        // Taken back because the run works on settings of its own and may have changed them.
        settings = s.settings();
        return last;
    }
    TTermin* byText(const QString& text) {
        for (const auto& t : kal().termine())
            if (t->Text == text && !t->isDeleted()) return t.get();
        return nullptr;
    }
    int live() const {
        int n = 0;
        for (const auto& t : session.kalender().termine()) n += t->isDeleted() ? 0 : 1;
        return n;
    }
    // Edits as the editor does: text changed, the entry marked as changed, the store saved.
    void edit(const QString& from, const QString& to) {
        // ASSERT_NE leaves this function only, not the calling test, which goes on after the
        // failure.
        TTermin* t = byText(from);
        ASSERT_NE(t, nullptr) << from.toStdString();
        t->Text = to;
        t->changed(session.clock());
        kal().clearDays();
        save();
    }
    void erase(const QString& text) {
        TTermin* t = byText(text);
        ASSERT_NE(t, nullptr) << text.toStdString();
        // The entry stays in the list with its mark, so byText() and live() pass over it while a
        // sync can still find it.
        t->del = 1;
        t->changed(session.clock());
        kal().clearDays();
        save();
    }
    // A missing file and an empty one both give an empty array.
    QByteArray stateFile() const {
        QFile f(session.dataDir() + QStringLiteral("/caldav.dat"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// An all-day event, since DTSTART is a plain date in the form YYYYMMDD; without DTEND it lasts
// that one day.
inline QByteArray eventIcs(const QByteArray& uid, const QByteArray& summary,
                           const QByteArray& day = "20270107") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20270101T000000Z\r\nDTSTART;VALUE=DATE:" + day + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace zf::test
