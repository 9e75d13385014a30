#pragma once
// Free text beside the entries: one note file per day, the notes window's rules, the gathered notes of the
// marked days, the to-do pad's file and the personal help page. The windows show the texts and ask the
// questions; everything that decides or touches a file is here.
#include "core/notefiles.h"
#include "core/result.h"
#include "storage/atomicfile.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <span>
#include <vector>

namespace zf {

namespace notes_text {
inline const QString kWindowCaptionPrefix = QStringLiteral("Notizen zum ");
inline const QString kLoeschen = QStringLiteral("Löschen");
inline const QString kDrucken = QStringLiteral("Drucken");
inline const QString kAbbrechen = QStringLiteral("Abbrechen");
inline const QString kOk = QStringLiteral("Ok");
inline const QString kLoeschenHint =
    QStringLiteral("Löscht die Notizen. [Strg.+a und Entf]. Danach Speichern  nicht vergessen.");
inline const QString kDruckenHint = QStringLiteral("Druckt die Notizen zu diesem Tag.");
inline const QString kAbbrechenHint =
    QStringLiteral("Schließt das Notizenfenster und verwirft die Änderungen. [ESC]");
inline const QString kOkHint =
    QStringLiteral("Schließt das Fenster und speichert die Notizen [Strg.+Enter] oder [Strg.+ s]");
inline const QString kSaveQuestion = QStringLiteral("Möchten Sie die Änderungen der Notiz speichern?");
inline const QString kNoNotesFound = QStringLiteral("Zu den markierten Tagen wurden keine Notizen gefunden.");

inline const QString kTodoHeading = QStringLiteral("Notizen");
inline const QString kTodoHint = QStringLiteral("Kleine to-do-Liste für alle anstehenden Arbeiten.[F8]");
inline const QString kTodoMissing =
    QStringLiteral("Fehler: Todo-Datei \"Todo.txt\" nicht gefunden. Neu erzeugt!");
inline const QString kTodoFirstLine = QStringLiteral("-Notizen-");

inline const QString kHelpPage = QStringLiteral("Meine Hilfe");
inline const QString kShortcutPage = QStringLiteral("Tastenkürzel");
} // namespace notes_text

inline const QString kTodoFileName = QStringLiteral("Todo.txt");
inline const QString kMyHelpFileName = QStringLiteral("MeineHilfe.txt");
inline const QString kAllNotesFileName = QStringLiteral("AlleNotizen.txt");

// "yyyy-mm-dd.txt" of a date.
QString noteFileName(double date);
QString noteFilePath(const QString& dataDir, double date);
// "Notizen zum " + "dddd, dd.mm.yyyy".
QString notesCaption(double date);

// A text field's content as file lines and back. An empty text has no lines; a final line end keeps its
// empty line, so that what was written reads back unchanged.
QStringList textToLines(const QString& text);
QString linesToText(const QStringList& lines);

// The day note's text; a day without a note has an empty one. A note that exists but cannot be read is an
// error, so that nothing ever overwrites it.
Result<QString> loadDayNote(const QString& dataDir, double date);
// Text with at least one line: written (created or replaced); otherwise the file is deleted when it exists.
// The note-file list follows.
Status saveDayNote(const QString& dataDir, double date, const QString& text, NoteFileList& notes,
                   const WriteOptions& opt = {});

// Keys of the notes window, which sees every key first, also while a button has the focus.
enum class NoteKey { None, Close, Ok, SelectAll };
struct NoteKeyBinding {
    int key = 0;
    Qt::KeyboardModifiers required;
    NoteKey command = NoteKey::None;
};
std::span<const NoteKeyBinding> noteKeyTable();
NoteKey noteKeyFor(int key, Qt::KeyboardModifiers mods);

// One use of the notes window: the date, the changed flag and the commands of its buttons. The window holds
// the text and passes it in.
class DayNoteSession {
public:
    DayNoteSession(QString dataDir, NoteFileList& notes) : dataDir_(std::move(dataDir)), notes_(&notes) {}
    void setWriteOptions(const WriteOptions& opt) { opt_ = opt; }

