#include "storage/store.h"

#include "storage/hextext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>

namespace zf {

namespace {

void appendText(std::string& out, const QString& text, bool encrypted, const TextSealer& seal) {
    if (encrypted && seal) appendHex(out, seal(text));
    else appendHex(out, text);
}

void appendEscaped(std::string& out, const QString& s) {
    bool ascii = true;
    for (const QChar c : s) ascii = ascii && c.unicode() < 0x80;
    const QByteArray u = ascii ? QByteArray() : s.toUtf8();
    auto put = [&](char c) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    };
    if (ascii) {
        for (const QChar c : s) put(static_cast<char>(c.unicode()));
    } else {
        for (const char c : u) put(c);
    }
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
        appendInt(out, wholeDay(t.DatumZeitEnde));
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
        appendEscaped(out, t.STException);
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
    appendEscaped(out, t.TUID);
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
enum Key { kTyp, kDatum, kDatumEnde, kTFcolor, kSTconfi, kSTconfiN, kSTException, kChecked, kCheckable, kTermin,
           kLinks, kListe, kTUID, kTS, kRev, kDel, kK, kKeyCount };

int keyOf(std::string_view k) {
    static constexpr std::string_view kNames[kKeyCount] = {
        "Typ",     "Datum",     "DatumEnde", "TFcolor", "STconfi", "STconfiN", "STException", "checked", "checkable",
        "Termin",  "Links",     "Liste",     "TUID",    "TS",      "Rev",      "del",         "k"};
    for (int i = 0; i < kKeyCount; ++i)
        if (kNames[i] == k) return i;
    return -1;
}

// An absent key is a None scalar and reads as 0, false or the empty text.
struct Fields {
    JsonScalar v[kKeyCount];
    bool has[kKeyCount] = {};
    void set(int k, JsonScalar value) {
        if (k >= 0 && !has[k]) { // the first of duplicate keys counts
            v[k] = value;
            has[k] = true;
        }
    }
    double d(Key k) const { return v[k].toDouble(); }
    std::int32_t i(Key k) const { return static_cast<std::int32_t>(v[k].toInt()); }
    bool b(Key k) const { return v[k].toBool(); }
    QString s(Key k) const { return v[k].toText(); }
    QString hex(Key k) const { return v[k].toHexText(); }
};

void fill(const Fields& f, TTermin& t);

} // namespace

void FillTermin(const JsonObject& o, TTermin& t) {
    Fields f;
    for (const auto field : o.raw()) f.set(keyOf(field.key), JsonScalar::of(field.value));
    fill(f, t);
}

namespace {

void fill(const Fields& f, TTermin& t) {
    t.TUID = truncateTUID(f.s(kTUID));
    t.DatumZeit = f.d(kDatum);
    t.Timestamp = f.d(kTS);
    t.Text = f.hex(kTermin);
    t.Links = f.hex(kLinks);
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
        t.DatumZeitEnde = static_cast<double>(wholeDay(f.d(kDatumEnde)));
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
        t.Liste = f.hex(kListe);
        break;
    default: break;
    }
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

Error syntaxError(simdjson::error_code err) {
    switch (err) {
    case simdjson::UTF8_ERROR: return Error{QStringLiteral("Die Datei ist nicht in UTF-8 gespeichert.")};
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
    case simdjson::UNCLOSED_STRING:
    case simdjson::EMPTY: return Error{QStringLiteral("Die Datei ist abgeschnitten oder unvollständig.")};
    case simdjson::INCORRECT_TYPE: return Error{QStringLiteral("Die Datei enthält keine Liste von Terminen.")};
    default:
        return Error{QStringLiteral("Die Datei enthält kein gültiges JSON (%1).").arg(QString::fromUtf8(simdjson::error_message(err)))};
    }
}

// Reads the array of entry objects in one pass; any error leaves `out` incomplete and is returned.
simdjson::error_code readEntries(simdjson::ondemand::parser& parser, simdjson::padded_string_view json,
                                 ParsedStore& out, qsizetype& badElement) {
    simdjson::ondemand::document doc;
    if (auto err = parser.iterate(json).get(doc)) return err;
    simdjson::ondemand::array arr;
    if (auto err = doc.get_array().get(arr)) return err;
    qsizetype n = 0;
    for (auto element : arr) {
        ++n;
        simdjson::ondemand::object obj;
        if (auto err = element.get_object().get(obj)) {
            badElement = n;
            return err;
        }
        Fields f;
        for (auto result : obj) {
            simdjson::ondemand::field field;
            if (auto err = std::move(result).get(field)) return err;
            // Keys are plain ASCII: compare them in place unless they hold an escape.
            std::string_view key;
            const char* raw = field.key().raw();
            const char* endQuote = raw;
            while (*endQuote != '"' && *endQuote != '\\') ++endQuote;
            if (*endQuote == '"') key = std::string_view(raw, static_cast<size_t>(endQuote - raw));
            else if (auto err = field.unescaped_key().get(key)) return err;
            const int k = keyOf(key);
            if (k >= 0 && !f.has[k]) f.set(k, JsonScalar::of(field.value()));
        }
        // FillTermin's rules set the identifier and time stamp in every case, so no fresh pair is drawn here.
        auto t = std::make_unique<TTermin>();
        fill(f, *t);
        out.maxRev = std::max(out.maxRev, t->Rev);
        out.termine.push_back(std::move(t));
    }
    return simdjson::SUCCESS;
}

} // namespace

Result<ParsedStore> parseStore(const QByteArray& bytes) {
    const qsizetype from = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Nothing but blanks: an empty calendar, as a fresh data directory has.
    if (QByteArrayView(bytes).sliced(from).trimmed().isEmpty()) return ParsedStore{};

    simdjson::ondemand::parser parser;
    ParsedStore result;
    qsizetype badElement = 0;
    simdjson::error_code err;
    if (bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING)) {
        // Read with room for the parser's padding: no copy of the whole text.
        const simdjson::padded_string_view json(bytes.constData() + from, static_cast<size_t>(bytes.size() - from),
                                                static_cast<size_t>(bytes.capacity() - from));
        err = readEntries(parser, json, result, badElement);
    } else {
        const simdjson::padded_string json(bytes.constData() + from, static_cast<size_t>(bytes.size() - from));
        err = readEntries(parser, json, result, badElement);
    }
    if (err && badElement == 0) {
        // Text after the first value is ignored; find where that value ends and read only it.
        const qsizetype end = endOfFirstJsonValue(bytes, from);
        if (end < 0) return Error{QStringLiteral("Die Datei ist abgeschnitten oder unvollständig.")};
        if (end < bytes.size()) {
            result = ParsedStore{};
            const simdjson::padded_string json(bytes.constData() + from, static_cast<size_t>(end - from));
            err = readEntries(parser, json, result, badElement);
        }
    }
    if (badElement > 0) return Error{QStringLiteral("Eintrag %1 der Liste ist kein Termin.").arg(badElement)};
    if (err) return syntaxError(err);
    return result;
}

