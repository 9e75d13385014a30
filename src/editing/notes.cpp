/*
 * Day notes are stored as one text file per day, named after the date, and NoteFileList tracks
 * which days have one. Text passes through textToLines on its way to disk and linesToText on its
 * way back, and an empty text means that the day's file is deleted. DayNoteSession wraps this for
 * one open note, while PadFile and its two derived classes handle single files that must have been
 * loaded before they may be saved. gatherNotes joins the notes of marked days into one document,
 * and shortcutRows turns the key tables into rows of readable text.
 */
#include "editing/notes.h"

#include "core/calendarnames.h"
#include "core/datetime.h"
#include "editing/keys.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace zf {

namespace {

QString weekdayOf(double date) { return dayName(weekdayMonday1(date)); }

// Reads a file that is known to exist; the reason of a failure goes into the message.
Result<QString> readExisting(const QString& path) {
    // A folder also passes an existence check, so it is caught here and gets a message of its own.
    if (QFileInfo(path).isDir())
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: es ist ein Ordner.")
                         .arg(QDir::toNativeSeparators(path))};
    auto lines = readLines(path);
    if (!lines) return Error{lines.error()};
    return linesToText(*lines);
}

} // namespace

// Loading, saving and gathering all take their file name from here, so a change of the format
// would cut existing notes off from their days.
QString noteFileName(double date) { return isoDateText(date) + QStringLiteral(".txt"); }

QString noteFilePath(const QString& dataDir, double date) {
    return QDir(dataDir).filePath(noteFileName(date));
}

QString notesCaption(double date) {
    return notes_text::kWindowCaptionPrefix + weekdayOf(date) + QStringLiteral(", ") + dateKey(date);
}

// An empty text gives no lines at all, which saveDayNote takes as the order to delete. A text
// holding just one line break gives two empty lines and is therefore stored as a note.
QStringList textToLines(const QString& text) {
    if (text.isEmpty()) return {};
    QString t = text;
    // The pair has to go first: if single carriage returns were replaced before it, each Windows
    // line end would become two breaks. In this order "a\r\nb\rc" gives the three lines a, b and
    // c.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    // Paragraph and line separators are what a rich text field hands out for a line end.
    t.replace(QChar(0x2029), u'\n');
    t.replace(QChar(0x2028), u'\n');
    return t.split(u'\n');
}

QString linesToText(const QStringList& lines) { return lines.join(u'\n'); }

Result<QString> loadDayNote(const QString& dataDir, double date) {
    const QString path = noteFilePath(dataDir, date);
    // A day without a file is the normal case and gives an empty text, not an error.
    if (!QFileInfo::exists(path)) return QString();
    return readExisting(path);
}

Status saveDayNote(const QString& dataDir, double date, const QString& text, NoteFileList& notes,
                   const WriteOptions& opt) {
    const QString path = noteFilePath(dataDir, date);
    const QString name = noteFileName(date);
    const QStringList lines = textToLines(text);
    if (!lines.isEmpty()) {
        // The note list is touched only after the disk operation has succeeded, here and in the
        // delete branch, so a failure leaves it as it was.
        if (auto st = writeLines(path, lines, opt); !st)
            return Error{QStringLiteral("Die Notiz konnte nicht gespeichert werden.\n") + st.error()};
        notes.add(name);
        return {};
    }
    QFile f(path);
    // exists() follows links and is false for a link whose target is gone, so isSymLink() is asked
    // as well to get such a link removed. When there is nothing to remove, the call still succeeds
    // and the name is taken off the list.
    if (f.exists() || QFileInfo(path).isSymLink()) {
        if (!f.remove())
            return Error{QStringLiteral("Die Notiz „%1“ konnte nicht gelöscht werden: %2")
                             .arg(QDir::toNativeSeparators(path), f.errorString())};
    }
    notes.remove(name);
    return {};
}

// ------------------------------------------------------------------------------------------- notes window