    // The text to show for the date. On an error the window must not open.
    Result<QString> open(double date);
    double date() const { return date_; }
    QString caption() const { return notesCaption(date_); }
    QString filePath() const { return noteFilePath(dataDir_, date_); }

    bool changed() const { return changed_; }
    void edited() { changed_ = true; }
    void shown() { changed_ = false; }

    // "Ok": saves or deletes; the flag is cleared only when that worked (the window then closes).
    Status ok(const QString& text);
    // "Löschen": the window empties its text and does "Ok".
    Status loeschen() { return ok(QString()); }
    // "Abbrechen": nothing is saved.
    void abbrechen() { changed_ = false; }
    // Closing by Esc or the window's close button asks kSaveQuestion first.
    bool mustAsk(const QString& text) const { return changed_ && !text.isEmpty(); }
    // The answer to kSaveQuestion: Yes does "Ok", No does "Abbrechen". On an error the window stays open.
    Status answer(bool yes, const QString& text);
    // After the window has closed: the note-file list is read again; true when the day now has a note.
    bool closed();

private:
    QString dataDir_;
    NoteFileList* notes_;
    WriteOptions opt_;
    double date_ = 0;
    bool changed_ = false;
};

// "Notizen in ein gemeinsames Dokument kopieren": the notes of the given days (the marked rows in row
// order) into "AlleNotizen.txt", which is written also when it stays empty.
struct GatheredNotes {
    QString path;
    QStringList lines;
    int notes = 0;
    // Without the print window: open the file when it has text, otherwise show kNoNotesFound.
    bool openFile = false;
    QString message;
};
Result<GatheredNotes> gatherNotes(const QString& dataDir, const std::vector<double>& markedDates,
                                  const NoteFileList& notes, bool printing, const WriteOptions& opt = {});
// The header line of one day's block: "dd.mm.yyyy dddd Tag:<day of year> KW:<ISO week> ".
QString gatheredNoteHeader(double date);

struct PadLoad {
    QString text;
    QString message; // for the user; empty when there is nothing to say
};

// A text file of the data directory that a text field edits, with its changed flag: the to-do pad and the
// personal help page. A file that exists but could not be read is never written over.
class PadFile {
public:
    PadFile(QString dataDir, QString fileName);
    void setWriteOptions(const WriteOptions& opt) { opt_ = opt; }
    // Nothing is saved to the new folder before it was read there.
    void setDataDir(QString dataDir) {
        dataDir_ = std::move(dataDir);
        loaded_ = false;
    }
    QString path() const;

    bool changed() const { return changed_; }
    void edited() { changed_ = true; }
    // False after a failed read, until a read succeeds.
    bool loaded() const { return loaded_; }

    // When changed: writes the text and clears the flag. Nothing to do is success.
    Status save(const QString& text);

protected:
    // Starts a load: the flag is cleared; an existing file is read into `out` (an unreadable one leaves the
    // message and blocks saving). False when the file does not exist.
    bool loadExisting(PadLoad& out);

    QString dataDir_;
    QString fileName_;
    WriteOptions opt_;
    bool changed_ = false;
    bool loaded_ = false;
};

class TodoFile : public PadFile {
public:
    explicit TodoFile(QString dataDir) : PadFile(std::move(dataDir), kTodoFileName) {}
    // At every show sequence. A missing file gives the message, the line "-Notizen-" and a new file.
    PadLoad load();
};

class MyHelpFile : public PadFile {
public:
    explicit MyHelpFile(QString dataDir) : PadFile(std::move(dataDir), kMyHelpFileName) {}
    // When the help window is created. A missing file gives the default page, which is written only once it
    // is edited.
    PadLoad load();
};
QStringList myHelpDefaultLines();

// The help window's page of keyboard shortcuts, built from the key tables.
struct ShortcutRow {
    QString group;
    QString keys;
    QString description;
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};
QString keyText(int key, Qt::KeyboardModifiers mods);
std::vector<ShortcutRow> shortcutRows();

} // namespace zf
