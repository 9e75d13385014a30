/*
 * Runs the commands of the command line tool. run() parses the arguments, answers help, replaces
 * the process with a neighbouring program for painting and exchange commands, and calls one
 * function for each command that stays here. It opens the session before that call, except for
 * search, which checks its options first and opens the session itself. The commands load what they
 * need into the session's calendar, build their whole output in memory and write it at the end, so
 * an error found earlier leaves standard output empty. Entries are added and deleted only inside
 * the guard's update(), which reads and writes under the store's lock.
 */
#include "cli/cli.h"

#include "cli/common.h"

#include "core/ages.h"
#include "core/calendarnames.h"
#include "core/kalender.h"
#include "core/moon.h"
#include "core/series.h"
#include "core/textlines.h"
#include "editing/search.h"
#include "reminders/notice.h"
#include "storage/datadir.h"
#include "storage/json.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "storage/storeguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <unistd.h>

namespace zf::cli {

namespace {

// Written to standard output for help and to standard error when no command was given. It also
// describes the commands that the neighbouring programs carry out, so a change to their options
// has to be entered here as well.
const char kHelp[] = R"(Aufruf: zeitfalter-cli [--data ORDNER] BEFEHL [OPTIONEN]

Befehle:
  days VON [BIS]     zeigt die Tage VON bis BIS (yyyy-mm-dd) mit Feiertagen und Terminen
                     (ohne Feiertagsoption gelten die Feiertage der Einstellungen)
      --json                  Ausgabe als JSON
      --country NAME          Feiertagsdatei NAME.hol im Datenordner
      --region N              Region (Spalte) der Feiertagsdatei, -1 keine (Vorgabe 0)
      --additional 0101...    zusätzliche Tage aus additional.hol
      --special 10000000      besondere Tage (Jahreszeiten, Mondphasen)
  add                legt einen Termin an und gibt seine Kennung aus
      --kind N                Art: 0 Termin, 1 jährlich, 2 mehrtägig, 3 Feiertag, 4 Serie,
                              5 Tagesfarbe, 10 Aufgabe (Vorgabe 0)
      --date yyyy-mm-dd[Thh:mm]   --end yyyy-mm-dd   --text TEXT   --category K
      --list NAME   --due   --checkable   --checked   --rule CODE   --number N
      --exceptions TEXT   --color C   --link L
  delete KENNUNG     markiert den Termin mit dieser Kennung als gelöscht
  list [--all]       zeigt alle Termine (mit --all auch gelöschte)
  agenda             zeigt die Termine von heute und den nächsten Tagen wie die Terminmeldung
                     (ohne deren Überschrift, auch wenn sie heute schon kam; ändert keine Einstellung)
      --days N                heute und N weitere Tage, 0 bis 14
                              (Vorgabe: AnzTageErinnern_Position der Einstellungen)
      --today yyyy-mm-dd      der Tag, der als heute gilt (Vorgabe: heute)
      --json                  Ausgabe als JSON: eine Liste der Tage mit Terminen, je Tag
                              "date" (yyyy-mm-dd), "label" („Heute:“, „Morgen:“ ...) und "entries";
                              je Termin "line" (die Zeile der Meldung ohne Zeilenumbruch), "kind" (Art),
                              "id" (Kennung) und "time" („hh:mm“ oder null ohne Uhrzeit)
  restore QUELLE     zeigt, was ein ZIP-Archiv oder ein Datenordner enthält
      --yes                   übernimmt die Daten (ersetzt die vorhandenen!)
      --with-settings         übernimmt auch Einstellungen und Kategorien
  migrate [ORDNER]   zeigt, was aus Zeitfalter 5 (T3.txt, S.txt, B.txt, Notizen) übernommen würde
      --yes                   übernimmt alles
  autostart [on|off] zeigt oder ändert den Autostart-Eintrag
  render VON [BIS]   malt die Tage als Zeilen der Tagesliste in ein Bild
  render --year JJJJ malt die Jahresübersicht: zwölf Monate nebeneinander (Vorgabebreite 1440)
      --out DATEI             .png oder .jpg (mit --quality N, 1 bis 100)
      --width B               Breite in Pixeln (Vorgabe 500)
      --design NAME           Design (Vorgabe: das der Einstellungen)
      --today yyyy-mm-dd      der als heute markierte Tag (Vorgabe: heute)
      --marked yyyy-mm-dd,... als markiert gemalte Tage
      --dpi N                 Pixel pro Zoll (Vorgabe 96)
      --scale 2               doppelte Auflösung wie auf einem hochauflösenden Bildschirm
      --row-max PX            höchste Zeilenhöhe (Vorgabe 255; 0: jede Zeile so hoch wie nötig),
                              nicht gezeigte Termine als „+N“
      und die Feiertagsoptionen von days
  search TEXT        zeigt die Tage, deren Termine (oder Notizen) TEXT enthalten; Groß- und
                     Kleinschreibung zählt nicht (ä, ö, ü, é ... wie ihre Großbuchstaben, ß bleibt ß),
                     Links werden nicht durchsucht; Ausgang 0 auch ohne Treffer
      --kinds 0,1,2,3,4       durchsuchte Arten (Vorgabe alle; Tagesfarben und fällige Aufgaben immer)
      --notes                 auch die Tagesnotizen
      --case                  Groß-/Kleinschreibung beachten
      --from yyyy-mm-dd       nur Tage ab diesem Datum      --to yyyy-mm-dd   nur Tage bis zu diesem
      --json                  ein Objekt je Treffer: {"date":"yyyy-mm-dd","kind":N,"id":"TUID",
                              "text":"..."}; ein Notiztreffer: {"date":...,"note":true,"text":"Zeile"}
  print VON [BIS]    druckt die Tage wie das Druckfenster in eine PDF-Datei
      --pdf DATEI             die PDF-Datei
      --design NAME           Design (Vorgabe: das der Einstellungen)
      --grey                  in Graustufen
      --width B               Breite der Tagesliste in Pixeln (Vorgabe 500)
      --today yyyy-mm-dd      der Tag, der als heute gilt (Vorgabe: heute)
  wallpaper          malt den Kalender auf das Hintergrundbild und setzt es als Desktophintergrund
      --preview DATEI         schreibt nur das Bild (.png, .jpg oder .bmp) und setzt nichts
      --size BxH              Bildgröße (Vorgabe: die des Bildschirms, ohne einen 1920x1080)
  paths              zeigt Programm-, Daten-, Benutzer-, Einstellungs- und Sicherungsordner
  settings get ABSCHNITT SCHLÜSSEL        zeigt eine Einstellung (oder ihren Standardwert)
  settings set ABSCHNITT SCHLÜSSEL WERT   ändert eine Einstellung
  backup [DATEI]     sichert die Daten als ZIP-Archiv (Vorgabe: im Sicherungsordner)
  account            richtet das Synchronisationskonto ein wie die Seite „Synchronisation“ der
                     Einstellungen; liest das Benutzerpasswort und dann das Datenverschlüsselungs-
                     passwort von der Standardeingabe, je eine Zeile (nie von der Befehlszeile)
      --host NAME[:PORT]      der Synchronisationsserver
      --key SCHLÜSSEL         der Zugriffsschlüssel des Kontos
      --user NAME             der Benutzername
      --no-tls                HTTP statt HTTPS (nur für einen Server auf diesem Rechner gedacht)
  sync               synchronisiert einmal mit dem Server (für cron): sendet die geänderten Termine
                     oder holt die Änderungen und zeigt, was gesendet und übernommen wurde;
                     Ausgang 1 mit der Meldung bei jedem Fehler
      --auto                  macht die automatische Sicherung, wenn sie fällig ist
  caldav setup       richtet einen CalDAV-Kalender ein (Nextcloud, Radicale, ...); liest das Passwort
                     von der Standardeingabe (eine Zeile); statt des eigenen Servers, nicht neben ihm
      --url ADRESSE           https:// (http:// nur für 127.0.0.1 und localhost): der Server, ein
                              Benutzer oder ein Kalender
      --user NAME             der Benutzername
      --calendar NAME         der Kalender (Anzeigename oder letzter Teil der Adresse; Vorgabe: der erste)
  caldav sync        synchronisiert einmal in beide Richtungen; Ausgang 1 mit der Meldung bei jedem Fehler
  caldav status      zeigt den Kalender, die letzte Synchronisation und was noch aussteht
  export DATEI       schreibt Termine in eine Austauschdatei (ohne --from, --to und --kinds:
                     alle nicht gelöschten Termine)
      --format zef6|csv|ics   ZEF6-Datei, CSV-Tabelle (Zeichen und Kopfzeile wie im Im-/Export-
                              Fenster eingestellt) oder iCalendar
      --from yyyy-mm-dd --to yyyy-mm-dd   nur die Termine dieser Tage, jeder einmal
      --kinds 0,1,2,3,4,5,10  nur diese Arten
  import DATEI       zeigt die Termine einer .zef6-, .zef- (Zeitfalter 5) oder .ics-Datei; eine Absage
                     (METHOD:CANCEL) zeigt die abgesagten Termine des Kalenders
      --yes                   trägt sie ein (bereits vergebene Kennungen werden neu vergeben) und
                              löscht die abgesagten Termine (Ausgang 0 auch, wenn keiner davon
                              im Kalender ist)
  subscribe ADRESSE  abonniert einen Kalender (iCalendar) und ruft ihn sofort ab; legt nichts an, wenn
                     der erste Abruf scheitert. ADRESSE: https://, webcal:// (als https://),
                     file:// oder http:// nur für 127.0.0.1 und localhost
      --name NAME             der Name (Buchstaben, Ziffern, Leerzeichen, „-“, „_“, „.“; höchstens 64)
      --category K            die Kategorie seiner Termine (Farbe)
  subscriptions      zeigt die Abonnements mit dem letzten Abruf und seinem Ergebnis
  refresh [NAME]     ruft ein Abonnement (ohne NAME alle) jetzt ab; ein gescheiterter Abruf behält die
                     letzte gute Kopie (Ausgang 1)
  unsubscribe NAME   entfernt ein Abonnement mit seinen Terminen
                     (die Termine eines Abonnements zeigen days, agenda, search, render, print und
                     wallpaper mit „[Abo NAME]“; sie werden nie gespeichert oder synchronisiert)

Optionen:
  --data ORDNER      der Datenordner (Vorgabe: ~/.local/share/Zeitfalter6)
  --help             diese Hilfe
)";

// Any other value gives an empty text; cmdDays() asks only when the day's mark is not negative.
QString mondText(int mark) {
    switch (mark) {
    case kVollmond: return QStringLiteral("Vollmond");
    case kLetztesViertel: return QStringLiteral("Letztes Viertel");
    case kNeumond: return QStringLiteral("Neumond");
    case kErstesViertel: return QStringLiteral("Erstes Viertel");
    default: return {};
    }
}

// One line of the plain text output: the kind, the time or the range of days, the text, and then
// the marks that apply. `year` is the year of the day being shown, not of the entry, because the
// age in a yearly entry's text depends on it.
QString entryLine(const TTermin& t, int year) {
    QString when;
    // Only appointments and series show a clock time, or "ganztags" without one. Kinds 2 and 5
    // show their first and last day, and the remaining kinds show nothing here.
    switch (t.Typ) {
    case kNormal:
    case kSerie:
        if (isTimed(t.DatumZeit)) {
            // Both numbers are padded to two digits with zeros, so five past nine reads 09:05.
            const TimeOfDay tod = decodeTime(t.DatumZeit);
            when =
                QStringLiteral("%1:%2").arg(tod.hour, 2, 10, QChar(u'0')).arg(tod.minute, 2, 10, QChar(u'0'));
        } else {
            when = QStringLiteral("ganztags");
        }
        break;
    case kMehrtaegig:
    case kTagesfarbe: when = dateKey(t.DatumZeit) + u'-' + dateKey(t.DatumZeitEnde); break;
    default: break;
    }
    // The age is worked out on the full text, and only the result is brought to a single line.
    const QString text = oneLineText(t.Typ == kJaehrlich ? CalcAge(t.Text, year) : t.Text);
    QString line = QStringLiteral("  ") + kindLabel(t.Typ).trimmed();
    if (!when.isEmpty()) line += u' ' + when;
    line += QStringLiteral("  ") + text;
    if (t.Typ == kSerie) line += QStringLiteral("  (") + STregeltext(t) + u')';
    if (t.Typ == kAufgabe && !t.Liste.isEmpty()) line += QStringLiteral("  [") + t.Liste + u']';
    // The done mark is shown for appointments and tasks only, whatever the field holds for other
    // kinds.
    if ((t.Typ == kNormal || t.Typ == kAufgabe) && t.checked) line += QStringLiteral("  erledigt");
    // Category 0 stands for none and is left out.
    if (t.k > 0) line += QStringLiteral("  (Kategorie %1)").arg(t.k);
    line += feedMark(t);
    return line;
}

// Prints a range of days as text or JSON. The arguments are checked first, then the entries that
// can fall in the range are loaded, and the days are asked for one by one.
int cmdDays(const Args& a, Session& session) {
    if (a.positional.isEmpty() || a.positional.size() > 2)
        return usage(QStringLiteral("days braucht VON und optional BIS."));
    const auto from = parseIsoDate(a.positional[0]);
    // Without BIS the end is the same optional as the start, so one day is shown and a malformed
    // VON fails the single test below.
    const auto to = a.positional.size() > 1 ? parseIsoDate(a.positional[1]) : from;
    if (!from || !to) return usage(QStringLiteral("Ein Datum muss die Form yyyy-mm-dd haben."));
    if (*to < *from) return usage(QStringLiteral("BIS liegt vor VON."));

    if (auto e = useHolidayOptions(a, session)) return usage(*e);
    Kalender& kal = session.kalender();
    // Days are handled as whole numbers, so the loop below can count from the first to the last,
    // both included.
    const int first = static_cast<int>(toDouble(*from)), last = static_cast<int>(toDouble(*to));
    // Only what the days can show is taken; the output names each entry by its place in the file.
    std::vector<int> places;
    // `places` is filled in step with the calendar: places[i] is the position in the file of the
    // entry at(i). The index in the calendar alone would be wrong, as entries outside the range
    // were left out.
    if (auto st = session.store().loadSome(
            kal, [&](const TTermin& t) { return Kalender::mayFallWithin(t, first, last); }, &places);
        !st)
        return failure(st.error());
    // A feed's entries have no place in the file: -1.
    QHash<const TTermin*, int> position;
    // Looked up by address, because a day lists its entries as pointers. The table holds only as
    // long as the calendar is not loaded again or changed.
    position.reserve(kal.count());
    for (const auto& t : kal.feedEntries()) position.insert(t.get(), -1);
    for (int i = 0; i < kal.count(); ++i) position.insert(&kal.at(i), places[static_cast<std::size_t>(i)]);

    const bool json = a.flags.contains(QStringLiteral("json"));
    std::string out;
    // Reserves 1 MiB at once, so that a long range does not make the string grow and copy itself
    // again and again.
    out.reserve(1 << 20);
    if (json) out += '[';
    for (int day = first; day <= last; ++day) {
        const TTag* tag = kal.getDay(day);
        if (json) {
            // The comma goes in front of each day but the first, so none is left over before the
            // closing bracket.
            if (day != first) out += ',';
            out.append("{\"date\":");
            appendJsonString(out, isoDateText(day));
            out.append(",\"key\":");
            appendJsonString(out, dateKey(day));
            out.append(",\"kalenderwoche\":");
            appendInt(out, tag->kalenderwoche);
            out.append(",\"jahrestag\":");
            appendInt(out, tag->jahrestag);
            out.append(",\"mondphase\":");
            appendInt(out, tag->mondphase);
            out.append(",\"feiertagstext\":");
            appendJsonString(out, tag->feiertagstext);
            out.append(",\"notizfileavailable\":");
            out.append(tag->notizfileavailable ? "true" : "false");
            out.append(",\"termine\":[");
            bool firstEntry = true;
            for (const TTermin* t : tag->termine) {
                out.append(firstEntry ? "{\"index\":" : ",{\"index\":");
                firstEntry = false;
                appendInt(out, position.value(t));
                out.append(",\"Typ\":");
                appendInt(out, t->Typ);
                out.append(",\"TUID\":");
                appendJsonString(out, t->TUID);
                out.append(",\"Text\":");
                appendJsonString(out, t->Text);
                out.append(",\"k\":");
                appendInt(out, t->k);
                out.append(",\"Datum\":");
                // The raw number of the calendar, with any time of day in it, whereas "date" and
                // "key" of the day are texts.
                appendNumber(out, t->DatumZeit);
                // The key appears only for entries of a subscription, so a reader of the JSON must
                // treat it as optional.
                if (t->isFromFeed()) {
                    out.append(",\"feed\":");
                    appendJsonString(out, t->feed);
                }
                out += '}';
            }
            out.append("]}");
        } else {
            // The two texts go in with one call, so a percent sign inside them could not be taken
            // for a later placeholder.
            QString block = QStringLiteral("%1, %2  (KW %3, Tag %4)\n")
                                .arg(dayName(weekdayMonday1(day)), dateKey(day))
                                .arg(tag->kalenderwoche)
                                .arg(tag->jahrestag);
            if (!tag->feiertagstext.isEmpty())
                block += QStringLiteral("  Feiertage: ") + tag->feiertagstext.trimmed() + u'\n';
            // A negative value means that no phase falls on this day; 0 is a phase like the
            // others.
            if (tag->mondphase >= 0) block += QStringLiteral("  Mond: ") + mondText(tag->mondphase) + u'\n';
            if (tag->notizfileavailable) block += QStringLiteral("  Notiz vorhanden\n");
            // Passes the year of the day in the loop, so a yearly entry gets the right age in each
            // year of a range that crosses New Year.
            for (const TTermin* t : tag->termine) block += entryLine(*t, decodeDate(day).year) + u'\n';
            block += u'\n';
            out += block.toUtf8().toStdString();
        }
    }
    if (json) out.append("]\n");
    writeOut(out);
    return kOk;
}

// Creates one entry from the options. All options are checked on a local entry before the lock is
// taken, so a wrong one leaves the store untouched.
int cmdAdd(const Args& a, Session& session) {
    Kalender& kal = session.kalender();
    if (!a.positional.isEmpty()) return usage(QStringLiteral("add nimmt keine weiteren Argumente."));
    const auto kind = toInt(a.values.value(QStringLiteral("kind"), QStringLiteral("0")));
    // The numbers have a gap: 6 to 9 are refused, as is anything that is not a number.
    static const QSet<int> kKinds = {0, 1, 2, 3, 4, 5, 10};
    if (!kind || !kKinds.contains(*kind))
        return usage(QStringLiteral("--kind muss 0, 1, 2, 3, 4, 5 oder 10 sein."));

    // The new entry already carries its id, which is printed at the end. The options then
    // overwrite the presets field by field.
    TTermin t = kal.newTermin();
    t.Typ = static_cast<std::uint8_t>(*kind);
    // A date is required for every kind except a task, which falls back to today. A time of day is
    // accepted here for any kind and taken off below where the kind has none.
    if (a.values.contains(QStringLiteral("date"))) {
        const auto d = parseDateArg(a.values.value(QStringLiteral("date")));
        if (!d) return usage(QStringLiteral("--date muss die Form yyyy-mm-dd oder yyyy-mm-ddThh:mm haben."));
        t.DatumZeit = *d;
    } else if (t.Typ == kAufgabe) {
        t.DatumZeit = toDouble(kal.clock().today());
    } else {
        return usage(QStringLiteral("--date fehlt."));
    }
    // Only appointments and series keep a time of day.
    if (t.Typ != kNormal && t.Typ != kSerie) t.DatumZeit = wholeDay(t.DatumZeit);
    if (a.values.contains(QStringLiteral("end"))) {
        const auto e = parseIsoDate(a.values.value(QStringLiteral("end")));
        if (!e) return usage(QStringLiteral("--end muss die Form yyyy-mm-dd haben."));
        // The other kinds have no last day. The option is refused for them instead of being
        // ignored, so a wrong --kind is noticed.
        if (t.Typ != kMehrtaegig && t.Typ != kTagesfarbe && t.Typ != kSerie)
            return usage(QStringLiteral("--end gilt nur für die Arten 2, 4 und 5."));
        t.DatumZeitEnde = toDouble(*e);
        // Compares whole days: a series that starts at 14:00 may end on the same day, although the
        // end, being midnight, is the smaller number.
        if (wholeDay(t.DatumZeitEnde) < wholeDay(t.DatumZeit))
            return usage(QStringLiteral("--end liegt vor --date."));
        // For a series `checkable` goes along with the end date, so --end sets it without
        // --checkable being given.
        if (t.Typ == kSerie) t.checkable = true;
    } else if (t.Typ == kMehrtaegig || t.Typ == kTagesfarbe) {
        // Without --end a range covers just its first day, so the end is never left before the
        // start.
        t.DatumZeitEnde = wholeDay(t.DatumZeit);
    }
    t.Text = a.values.value(QStringLiteral("text"));
    // The number options are read straight into the entry's fields. A value outside the range ends
    // the command with a usage error, and since nothing has been stored yet, there is nothing to
    // undo.
    if (auto e = readIntOption(a, QStringLiteral("category"), kCategoryRange, t.k)) return usage(*e);
    if (auto e = readRuleOption(a, t.STconfi)) return usage(*e);
    if (auto e = readIntOption(a, QStringLiteral("number"), kRuleNumberRange, t.STconfiNumber))
        return usage(*e);
    if (auto e = readIntOption(a, QStringLiteral("color"), kColourRange, t.TFcolor)) return usage(*e);
    t.Liste = a.values.value(QStringLiteral("list"));
    t.Links = a.values.value(QStringLiteral("link"));
    t.STException = a.values.value(QStringLiteral("exceptions"));
    if (a.flags.contains(QStringLiteral("checkable"))) t.checkable = true;
    if (a.flags.contains(QStringLiteral("due"))) {
        // For a task --due and --checkable set the same field; --due is merely refused for other
        // kinds.
        if (t.Typ != kAufgabe) return usage(QStringLiteral("--due gilt nur für Aufgaben (--kind 10)."));
        t.checkable = true;
    }
    if (a.flags.contains(QStringLiteral("checked"))) t.checked = true;

    // Copied now, because the entry is moved into the calendar inside the update and t must not be
    // read afterwards.
    const QString tuid = t.TUID;
    // Read, change and write under the store's lock: another writer's entries are never overwritten.
    const Status st = session.guard().update(kal, [&](Kalender& k) -> Result<bool> {
        k.append(std::move(t));
        return true;
    });
    // The id is printed only after the update succeeded, so a script that reads it gets the id of
    // an entry that was stored.
    if (!st) return failure(st.error());
    writeOut(tuid.toUtf8() + '\n');
    return kOk;
}

// Marks the entry with the given id as deleted. The search runs inside the update, so it sees the
// entries as they are under the lock and not an earlier state.
int cmdDelete(const Args& a, Session& session) {
    if (a.positional.size() != 1) return usage(QStringLiteral("delete braucht genau eine Kennung."));
    const Status st = session.guard().update(session.kalender(), [&](Kalender& k) -> Result<bool> {
        // The loop stops at the first match. Entries already deleted are passed over, so deleting
        // the same id twice gives an error the second time and not a silent success.
        TTermin* t = nullptr;
        for (int i = 0; i < k.count() && !t; ++i)
            if (k.at(i).TUID == a.positional[0] && k.at(i).del != 1) t = &k.at(i);
        if (!t)
            return Error{QStringLiteral("Es gibt keinen Termin mit der Kennung „%1“.").arg(a.positional[0])};
        // The entry stays in the calendar and is only marked; list --all still shows it.
        t->del = 1;
        t->changed(k.clock());
        k.clearDays();
        return true;
    });
    if (!st) return failure(st.error());
    return kOk;
}

// Prints one line for each stored entry. Unlike days and agenda it loads everything, since there
// is no range to narrow it by. Entries of subscriptions are kept apart in feedEntries() and do not
// appear.
int cmdList(const Args& a, Session& session) {
    if (!a.positional.isEmpty()) return usage(QStringLiteral("list nimmt keine weiteren Argumente."));
    Kalender& kal = session.kalender();
    if (auto st = session.store().TermineLaden(kal); !st) return failure(st.error());
    const bool all = a.flags.contains(QStringLiteral("all"));
    QByteArray out;
    for (const auto& t : kal.termine())
        if (all || t->del != 1) out.append(t->toString().toUtf8() + '\n');
    writeOut(out);
    return kOk;
}

// Prints today and the following days as the reminder does. Only the entries that can fall on
// those days are loaded, and the selection is left to noticeDays().
int cmdAgenda(const Args& a, Session& session) {
    if (!a.positional.isEmpty()) return usage(QStringLiteral("agenda nimmt keine weiteren Argumente."));
    // The stored setting may lie outside the limits and is quietly pulled into them, while a
    // --days outside the same limits is a usage error. The clamped setting is the preset that
    // --days replaces.
    std::int32_t daysAhead =
        std::clamp(session.settings().Form3.AnzTageErinnern_Position, 0, kMaxNoticeDaysAhead);
    if (auto e = readIntOption(a, QStringLiteral("days"), IntRange{0, kMaxNoticeDaysAhead}, daysAhead))
        return usage(*e);
    Kalender& kal = session.kalender();
    // --today replaces the clock for everything that follows, both the entries loaded and the days
    // shown.
    double today = toDouble(kal.clock().today());
    if (a.values.contains(QStringLiteral("today"))) {
        const auto d = parseIsoDate(a.values.value(QStringLiteral("today")));
        if (!d) return usage(QStringLiteral("--today muss die Form yyyy-mm-dd haben."));
        today = toDouble(*d);
    }
    const int firstDay = wholeDay(today);
    // Both ends count: with 3 further days the range runs from firstDay to firstDay + 3, four days
    // in all. It must match what noticeDays() is asked for, or the later days would lack entries.
    if (auto st = session.store().loadSome(
            kal,
            [&](const TTermin& t) { return Kalender::mayFallWithin(t, firstDay, firstDay + daysAhead); });
        !st)
        return failure(st.error());
    // The notice's days whatever the once-per-day option says; nothing is written back.
    const std::vector<NoticeDay> days = noticeDays(kal, session.filter(), today, daysAhead);
    if (!a.flags.contains(QStringLiteral("json"))) {
        writeOut(noticeText(days).toUtf8());
        return kOk;
    }
    std::string out = "[";
    for (const NoticeDay& d : days) {
        // Before the first day the text is just "[" and has the size 1, so the comma starts with
        // the second. When there is nothing to show the output is "[]".
        if (out.size() > 1) out += ',';
        out.append("{\"date\":");
        appendJsonString(out, isoDateText(d.date));
        out.append(",\"label\":");
        appendJsonString(out, d.label);
        out.append(",\"entries\":[");
        bool first = true;
        for (const NoticeEntry& e : d.entries) {
            out.append(first ? "{\"line\":" : ",{\"line\":");
            first = false;
            appendJsonString(out, e.line);
            out.append(",\"kind\":");
            appendInt(out, e.kind);
            out.append(",\"id\":");
            appendJsonString(out, e.tuid);
            out.append(",\"time\":");
            // An entry without a time gives null and not an empty text, as the help promises.
            if (e.time.isEmpty()) out.append("null");
            else appendJsonString(out, e.time);
            out += '}';
        }
        out.append("]}");
    }
    out.append("]\n");
    writeOut(out);
    return kOk;
}

// Searches stored entries, subscriptions and, with --notes, the notes, and prints the hits by day.
// Since run() has not opened the session yet, a wrong option is reported before any data is read.
int cmdSearch(const Args& a, Session& session) {
    if (a.positional.size() != 1) return usage(QStringLiteral("search braucht genau einen Suchtext."));
    const QString text = a.positional[0];
    if (text.isEmpty()) return usage(QStringLiteral("Der Suchtext ist leer."));
    SearchOptions opt;
    opt.notes = a.flags.contains(QStringLiteral("notes"));
    opt.matchCase = a.flags.contains(QStringLiteral("case"));
    if (a.values.contains(QStringLiteral("kinds"))) {
        // With --kinds the five kinds start switched off and only the named ones come back on;
        // without it the presets of SearchOptions stand.
        opt.appointments = opt.yearly = opt.multiDay = opt.holidays = opt.series = false;
        for (const QString& part : a.values.value(QStringLiteral("kinds")).split(u',')) {
            const auto k = toInt(part.trimmed());
            if (!k || *k < 0 || *k > 4)
                return usage(QStringLiteral("--kinds nimmt Arten von 0 bis 4, z. B. 0,1,4."));
            // The order of the pointers is the number of the kind, so "0,4" switches on
            // appointments and series. The range check above must come first, as 5 would reach
            // past the end of the array.
            bool* flags[] = {&opt.appointments, &opt.yearly, &opt.multiDay, &opt.holidays, &opt.series};
            *flags[*k] = true;
        }
    }
    // Without --from or --to the limits are those of the calendar itself, so the comparison in the
    // output needs no special case.
    int from = kFirstCalendarDay, to = kLastCalendarDay;
    // Each name is paired with the address of its variable, so both options go through the same
    // check and the message names the right one.
    for (const auto& [name, field] :
         {std::pair{QStringLiteral("from"), &from}, std::pair{QStringLiteral("to"), &to}}) {
        if (!a.values.contains(name)) continue;
        const auto d = parseIsoDate(a.values.value(name));
        if (!d) return usage(QStringLiteral("--%1 muss die Form yyyy-mm-dd haben.").arg(name));
        *field = wholeDay(toDouble(*d));
    }
    if (to < from) return usage(QStringLiteral("--to liegt vor --from."));

    // From here on data is read. The subscriptions' entries taken from the session's calendar
    // below are there only after it has been opened.
    if (auto opened = openSession(a, session); !opened) return failure(opened.error());
    // The stored texts are searched as they are: only the entries found are taken.
    auto found = searchStore(session.store(), text, opt,
                             opt.notes ? noteFiles(session.dataDir()) : std::vector<NoteFile>{});
    // A failed search ends the command here, before the hits of the subscriptions are looked for.
    if (!found) return failure(found.error());
    // The feeds' entries are searched in a calendar of their own and join the stored ones by day.
    Kalender feedKal(session.clock());
    {
        // Copies are needed because replaceAll() takes ownership of the list, while the session's
        // calendar keeps its own entries.
        TerminListe copies;
        for (const auto& t : session.kalender().feedEntries())
            copies.push_back(std::make_unique<TTermin>(*t));
        feedKal.replaceAll(std::move(copies));
    }
    const std::vector<SearchHit> feedHits = searchDays(feedKal, text, opt);
    // Holds pointers, not copies. They point into found->entries and feedKal, so both must stay
    // alive and unchanged until the output is built.
    struct DayHits {
        std::vector<const TTermin*> entries;
        QStringList noteLines;
    };
    // Ordered by day, so the output runs in the order of the calendar, and stored and subscribed
    // hits of one day meet in the same record.
    std::map<int, DayHits> byDay;
    for (const SearchHit& h : found->hits) {
        DayHits& d = byDay[h.day];
        // The numbers in a hit are indexes into the entries the search returned, not places in the
        // file.
        for (int i : h.entries) d.entries.push_back(&found->entries.at(i));
        d.noteLines += h.noteLines;
    }
    // Added after the stored hits, so within a day the subscribed entries follow them. Their
    // indexes belong to feedKal and not to found->entries.
    for (const SearchHit& h : feedHits)
        for (int i : h.entries) byDay[h.day].entries.push_back(&feedKal.at(i));

    const bool json = a.flags.contains(QStringLiteral("json"));
    std::string out;
    if (json) out += '[';
    bool firstHit = true;
    for (const auto& [day, h] : byDay) {
        // The search itself knows nothing of --from and --to; hits outside them are dropped only
        // here.
        if (day < from || day > to) continue;
        if (json) {
            // Begins one object. Each hit gets its own with the date repeated, so a day with two
            // entries and one note line gives three objects. The day is captured by name because a
            // structured binding cannot be captured implicitly before C++20.
            auto open = [&, day = day] {
                out += firstHit ? "{\"date\":" : ",{\"date\":";
                firstHit = false;
                appendJsonString(out, isoDateText(day));
            };
            for (const TTermin* t : h.entries) {
                open();
                out += ",\"kind\":";
                appendInt(out, t->Typ);
                out += ",\"id\":";
                appendJsonString(out, t->TUID);
                out += ",\"text\":";
                appendJsonString(out, t->Text);
                if (t->isFromFeed()) {
                    out += ",\"feed\":";
                    appendJsonString(out, t->feed);
                }
                out += '}';
            }
            // A hit in a note has "note" in place of "kind" and "id", which is how a reader tells
            // the two forms apart.
            for (const QString& line : h.noteLines) {
                open();
                out += ",\"note\":true,\"text\":";
                appendJsonString(out, line);
                out += '}';
            }
        } else {
            // The plain text groups the hits under one heading per day. The id in brackets is what
            // delete expects for a stored entry.
            QString block = QStringLiteral("%1, %2\n").arg(dayName(weekdayMonday1(day)), dateKey(day));
            for (const TTermin* t : h.entries)
                block += QStringLiteral("  ") + kindLabel(t->Typ).trimmed() + QStringLiteral("  ") +
                         oneLineText(t->Text) + QStringLiteral("  [") + t->TUID + u']' + feedMark(*t) + u'\n';
            for (const QString& line : h.noteLines) block += QStringLiteral("  Notiz  ") + line + u'\n';
            out += block.toUtf8().toStdString();
        }
    }
    if (json) out += "]\n";
    writeOut(out);
    return kOk;
}

// Prints one name=value pair per line for scripts. The names are fixed and not translated, and a
// path may itself contain "=", so a line is to be split at the first one.
int cmdPaths(const Args& a, const Session& session) {
    const Paths& paths = session.paths();
    if (!a.positional.isEmpty()) return usage(QStringLiteral("paths nimmt keine weiteren Argumente."));
    QString out;
    out += QStringLiteral("program=") + paths.program + u'\n';
    out += QStringLiteral("data=") + paths.data + u'\n';
    out += QStringLiteral("user=") + paths.user + u'\n';
    out += QStringLiteral("settings=") + paths.settingsFile() + u'\n';
    out += QStringLiteral("backups=") + session.backupFolder() + u'\n';
    out += QStringLiteral("previous=") + paths.previous + u'\n';
    writeOut(out.toUtf8());
    return kOk;
}

// Reads or changes a single setting. Whatever fits neither form, a missing verb included, falls
// through to the usage message at the end.
int cmdSettings(const Args& a, Session& session) {
    // value(0) gives an empty text when there is no argument, where an index would be out of
    // range.
    const QString verb = a.positional.value(0);
    SettingsStore& store = session.settingsStore();
    // The verb counts as well: get with section and key makes three arguments, set with its value
    // makes four.
    if (verb == QStringLiteral("get") && a.positional.size() == 3) {
        // A damaged file is not what this run works with: the defaults in memory are.
        auto v = session.settingsKeptDamaged()
                     ? getSetting(session.settings(), a.positional[1], a.positional[2])
                     : store.get(a.positional[1], a.positional[2]);
        if (!v) return failure(v.error());
        writeOut((*v + u'\n').toUtf8());
        return kOk;
    }
    // The value must be one argument, so a text with spaces has to be quoted in the shell;
    // unquoted words change the count and end in the usage message.
    if (verb == QStringLiteral("set") && a.positional.size() == 4) {
        if (auto st = store.set(a.positional[1], a.positional[2], a.positional[3]); !st)
            return failure(st.error());
        return kOk;
    }
    return usage(
        QStringLiteral("settings get ABSCHNITT SCHLÜSSEL oder settings set ABSCHNITT SCHLÜSSEL WERT"));
}

// A command that needs libraries this tool keeps out of its start-up runs in the tool beside it that has
// them, in this process's place: painting in zeitfalter-render; archives, exchange files and the server
// in zeitfalter-exchange.
int execBeside(const char* name, const QStringList& args) {
    // Taken from the folder of the running program. PATH is not searched, so a program of the same
    // name elsewhere is not picked up.
    const QString tool = QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(name);
    // Owns the bytes that argv points to. It is filled completely before the first pointer is
    // taken and must live until the call.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(tool));
    // The arguments follow the program's own path, so `args` must not start with a program name.
    for (const QString& s : args) storage.push_back(s.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray& b : storage) argv.push_back(b.data());
    // execv() finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // A successful execv() replaces the process without the usual clean-up at exit, and text still
    // in the buffer would be lost.
    std::fflush(stdout);
    ::execv(argv[0], argv.data());
    // Reached only when the start failed, because execv() does not return on success.
    return failure(QStringLiteral("Das Programm „%1“ kann nicht gestartet werden: %2")
                       .arg(QDir::toNativeSeparators(tool), QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

// The entry point: decides which command runs and returns the exit code. The order of the tests
// matters, since help, commands for other programs and unknown commands must all be settled before
// the session is opened.
int run(const QStringList& args, Session& session) {
    Args a;
    if (auto err = parseArgs(args, a)) return usage(*err);
    if (a.flags.contains(QStringLiteral("help")) || a.command == QStringLiteral("help")) {
        writeOut(std::string_view(kHelp));
        return kOk;
    }
    // A call without a command gets the same text as help, but on standard error and with the
    // usage code, so a script does not take it for success.
    if (a.command.isEmpty()) {
        writeErr(QString::fromUtf8(kHelp));
        return kUsage;
    }
    // The commands that need an open session. A new one has to be entered here and in the chain
    // below; missing here, it would be refused as unknown.
    static const QStringList kCommands = {
        QStringLiteral("days"),  QStringLiteral("add"),      QStringLiteral("delete"), QStringLiteral("list"),
        QStringLiteral("paths"), QStringLiteral("settings"), QStringLiteral("agenda")};
    // Handed over before any data is opened in this process. The arguments go along unchanged,
    // with --data and the command itself, and the other program parses them again.
    if (a.command == QStringLiteral("render") || a.command == QStringLiteral("print") ||
        a.command == QStringLiteral("wallpaper"))
        return execBeside("zeitfalter-render", args);
    if (exchangeCommands().contains(a.command)) return execBeside("zeitfalter-exchange", args);
    if (a.command == QStringLiteral("search")) return cmdSearch(a, session);
    // Tested before the session is opened, so a mistyped command touches no data.
    if (!kCommands.contains(a.command)) return usage(QStringLiteral("Unbekannter Befehl: %1").arg(a.command));
    if (auto opened = openSession(a, session); !opened) return failure(opened.error());
    if (a.command == QStringLiteral("days")) return cmdDays(a, session);
    if (a.command == QStringLiteral("add")) return cmdAdd(a, session);
    if (a.command == QStringLiteral("delete")) return cmdDelete(a, session);
    if (a.command == QStringLiteral("list")) return cmdList(a, session);
    if (a.command == QStringLiteral("agenda")) return cmdAgenda(a, session);
    if (a.command == QStringLiteral("paths")) return cmdPaths(a, session);
    if (a.command == QStringLiteral("settings")) return cmdSettings(a, session);
    // Reached only by a command that is in the list above but has no branch of its own.
    return usage(QStringLiteral("Unbekannter Befehl: %1").arg(a.command));
}

} // namespace zf::cli