namespace {
constexpr Qt::KeyboardModifiers kNone{};
constexpr Qt::KeyboardModifiers kCtrl{Qt::ControlModifier};
constexpr Qt::KeyboardModifiers kRelevant{Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                          Qt::MetaModifier};

// Return and Enter have separate rows because Qt reports the main key and the keypad key under
// different codes.
const std::array kNoteKeys = {
    NoteKeyBinding{Qt::Key_Escape, kNone, NoteKey::Close}, NoteKeyBinding{Qt::Key_Return, kCtrl, NoteKey::Ok},
    NoteKeyBinding{Qt::Key_Enter, kCtrl, NoteKey::Ok},     NoteKeyBinding{Qt::Key_S, kCtrl, NoteKey::Ok},
    NoteKeyBinding{Qt::Key_A, kCtrl, NoteKey::SelectAll},
};
} // namespace

// The span refers to an array that lives as long as the program, so callers may keep it.
std::span<const NoteKeyBinding> noteKeyTable() { return kNoteKeys; }

NoteKey noteKeyFor(int key, Qt::KeyboardModifiers mods) {
    mods &= kRelevant;
    // The first match wins, and only the required modifiers have to be held. Extra ones do not
    // block it: Ctrl+Shift+S also gives Ok, and Escape closes with any modifier.
    for (const auto& b : kNoteKeys)
        if (b.key == key && (mods & b.required) == b.required) return b.command;
    return NoteKey::None;
}

Result<QString> DayNoteSession::open(double date) {
    // The time of day is dropped, so the whole session loads, saves and checks under the same day.
    date_ = static_cast<double>(wholeDay(date));
    changed_ = false;
    return loadDayNote(dataDir_, date_);
}

Status DayNoteSession::ok(const QString& text) {
    // If saving fails, changed_ keeps its value, so the text still counts as unsaved and the
    // caller can try again.
    if (auto st = saveDayNote(dataDir_, date_, text, *notes_, opt_); !st) return st;
    changed_ = false;
    return {};
}

// A yes can fail just as ok() can, so its status is handed on. A no writes nothing here and
// reports success.
Status DayNoteSession::answer(bool yes, const QString& text) {
    if (yes) return ok(text);
    abbrechen();
    return {};
}

bool DayNoteSession::closed() {
    // The folder is read again first, so the answer reflects the files on disk and not what this
    // session did.
    notes_->scan(dataDir_);
    return notes_->hasNoteFor(wholeDay(date_));
}

// ------------------------------------------------------------------------------------------- gathering

QString gatheredNoteHeader(double date) {
    // The day number is not padded, and the ISO week may belong to the neighbouring year: 1
    // January 2021 gives "Tag:1 KW:53".
    return dateKey(date) + u' ' + weekdayOf(date) + QStringLiteral(" Tag:") +
           QString::number(dayOfYear(date)) + QStringLiteral(" KW:") + QString::number(isoWeek(date)) + u' ';
}

// Notes are joined in the order of markedDates. The first one that cannot be read ends the call
// before anything is written, so an existing collected file keeps its content.
Result<GatheredNotes> gatherNotes(const QString& dataDir, const std::vector<double>& markedDates,
                                  const NoteFileList& notes, bool printing, const WriteOptions& opt) {
    GatheredNotes out;
    out.path = QDir(dataDir).filePath(kAllNotesFileName);
    for (const double d : markedDates) {
        if (!notes.hasNoteFor(wholeDay(d))) continue;
        const QString path = noteFilePath(dataDir, d);
        // Removed since the list was read: no note.
        if (!QFileInfo::exists(path)) continue;
        auto lines = readLines(path);
        if (!lines) return Error{lines.error()};
        // Each note gets a rule, its header and a second rule, with blank lines between them only
        // when not printing. A note of one line thus takes seven lines in the document and four
        // for printing.
        out.lines << QString(49, u'_');
        if (!printing) out.lines << QString();
        out.lines << gatheredNoteHeader(d);
        out.lines << QString(48, u'_');
        if (!printing) out.lines << QString();
        out.lines << *lines;
        if (!printing) out.lines << QString();
        ++out.notes;
    }
    // The write also happens when no day had a note, then with an empty list of lines.
    if (auto st = writeLines(out.path, out.lines, opt); !st) return Error{st.error()};
    // When printing, openFile and message keep their defaults, so the caller has to look at the
    // notes count to learn whether something was found.
    if (!printing) {
        out.openFile = !out.lines.isEmpty();
        if (!out.openFile) out.message = notes_text::kNoNotesFound;
    }
    return out;
}

// ------------------------------------------------------------------------------------------- pad files

PadFile::PadFile(QString dataDir, QString fileName)
    : dataDir_(std::move(dataDir)), fileName_(std::move(fileName)) {}

