#pragma once
// termine.dat: every entry of the user, deleted ones included, as one JSON array.
#include "core/kalender.h"
#include "core/result.h"
#include "core/termin.h"
#include "storage/atomicfile.h"
#include "storage/json.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zf {

// Enciphers a text for the server or an exchange file; supplied by the sync cipher.
using TextSealer = std::function<QString(const QString&)>;

// The object text of one entry; with `encrypted`, Termin, Links and Liste carry the sealed texts.
QString TerminToJSONString(const TTermin& t, bool encrypted = false, const TextSealer& seal = {});
void appendTerminJSON(std::string& out, const TTermin& t, bool encrypted = false,
                      const TextSealer& seal = {});

// Fills an entry from one parsed object; absent keys read as 0, false or the empty text.
void FillTermin(const JsonObject& o, TTermin& t);

// The whole file text: byte-order mark, the array on one line, CR LF.
QByteArray storeFileBytes(const TerminListe& list);

// Limits for reading a store: far beyond what 30001 entries with long texts take (about 7 MB for ordinary
// ones), small enough that a stray or hostile file cannot exhaust memory. Entries are flat objects.
inline constexpr qint64 kStoreMaxBytes = qint64(256) * 1024 * 1024;
inline constexpr std::size_t kStoreMaxDepth = 64;

struct ParsedStore {
    TerminListe termine;
    int maxRev = 0;
};
// Reads a store's bytes (with or without byte-order mark). Blanks only (space, tab, CR, LF) are the empty
// store. Anything else must be one JSON array of objects in UTF-8 with nothing but blanks after it; text
// that is not JSON anywhere in the file, nesting beyond kStoreMaxDepth or more than kStoreMaxBytes fail
// with a German message.
Result<ParsedStore> parseStore(const QByteArray& bytes);

// A store file's bytes with room for the parser's padding; refused above the size cap (German message).
Result<QByteArray> readStoreFile(const QString& path);

// One entry of a store being read, before its texts are taken: head() has every field but Text, Links,
// Liste and TUID, filled by FillTermin's rules, so that a reader can pass over an entry it does not want
// without decoding or copying any of its texts.
class StoredEntry {
public:
    const TTermin& head() const { return head_; }
    // "Termin" as stored: hexadecimal digits, unless the file has something else there.
    const JsonScalar& text() const;
    // The whole entry, as loading gives it.
    TTermin entry() const;

private:
    friend Result<int> scanStore(const QByteArray& bytes,
                                 const std::function<void(const StoredEntry&)>& each);
    StoredEntry() = default;
    TTermin head_;
    const void* fields_ = nullptr;
};

// Reads a store's bytes as strictly as parseStore and hands every entry to `each` in stored order; gives the
// highest revision. On failure `each` may have seen entries before the damage.
Result<int> scanStore(const QByteArray& bytes, const std::function<void(const StoredEntry&)>& each);

class TerminStore {
public:
    explicit TerminStore(QString dataDir);

    QString path() const;
    static QString fileName() { return QStringLiteral("termine.dat"); }

    // Reads termine.dat into the entry list and starts a new day index. A missing or empty file gives an
    // empty list. An unreadable file leaves the list empty, is reported, and blocks every later save.
    // `bytesRead`, when given, receives the file's content as it was read.
    Status TermineLaden(Kalender& kal, QByteArray* bytesRead = nullptr);
    // For a command that writes nothing: loads only the entries that `keep` takes by their head (the file is
    // read and checked whole, as by TermineLaden); `positions` receives each loaded entry's place in the
    // file. The list is not the store's, so every later save is refused.
    Status loadSome(Kalender& kal, const std::function<bool(const TTermin& head)>& keep,
                    std::vector<int>* positions = nullptr);
    // For a command that writes nothing: every entry as read, without a list (see scanStore). A file that
    // cannot be read is reported as by TermineLaden.
    Status scan(const std::function<void(const StoredEntry&)>& each);
    // Writes the whole entry list; refused while the file on disk could not be read.
    Status TermineSpeichern(const Kalender& kal, const WriteOptions& opt = {});

    // The highest revision of the last load: where the synchronisation starts from.
    int localRevision() const { return localRevision_; }
    void setLocalRevision(int rev) { localRevision_ = rev; }

    // Forgets what the server knows: every entry's revision and the mark back to 0, then saves.
    Status resetSyncInformation(Kalender& kal);

    bool isBlocked() const { return !blockReason_.isEmpty(); }
    const QString& blockReason() const { return blockReason_; }
    // Moves an unreadable file aside under a new name so that saving may go on; returns the new path.
    Result<QString> setAsideUnreadable();

private:
    // The file's bytes for a load; a missing file gives none. A failure blocks every later save.
    Result<std::optional<QByteArray>> readForLoad();
    Status failLoad(const QString& why);

    QString dataDir_;
    QString blockReason_;
    int localRevision_ = 0;
};

} // namespace zf
