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

class TerminStore {
public:
    explicit TerminStore(QString dataDir);

    QString path() const;
    static QString fileName() { return QStringLiteral("termine.dat"); }

    // Reads termine.dat into the entry list and starts a new day index. A missing or empty file gives an
    // empty list. An unreadable file leaves the list empty, is reported, and blocks every later save.
    // `bytesRead`, when given, receives the file's content as it was read.
    Status TermineLaden(Kalender& kal, QByteArray* bytesRead = nullptr);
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
    QString dataDir_;
    QString blockReason_;
    int localRevision_ = 0;
};

} // namespace zf