QString PadFile::path() const { return QDir(dataDir_).filePath(fileName_); }

Status PadFile::save(const QString& text) {
    // Without a change nothing is written and the call succeeds, so it can be made at any moment
    // of saving. The order matters: a file that could not be read causes an error only once there
    // is a change to store.
    if (!changed_) return {};
    // Saving after a failed read would replace the file's unread content with whatever the field
    // shows, so it is refused.
    if (!loaded_)
        return Error{
            QStringLiteral("Die Datei „%1“ wird nicht gespeichert, weil sie nicht gelesen werden konnte.")
                .arg(QDir::toNativeSeparators(path()))};
    // A failed write leaves changed_ set, so the next call tries again.
    if (auto st = writeLines(path(), textToLines(text), opt_); !st) return st;
    changed_ = false;
    return {};
}

// The result says whether the file exists, not whether it could be read. After a failed read it is
// still true, with the reason in out.message, so the callers do not put their default text in
// place of a file that is there.
bool PadFile::loadExisting(PadLoad& out) {
    changed_ = false;
    if (!QFileInfo::exists(path())) return false;
    auto text = readExisting(path());
    // This flag is what later allows or blocks save().
    loaded_ = text.ok();
    if (text) out.text = *text;
    else out.message = text.error();
    return true;
}

PadLoad TodoFile::load() {
    PadLoad out;
    // An existing file ends the load here, read or not; the first line below is only for a missing
    // one.
    if (loadExisting(out)) return out;
    out.message = notes_text::kTodoMissing;
    out.text = notes_text::kTodoFirstLine;
    // Set before the write is tried: if that fails, the text is marked as changed, and save()
    // would refuse it later were loaded_ still false.
    loaded_ = true;
    if (auto st = writeLines(path(), {out.text}, opt_); !st) {
        // Kept for the next moment of saving.
        changed_ = true;
        out.message += u'\n' + st.error();
    }
    return out;
}

QStringList myHelpDefaultLines() {
    return {QString(),
            QStringLiteral("Diese Seite ist für Ihre Notizen zum Zeitfalter gedacht."),
            QStringLiteral("Die Daten in diesem Feld werden automatisch gespeichert."),
            QString(),
            QStringLiteral(
                "Sammeln Sie hier z.B. Dinge, die Ihnen bei der Bedienung von Zeitfalter aufgefallen sind."),
            QString(),
            QStringLiteral("...")};
}

PadLoad MyHelpFile::load() {
    PadLoad out;
    if (loadExisting(out)) return out;
    // Unlike the to-do file, the default text is only shown and not written. changed_ stays false,
    // so the file first appears when a later change is saved.
    loaded_ = true;
    out.text = linesToText(myHelpDefaultLines());
    return out;
}

// ------------------------------------------------------------------------------------------- shortcuts

QString keyText(int key, Qt::KeyboardModifiers mods) {
    // The prefixes come in a fixed order whatever the order of pressing, so Ctrl+Shift+S reads
    // "Strg.+Umschalt+S". The Meta key gets no prefix.
    QString prefix;
    if (mods & Qt::ControlModifier) prefix += QStringLiteral("Strg.+");
    if (mods & Qt::AltModifier) prefix += QStringLiteral("Alt+");
    if (mods & Qt::ShiftModifier) prefix += QStringLiteral("Umschalt+");
    QString name;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        // Qt numbers the function keys in sequence, so the distance from F1 gives the number:
        // Key_F12 lies 11 above Key_F1 and becomes "F12".
        name = u'F' + QString::number(key - Qt::Key_F1 + 1);
    } else if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        // For digits and capital letters the Qt key code equals the character code, so it can be
        // used directly.
        name = QChar(key);
    } else {
        switch (key) {
        // On layouts where the circumflex is a dead key Qt reports another code for it; both are
        // shown alike.
        case Qt::Key_AsciiCircum:
        case Qt::Key_Dead_Circumflex: name = QStringLiteral("^"); break;
        case Qt::Key_Insert: name = QStringLiteral("Einfügen"); break;
        case Qt::Key_Delete: name = QStringLiteral("Entf"); break;
        // Both keys share one name, so their two bindings yield equal rows, which addRow then
        // merges.
        case Qt::Key_Return:
        case Qt::Key_Enter: name = QStringLiteral("Enter"); break;
        case Qt::Key_Space: name = QStringLiteral("Leertaste"); break;
        case Qt::Key_Escape: name = QStringLiteral("Esc"); break;
        case Qt::Key_Right: name = QStringLiteral("Pfeil rechts"); break;
        case Qt::Key_Left: name = QStringLiteral("Pfeil links"); break;
        case Qt::Key_Down: name = QStringLiteral("Pfeil runter"); break;
        case Qt::Key_Up: name = QStringLiteral("Pfeil hoch"); break;
        case Qt::Key_Menu: name = QStringLiteral("Menütaste"); break;
        // A key without a name here still gets a readable row with its Qt number.
        default: name = QStringLiteral("Taste %1").arg(key); break;
        }
    }
    return prefix + name;
}

