#include "storage/store.h"

#include "storage/hextext.h"
#include "storage/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace zf {

namespace {

void appendText(std::string& out, const QString& text, bool encrypted, const TextSealer& seal) {
    if (encrypted && seal) appendHex(out, seal(text));
    else appendHex(out, text);
}

// The whole-day part as a decimal integer; a day number beyond every calendar (a damaged or foreign file)
// is written back as it was read rather than clamped, so that a save changes nothing of it.
void appendWholeDay(std::string& out, double dt) {
    const double day = std::isfinite(dt) ? std::trunc(dt) : 0.0;
    if (day > -9.0e15 && day < 9.0e15) appendInt(out, static_cast<qint64>(day));
    else appendNumber(out, day);
}

} // namespace

void appendTerminJSON(std::string& out, const TTermin& t, bool encrypted, const TextSealer& seal) {
    out.append("{\"Typ\":");
    appendInt(out, t.Typ);
    out.append(",\"Datum\":");
    appendNumber(out, t.DatumZeit);
    const bool end = t.Typ == kMehrtaegig || t.Typ == kSerie || t.Typ == kTagesfarbe;
    if (end) {
        out.append(",\"DatumEnde\":");
        appendWholeDay(out, t.DatumZeitEnde);
    }
    if (t.Typ == kMehrtaegig || t.Typ == kTagesfarbe) {
        out.append(",\"TFcolor\":");
        appendInt(out, t.TFcolor);
    }
    if (t.Typ == kSerie) {
        out.append(",\"STconfi\":");
        appendInt(out, t.STconfi);
        out.append(",\"STconfiN\":");
        appendInt(out, t.STconfiNumber);
        out.append(",\"STException\":\"");
        appendJsonEscaped(out, t.STException);
        out.append("\",\"checkable\":");
        out += t.checkable ? '1' : '0';
    }
    if (t.Typ == kNormal || t.Typ == kAufgabe) {
        out.append(",\"checked\":");
        out += t.checked ? '1' : '0';
        out.append(",\"checkable\":");
        out += t.checkable ? '1' : '0';
    }
    out.append(",\"Termin\":\"");
    appendText(out, t.Text, encrypted, seal);
    out += '"';
    if (!t.Links.isEmpty()) {
        out.append(",\"Links\":\"");
        appendText(out, t.Links, encrypted, seal);
        out += '"';
    }
    if (!t.Liste.isEmpty()) {
        out.append(",\"Liste\":\"");
        appendText(out, t.Liste, encrypted, seal);
        out += '"';
    }
    out.append(",\"TUID\":\"");
    appendJsonEscaped(out, t.TUID);
    out.append("\",\"TS\":");
    appendNumber(out, t.Timestamp);
    out.append(",\"Rev\":");
    appendInt(out, t.Rev);
    if (t.del == 1) out.append(",\"del\":1");
    if (t.k > 0) {
        out.append(",\"k\":");
        appendInt(out, t.k);
    }
    out += '}';
}

QString TerminToJSONString(const TTermin& t, bool encrypted, const TextSealer& seal) {
    std::string b;
    appendTerminJSON(b, t, encrypted, seal);
    return QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
}