TerminStore::TerminStore(QString dataDir) : dataDir_(std::move(dataDir)) {}

QString TerminStore::path() const { return QDir(dataDir_).filePath(fileName()); }

Status TerminStore::TermineLaden(Kalender& kal) {
    kal.replaceAll({});
    localRevision_ = 0;
    blockReason_.clear();
    QFile f(path());
    if (!f.exists()) return {};
    auto fail = [&](const QString& why) {
        blockReason_ = QStringLiteral("Die Termindatei „%1“ kann nicht gelesen werden. %2 Sie wird nicht überschrieben: "
                                      "bis sie ersetzt, repariert oder beiseitegelegt ist, werden keine Änderungen "
                                      "gespeichert.")
                           .arg(QDir::toNativeSeparators(path()), why);
        return Status(Error{blockReason_});
    };
    if (!f.open(QIODevice::ReadOnly)) return fail(f.errorString() + u'.');
    // Room for the parser's padding saves a copy of the whole text.
    QByteArray bytes;
    const qint64 size = f.size();
    bytes.reserve(size + qint64(simdjson::SIMDJSON_PADDING) + 1);
    bytes.resize(size);
    const qint64 got = size > 0 ? f.read(bytes.data(), size) : 0;
    if (got != size || f.error() != QFileDevice::NoError) return fail(f.errorString() + u'.');
    auto parsed = parseStore(bytes);
    if (!parsed) return fail(parsed.error());
    localRevision_ = parsed->maxRev;
    kal.replaceAll(std::move(parsed->termine));
    return {};
}

Status TerminStore::TermineSpeichern(const Kalender& kal, const WriteOptions& opt) {
    if (isBlocked())
        return Error{QStringLiteral("Die Termine wurden nicht gespeichert, weil die vorhandene Termindatei nicht "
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
        return Error{QStringLiteral("Die Termindatei „%1“ konnte nicht umbenannt werden.").arg(QDir::toNativeSeparators(path()))};
    blockReason_.clear();
    return target;
}

} // namespace zf