namespace {

QString mainKeyDescription(const MainKeyBinding& b) {
    using MC = Command;
    // There is no default label, so a compiler that warns about unhandled enum values points to
    // this switch when a command is added. An unlisted command would get an empty description.
    switch (b.command) {
    case MC::NewTask: return QStringLiteral("Neue Aufgabe anlegen");
    case MC::ToggleAllFilters: return QStringLiteral("Alle Terminarten und Kategorien ein- bzw. ausblenden");
    case MC::OpenDataDir: return QStringLiteral("Datenordner öffnen");
    case MC::OpenProgramDir: return QStringLiteral("Programmordner öffnen");
    case MC::MarkAll: return QStringLiteral("Alle Tage markieren");
    case MC::FocusTodo: return QStringLiteral("In die Notizen (to-do-Liste) wechseln");
    case MC::SyncNow: return QStringLiteral("Jetzt synchronisieren");
    case MC::DataContent: return QStringLiteral("Dateninhalt und Sicherungen anzeigen");
    case MC::BackupZip: return QStringLiteral("Als ZIP-Archiv sichern...");
    case MC::NextDesign: return QStringLiteral("Nächstes Design wählen");
    case MC::Help: return QStringLiteral("Hilfe öffnen");
    case MC::Escape:
        return QStringLiteral(
            "Verschieben oder Duplizieren abbrechen, Auswahl aufheben, sonst Fenster schließen");
    case MC::Today: return QStringLiteral("Zum heutigen Tag");
    case MC::GoToDate: return QStringLiteral("Gehe zu Datum...");
    case MC::Settings:
    case MC::SettingsButton: return QStringLiteral("Einstellungen öffnen");
    case MC::YearOverview: return QStringLiteral("Jahresübersicht öffnen");
    case MC::NewSearch: return QStringLiteral("Neue Suche");
    case MC::SearchOrContinue: return QStringLiteral("Suche fortsetzen (ohne Suchergebnisse: neue Suche)");
    // One command serves all categories; the number comes from the binding's argument.
    case MC::ToggleCategory: return QStringLiteral("Kategorie %1 ein-/ausblenden").arg(b.arg);
    case MC::ToggleNormalEntries: return QStringLiteral("Termine ohne Kategorie ein-/ausblenden");
    // No main-window key starts these.
    case MC::NewAppointment:
    case MC::NewMultiDay:
    case MC::NewYearly:
    case MC::NewSeries:
    case MC::NewHoliday:
    case MC::DayNote:
    case MC::SortEntries:
    case MC::DayColour:
    case MC::PrintDays:
    case MC::DaysAsText:
    case MC::NotesDocument:
    case MC::ExportJpg:
    case MC::ExportEntries:
    case MC::CopyDays:
    case MC::Edit:
    case MC::Delete:
    case MC::Done:
    case MC::Duplicate:
    case MC::ExportEntry:
    case MC::SetGoToDate: break;
    }
    return {};
}

// The day-list keys; the day menu's shortcuts carry the item's caption. Ctrl+S stands for an item that is
// always disabled and is not listed.
struct ListKeyText {
    ListKey key;
    bool dayMenu;
    const char* text;
};
// The flag decides under which area shortcutRows lists the key. A key bound in listKeyTable() but
// absent here is left out of the overview, so a new key needs an entry.
constexpr ListKeyText kListKeyTexts[] = {
    {ListKey::Enter, false, "Ausgewählten Termin bearbeiten, sonst ersten Termin des Tages auswählen"},
    {ListKey::CtrlEnter, false, "Neuer Termin"},
    {ListKey::Space, false, "Erledigt-Häkchen des Termins umschalten"},
    {ListKey::CtrlSpace, false, "TagesNotiz erstellen/ändern"},
    {ListKey::Delete, false, "Termin löschen"},
    {ListKey::Right, false, "Nächster Termin, danach nächster Tag"},
    {ListKey::Left, false, "Vorheriger Termin, danach vorheriger Tag"},
    {ListKey::Down, false, "Nächster Tag (mit ausgewähltem Termin: nächster Termin)"},
    {ListKey::Up, false, "Vorheriger Tag (mit ausgewähltem Termin: vorheriger Termin)"},
    {ListKey::CtrlDown, false, "Ausgewählten Termin verschieben: einen Tag später, Enter legt ihn ab"},
    {ListKey::CtrlUp, false, "Ausgewählten Termin verschieben: einen Tag früher, Enter legt ihn ab"},
    {ListKey::ContextMenu, false, "Tagesmenü öffnen"},
    {ListKey::Insert, true, "Neuer Termin"},
    {ListKey::CtrlInsert, true, "Neuer jährlicher Termin"},
    {ListKey::CtrlD, true, "Markierte Tage drucken..."},
    {ListKey::CtrlT, true, "Markierte Tage als Text drucken..."},
    {ListKey::CtrlJ, true, "Markierte Tage als JPG-Bild exportieren..."},
    {ListKey::CtrlE, true, "Markierte eingeblendete Termine exportieren..."},
    {ListKey::CtrlC, true, "Markierte Tage in die Zwischenablage"},
};

// A null result means that the key is not to be listed; the caller skips it.
const ListKeyText* listKeyText(ListKey k) {
    for (const auto& t : kListKeyTexts)
        if (t.key == k) return &t;
    return nullptr;
}

// The whole row is compared, so one key with two meanings keeps both rows. Ctrl+Return and
// Ctrl+Enter in the notes window both read "Strg.+Enter" with the same text and become one row, at
// the place of the first.
void addRow(std::vector<ShortcutRow>& rows, ShortcutRow row) {
    for (const auto& r : rows)
        if (r == row) return;
    rows.push_back(std::move(row));
}

} // namespace