namespace {

// The keys an entry object may have; one pass over the object finds them all.
enum Key {
    kTyp,
    kDatum,
    kDatumEnde,
    kTFcolor,
    kSTconfi,
    kSTconfiN,
    kSTException,
    kChecked,
    kCheckable,
    kTermin,
    kLinks,
    kListe,
    kTUID,
    kTS,
    kRev,
    kDel,
    kK,
    kKeyCount
};

int keyOf(std::string_view k) {
    static constexpr std::string_view kNames[kKeyCount] = {
        "Typ",         "Datum",   "DatumEnde", "TFcolor", "STconfi", "STconfiN",
        "STException", "checked", "checkable", "Termin",  "Links",   "Liste",
        "TUID",        "TS",      "Rev",       "del",     "k"};
    // Called for every field of every entry: the length and first letter leave at most two candidates.
    auto is = [&](Key key) { return kNames[key] == k ? static_cast<int>(key) : -1; };
    switch (k.size()) {
    case 1: return is(kK);
    case 2: return is(kTS);
    case 3: return k[0] == 'T' ? is(kTyp) : k[0] == 'R' ? is(kRev) : is(kDel);
    case 4: return is(kTUID);
    case 5: return k[0] == 'D' ? is(kDatum) : k[3] == 'k' ? is(kLinks) : is(kListe);
    case 6: return is(kTermin);
    case 7: return k[0] == 'T' ? is(kTFcolor) : k[0] == 'S' ? is(kSTconfi) : is(kChecked);
    case 8: return is(kSTconfiN);
    case 9: return k[0] == 'D' ? is(kDatumEnde) : is(kCheckable);
    case 11: return is(kSTException);
    default: return -1;
    }
}

// An absent key is a None scalar and reads as 0, false or the empty text.
struct Fields {
    // Only the slots of keys found are written: clearing all of them for every entry cost more than reading
    // it.
    union Slot {
        Slot() {}
        JsonScalar value;
    } slot[kKeyCount];
    std::uint32_t found = 0;
    // The first of duplicate keys counts.
    bool wants(int k) const { return k >= 0 && !((found >> k) & 1u); }
    void set(int k, JsonScalar value) {
        slot[k].value = value;
        found |= 1u << k;
    }
    const JsonScalar& v(Key k) const {
        static const JsonScalar kAbsent;
        return (found >> k) & 1u ? slot[k].value : kAbsent;
    }
    double d(Key k) const { return v(k).toDouble(); }
    std::int32_t i(Key k) const { return static_cast<std::int32_t>(v(k).toInt()); }
    bool b(Key k) const { return v(k).toBool(); }
    QString s(Key k) const { return v(k).toText(); }
    QString hex(Key k) const { return v(k).toHexText(); }
};

void fill(const Fields& f, TTermin& t);

} // namespace

void FillTermin(const JsonObject& o, TTermin& t) {
    Fields f;
    for (const auto field : o.raw())
        if (const int k = keyOf(field.key); f.wants(k)) f.set(k, JsonScalar::of(field.value));
    fill(f, t);
}

namespace {

// Every field but the texts that need decoding or a copy; STException is rare and kept here.
void fillHead(const Fields& f, TTermin& t) {
    t.DatumZeit = f.d(kDatum);
    t.Timestamp = f.d(kTS);
    t.STException = f.s(kSTException);
    t.Typ = static_cast<std::uint8_t>(f.i(kTyp));
    t.Rev = f.i(kRev);
    t.del = f.i(kDel);
    t.k = f.i(kK);
    t.checked = false;
    t.checkable = false;
    switch (t.Typ) {
    case kNormal:
        t.checked = f.b(kChecked);
        t.checkable = f.b(kCheckable);
        break;
    case kMehrtaegig:
        t.DatumZeitEnde = std::trunc(f.d(kDatumEnde));
        t.TFcolor = f.i(kTFcolor);
        break;
    case kTagesfarbe:
        t.DatumZeitEnde = f.d(kDatumEnde);
        t.TFcolor = f.i(kTFcolor);
        break;
    case kSerie:
        t.DatumZeitEnde = f.d(kDatumEnde);
        t.STconfi = f.i(kSTconfi);
        t.STconfiNumber = f.i(kSTconfiN);
        t.checkable = f.b(kCheckable);
        break;
    case kAufgabe:
        t.checked = f.b(kChecked);
        t.checkable = f.b(kCheckable);
        break;
    default: break;
    }
}

void fillTexts(const Fields& f, TTermin& t) {
    t.TUID = truncateTUID(f.s(kTUID));
    t.Text = f.hex(kTermin);
    t.Links = f.hex(kLinks);
    if (t.Typ == kAufgabe) t.Liste = f.hex(kListe);
}

void fill(const Fields& f, TTermin& t) {
    fillHead(f, t);
    fillTexts(f, t);
}

} // namespace

