#include "storage/store.h"

#include "storage/hextext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zf {

namespace {

void appendText(QByteArray& out, const QString& text, bool encrypted, const TextSealer& seal) {
    if (encrypted && seal) appendHex(out, seal(text));
    else appendHex(out, text);
}

void appendInt(QByteArray& out, qint64 v) { out.append(QByteArray::number(v)); }

void appendEscaped(QByteArray& out, const QString& s) {
    const QByteArray u = s.toUtf8();
    for (const char c : u) {
        if (c == '"' || c == '\\') out.append('\\');
        out.append(c);
    }
}

} // namespace

void appendTerminJSON(QByteArray& out, const TTermin& t, bool encrypted, const TextSealer& seal) {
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
        out.append(t.checkable ? '1' : '0');
    }
    if (t.Typ == kNormal || t.Typ == kAufgabe) {
        out.append(",\"checked\":");
        out.append(t.checked ? '1' : '0');
        out.append(",\"checkable\":");
        out.append(t.checkable ? '1' : '0');
    }
    out.append(",\"Termin\":\"");
    appendText(out, t.Text, encrypted, seal);
    out.append('"');
    if (!t.Links.isEmpty()) {
        out.append(",\"Links\":\"");
        appendText(out, t.Links, encrypted, seal);
        out.append('"');
    }
    if (!t.Liste.isEmpty()) {
        out.append(",\"Liste\":\"");
        appendText(out, t.Liste, encrypted, seal);
        out.append('"');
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
    out.append('}');
}

QString TerminToJSONString(const TTermin& t, bool encrypted, const TextSealer& seal) {
    QByteArray b;
    appendTerminJSON(b, t, encrypted, seal);
    return QString::fromUtf8(b);
}

void FillTermin(const JsonObject& o, TTermin& t) {
    t.TUID = truncateTUID(o.getString("TUID"));
    t.DatumZeit = o.getDouble("Datum");
    t.Timestamp = o.getDouble("TS");
    t.Text = HexStringToStr(o.getString("Termin"));
    t.Links = HexStringToStr(o.getString("Links"));
    t.STException = o.getString("STException");
    t.Typ = static_cast<std::uint8_t>(o.getInt("Typ"));
    t.Rev = static_cast<std::int32_t>(o.getInt("Rev"));
    t.del = static_cast<std::int32_t>(o.getInt("del"));
    t.k = static_cast<std::int32_t>(o.getInt("k"));
    t.checked = false;
    t.checkable = false;
    switch (t.Typ) {
    case kNormal:
        t.checked = o.getBool("checked");
        t.checkable = o.getBool("checkable");
        break;
    case kMehrtaegig:
        t.DatumZeitEnde = static_cast<double>(wholeDay(o.getDouble("DatumEnde")));
        t.TFcolor = static_cast<std::int32_t>(o.getInt("TFcolor"));
        break;
    case kTagesfarbe:
        t.DatumZeitEnde = o.getDouble("DatumEnde");
        t.TFcolor = static_cast<std::int32_t>(o.getInt("TFcolor"));
        break;
    case kSerie:
        t.DatumZeitEnde = o.getDouble("DatumEnde");
        t.STconfi = static_cast<std::int32_t>(o.getInt("STconfi"));
        t.STconfiNumber = static_cast<std::int32_t>(o.getInt("STconfiN"));
        t.checkable = o.getBool("checkable");
        break;
    case kAufgabe:
        t.checked = o.getBool("checked");
        t.checkable = o.getBool("checkable");
        t.Liste = HexStringToStr(o.getString("Liste"));
        break;
    default: break;
    }
}

QByteArray storeFileBytes(const TerminListe& list) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(list.size()) * 220 + 8);
    out.append("\xEF\xBB\xBF[");
    bool first = true;
    for (const auto& t : list) {
        if (!first) out.append(',');
        first = false;
        appendTerminJSON(out, *t);
    }
    out.append("]\r\n");
    return out;
}

Result<ParsedStore> parseStore(const QByteArray& bytes, Kalender& kal) {
    ParsedStore result;
    qsizetype from = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Nothing but blanks: an empty calendar, as a fresh data directory has.
    if (QByteArrayView(bytes).sliced(from).trimmed().isEmpty()) return result;

    const qsizetype end = endOfFirstJsonValue(bytes, from);
    if (end < 0) return Error{QStringLiteral("Die Datei ist abgeschnitten oder unvollständig.")};
    const simdjson::padded_string json(bytes.constData() + from, static_cast<size_t>(end - from));
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const auto err = parser.parse(json).get(root)) {
        if (err == simdjson::UTF8_ERROR) return Error{QStringLiteral("Die Datei ist nicht in UTF-8 gespeichert.")};
        return Error{QStringLiteral("Die Datei enthält kein gültiges JSON (%1).").arg(QString::fromUtf8(simdjson::error_message(err)))};
    }
    simdjson::dom::array arr;
    if (root.get(arr)) return Error{QStringLiteral("Die Datei enthält keine Liste von Terminen.")};
    result.termine.reserve(arr.size());
    qsizetype n = 0;
    for (simdjson::dom::element el : arr) {
        ++n;
        simdjson::dom::object obj;
        if (el.get(obj)) return Error{QStringLiteral("Eintrag %1 der Liste ist kein Termin.").arg(n)};
        auto t = std::make_unique<TTermin>(kal.newTermin());
        FillTermin(JsonObject(obj), *t);
        result.maxRev = std::max(result.maxRev, t->Rev);
        result.termine.push_back(std::move(t));
    }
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
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return fail(f.errorString() + u'.');
    auto parsed = parseStore(bytes, kal);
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

Result<QString> TerminStore::setAsideUnreadable() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString target = path() + QStringLiteral(".unlesbar-") + stamp;
    if (QFile::exists(path()) && !QFile::rename(path(), target))
        return Error{QStringLiteral("Die Termindatei „%1“ konnte nicht umbenannt werden.").arg(QDir::toNativeSeparators(path()))};
    blockReason_.clear();
    return target;
}

} // namespace zf