// Rows come out grouped by area: main window, day list, day menu, notes window. Keys and modifiers
// are read from the binding tables that are passed through here, so a changed binding shows up
// without an edit; only the descriptions are kept by hand.
std::vector<ShortcutRow> shortcutRows() {
    const QString main = QStringLiteral("Hauptfenster");
    const QString list = QStringLiteral("Tagesliste");
    const QString menu = QStringLiteral("Tagesmenü");
    const QString notes = QStringLiteral("Notizenfenster");
    std::vector<ShortcutRow> rows;
    for (const auto& b : mainKeyTable())
        addRow(rows, {main, keyText(b.key, b.required), mainKeyDescription(b)});
    // listKeyTable() supplies the keys of both areas, so the menu rows are held back until the day
    // list's own rows are complete.
    std::vector<ShortcutRow> menuRows;
    for (const auto& b : listKeyTable()) {
        const ListKeyText* t = listKeyText(b.command);
        if (!t) continue;
        addRow(t->dayMenu ? menuRows : rows,
               {t->dayMenu ? menu : list, keyText(b.key, b.required), QString::fromUtf8(t->text)});
    }
    // This row is written by hand and not taken from the table. It has to come before the menu
    // rows are appended to stay within the day-list group.
    addRow(rows,
           {list, QStringLiteral("Umschalt+Pfeil hoch/runter"), QStringLiteral("Markierung erweitern")});
    for (auto& r : menuRows) rows.push_back(std::move(r));
    for (const auto& b : noteKeyTable()) {
        QString text;
        switch (b.command) {
        case NoteKey::Close:
            text = QStringLiteral("Schließen (fragt nach dem Speichern von Änderungen)");
            break;
        case NoteKey::Ok: text = QStringLiteral("Speichern und schließen"); break;
        case NoteKey::SelectAll: text = QStringLiteral("Ganzen Text markieren"); break;
        // The continue belongs to the loop, not to the switch, so such a binding adds no row.
        case NoteKey::None: continue;
        }
        addRow(rows, {notes, keyText(b.key, b.required), text});
    }
    return rows;
}

} // namespace zf