QByteArray storeFileBytes(const TerminListe& list) {
    std::string out;
    out.reserve(list.size() * 220 + 8);
    out.append("\xEF\xBB\xBF[");
    bool first = true;
    for (const auto& t : list) {
        if (!first) out += ',';
        first = false;
        appendTerminJSON(out, *t);
    }
    out.append("]\r\n");
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Large buffers filled once from end to end: huge pages, where the system grants them on request, save most
// of the page faults, which otherwise cost more than the parse itself.
void preferHugePages(const void* data, std::size_t bytes) {
    constexpr std::size_t kWorthIt = std::size_t(4) << 20;
    if (bytes < kWorthIt) return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    // Only a hint: where it is refused, the pages come one by one as before.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): madvise wants the page-aligned address as a pointer.
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

// `json` is the text after a byte-order mark of `skipped` bytes; positions are named in the whole file.
Error syntaxError(simdjson::error_code err, QByteArrayView json, qsizetype skipped) {
    QString why;
    switch (err) {
    case simdjson::UTF8_ERROR: why = QStringLiteral("Die Datei ist nicht in UTF-8 gespeichert."); break;
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
    case simdjson::UNCLOSED_STRING:
    case simdjson::EMPTY: why = QStringLiteral("Die Datei ist abgeschnitten oder unvollständig."); break;
    case simdjson::INCORRECT_TYPE: why = QStringLiteral("Die Datei enthält keine Liste von Terminen."); break;
    case simdjson::UNESCAPED_CHARS:
        why = QStringLiteral("Ein Text in der Datei enthält ein Steuerzeichen.");
        break;
    case simdjson::STRING_ERROR:
        why = QStringLiteral("Ein Text in der Datei enthält eine ungültige Escape-Folge.");
        break;
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE:
        why = QStringLiteral("Die Datei enthält eine ungültige oder zu große Zahl.");
        break;
    case simdjson::DEPTH_ERROR:
        why = QStringLiteral("Die Datei ist tiefer als %1 Ebenen verschachtelt.").arg(kStoreMaxDepth);
        break;
    case simdjson::MEMALLOC:
    case simdjson::CAPACITY: why = QStringLiteral("Zum Lesen der Datei reicht der Speicher nicht."); break;
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR: why = QStringLiteral("Die Datei enthält einen ungültigen Wert."); break;
    default: break;
    }
    if (why.isEmpty()) {
        // Text after a complete list is the damage worth naming: a hand edit or two files run together.
        const QByteArray text = json.toByteArray();
        qsizetype i = 0;
        while (i < text.size() && isBlank(text.at(i))) ++i;
        const qsizetype end = i < text.size() && text.at(i) == '[' ? endOfFirstJsonValue(text, i) : -1;
        if (end > 0) {
            i = end;
            while (i < text.size() && isBlank(text.at(i))) ++i;
            if (i < text.size())
                why = QStringLiteral("Nach dem Ende der Terminliste folgt weiterer Text (ab Byte %1).")
                          .arg(skipped + i + 1);
        }
    }
    if (why.isEmpty())
        why = QStringLiteral("Die Datei enthält kein gültiges JSON: Klammern, Kommas, Anführungszeichen oder "
                             "Schlüssel stimmen nicht (Fehler %1).")
                  .arg(int(err));
    return Error{why};
}

} // namespace

const JsonScalar& StoredEntry::text() const { return static_cast<const Fields*>(fields_)->v(kTermin); }

TTermin StoredEntry::entry() const {
    TTermin t = head_;
    fillTexts(*static_cast<const Fields*>(fields_), t);
    return t;
}

Result<int> scanStore(const QByteArray& bytes, const std::function<void(const StoredEntry&)>& each) {
    const qsizetype from = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView json = QByteArrayView(bytes).sliced(from);
    if (bytes.size() > kStoreMaxBytes)
        return Error{QStringLiteral("Die Datei ist mit %1 MB größer als die erlaubten %2 MB.")
                         .arg(megabytes(bytes.size()), megabytes(kStoreMaxBytes))};
    // Nothing but blanks: an empty calendar, as a fresh data directory has.
    if (std::all_of(json.begin(), json.end(), isBlank)) return 0;

    // The whole text is validated before one entry is taken: a value that is not JSON anywhere, or text
    // after the list, means the file is damaged, and the next save would make a partial reading final.
    // One parser for every load of the run: a reload finds its buffers ready.
    thread_local simdjson::dom::parser parser;
    if (parser.allocate(static_cast<size_t>(json.size()), kStoreMaxDepth) != simdjson::SUCCESS)
        return syntaxError(simdjson::MEMALLOC, json, from);
    // Lower bounds of what the parser holds for that capacity: its tape, strings and structural indexes.
    const auto capacity = static_cast<std::size_t>(json.size());
    preferHugePages(parser.doc.tape.get(), capacity * sizeof(std::uint64_t));
    preferHugePages(parser.doc.string_buf.get(), capacity * 5 / 3);
    if (parser.implementation)
        preferHugePages(parser.implementation->structural_indexes.get(), capacity * sizeof(std::uint32_t));
    // With room for the parser's padding behind the text, no copy of the whole text is made.
    const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    simdjson::dom::element doc;
    if (auto err = parser.parse(json.data(), static_cast<size_t>(json.size()), !padded).get(doc))
        return syntaxError(err, json, from);
    simdjson::dom::array arr;
    if (auto err = doc.get_array().get(arr)) return syntaxError(err, json, from);

    int maxRev = 0;
    qsizetype n = 0;
    StoredEntry entry;
    Fields f;
    entry.fields_ = &f;
    for (const simdjson::dom::element element : arr) {
        ++n;
        simdjson::dom::object obj;
        if (element.get_object().get(obj))
            return Error{QStringLiteral("Eintrag %1 der Liste ist kein Termin.").arg(n)};
        f.found = 0;
        for (const auto field : obj)
            if (const int k = keyOf(field.key); f.wants(k)) f.set(k, JsonScalar::of(field.value));
        // Fields of other kinds keep their defaults, as in a new entry.
        entry.head_ = TTermin{};
        fillHead(f, entry.head_);
        maxRev = std::max(maxRev, entry.head_.Rev);
        each(entry);
    }
    return maxRev;
}

Result<ParsedStore> parseStore(const QByteArray& bytes) {
    ParsedStore result;
    const Result<int> scanned = scanStore(bytes, [&](const StoredEntry& e) {
        auto t = std::make_unique<TTermin>(e.entry());
        result.termine.push_back(std::move(t));
    });
    if (!scanned) return Error{scanned.error()};
    result.maxRev = *scanned;
    return result;
}

TerminStore::TerminStore(QString dataDir) : dataDir_(std::move(dataDir)) {}

QString TerminStore::path() const { return QDir(dataDir_).filePath(fileName()); }

Result<QByteArray> readStoreFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return Error{f.errorString() + u'.'};
    const qint64 size = f.size();
    // Refused before reading: a huge file would take its size in memory several times over.
    if (size > kStoreMaxBytes)
        return Error{QStringLiteral("Sie ist mit %1 MB größer als die erlaubten %2 MB.")
                         .arg(megabytes(size), megabytes(kStoreMaxBytes))};
    // Room for the parser's padding saves a copy of the whole text; the bytes come in one read.
    QByteArray bytes;
    bytes.reserve(size + qint64(simdjson::SIMDJSON_PADDING) + 1);
    bytes.resize(size);
    preferHugePages(bytes.constData(), static_cast<std::size_t>(size));
    qint64 got = 0;
    errno = 0;
    while (got < size) {
        const ssize_t n = ::read(f.handle(), bytes.data() + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    if (got != size)
        return Error{(errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                 : QStringLiteral("Die Datei wurde beim Lesen kürzer")) +
                     u'.'};
    return bytes;
}

Status TerminStore::failLoad(const QString& why) {
    blockReason_ =
        QStringLiteral("Die Termindatei „%1“ kann nicht gelesen werden. %2 Sie wird nicht überschrieben: "
                       "bis sie ersetzt, repariert oder beiseitegelegt ist, werden keine Änderungen "
                       "gespeichert.")
            .arg(QDir::toNativeSeparators(path()), why);
    return Status(Error{blockReason_});
}

Result<std::optional<QByteArray>> TerminStore::readForLoad() {
    localRevision_ = 0;
    blockReason_.clear();
    if (!QFile::exists(path())) return std::optional<QByteArray>{};
    auto read = readStoreFile(path());
    if (!read) return Error{failLoad(read.error()).error()};
    return std::optional<QByteArray>(std::move(*read));
}

Status TerminStore::TermineLaden(Kalender& kal, QByteArray* bytesRead) {
    kal.replaceAll({});
    auto read = readForLoad();
    if (!read) return Error{read.error()};
    if (!*read) return {};
    const QByteArray& bytes = **read;
    auto parsed = parseStore(bytes);
    if (!parsed) return failLoad(parsed.error());
    localRevision_ = parsed->maxRev;
    kal.replaceAll(std::move(parsed->termine));
    if (bytesRead) *bytesRead = std::move(**read);
    return {};
}

Status TerminStore::scan(const std::function<void(const StoredEntry&)>& each) {
    auto read = readForLoad();
    if (!read) return Error{read.error()};
    if (!*read) return {};
    const Result<int> scanned = scanStore(**read, each);
    if (!scanned) return failLoad(scanned.error());
    localRevision_ = *scanned;
    return {};
}

Status TerminStore::loadSome(Kalender& kal, const std::function<bool(const TTermin& head)>& keep,
                             std::vector<int>* positions) {
    kal.replaceAll({});
    if (positions) positions->clear();
    TerminListe list;
    int n = 0;
    Status st = scan([&](const StoredEntry& e) {
        if (keep(e.head())) {
            list.push_back(std::make_unique<TTermin>(e.entry()));
            if (positions) positions->push_back(n);
        }
        ++n;
    });
    if (!st) {
        if (positions) positions->clear();
        return st;
    }
    kal.replaceAll(std::move(list));
    blockReason_ = QStringLiteral("Es wurde nur ein Teil der Termine gelesen; gespeichert wird so nichts.");
    return {};
}

Status TerminStore::TermineSpeichern(const Kalender& kal, const WriteOptions& opt) {
    if (isBlocked())
        return Error{
            QStringLiteral("Die Termine wurden nicht gespeichert, weil die vorhandene Termindatei nicht "
                           "gelesen werden konnte.\n\n") +
            blockReason_};
    return writeFileAtomic(path(), storeFileBytes(kal.termine()), opt);
}

Status TerminStore::resetSyncInformation(Kalender& kal) {
    for (int i = 0; i < kal.count(); ++i) kal.at(i).Rev = 0;
    localRevision_ = 0;
    return TermineSpeichern(kal);
}

Result<QString> TerminStore::setAsideUnreadable() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString target = path() + QStringLiteral(".unlesbar-") + stamp;
    if (QFile::exists(path()) && !QFile::rename(path(), target))
        return Error{QStringLiteral("Die Termindatei „%1“ konnte nicht umbenannt werden.")
                         .arg(QDir::toNativeSeparators(path()))};
    blockReason_.clear();
    return target;
}

} // namespace zf
