/*
 * Turns the JSON text of a design file into a GesamtDesign and supplies what painting takes from
 * it: fonts, pen colours and the weekday colour table. setDesignFromFile() drives the loading: it
 * stamps the file, reads it, has parseDesign() fill a fresh record and then moves that record into
 * the chosen target. Parsing lets visitFields() call a Reader once per field, with nested records
 * handled by nested Readers that share one error text. The remaining functions list the design
 * files, pick one by hint and compare file stamps.
 */
#include "display/design.h"

#include "storage/json.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>
#include <limits>
#include <type_traits>

namespace zf {

// The size shrinks as the resolution grows: 12 points at 96 dpi stay 12, but at 144 dpi become 12
// * 96 / 144 = 8.
int fontPointSize(const TFont2& f, int dpi) {
    // An unusable resolution counts as 96, which also keeps the division below from dividing by
    // zero.
    if (dpi <= 0) dpi = 96;
    return static_cast<int>(std::lround(static_cast<double>(f.size) * 96.0 / dpi));
}

QFont toQFont(const TFont2& f, int dpi) {
    QFont font(f.name);
    font.setPointSize(std::max(1, fontPointSize(f, dpi)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underlined);
    font.setStrikeOut(false);
    return font;
}

void applyFont(QPainter& p, const TFont2& f) {
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    p.setFont(toQFont(f, dpi));
    // Starting from the current pen keeps its width and style; only the colour changes.
    QPen pen = p.pen();
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is
    // ignored.
    pen.setColor(QColor(static_cast<int>(f.color & 0xFF), static_cast<int>((f.color >> 8) & 0xFF),
                        static_cast<int>((f.color >> 16) & 0xFF)));
    p.setPen(pen);
}

namespace {

// Walks the record and the JSON object side by side; stops at the first missing or mistyped field.
class Reader {
public:
    Reader(simdjson::dom::object obj, QString prefix, QString& error)
        : obj_(obj), prefix_(std::move(prefix)), error_(error) {}

    void operator()(const char* key, std::int32_t& field) {
        simdjson::dom::element e;
        if (!find(key, e)) return;
        const JsonScalar s = JsonScalar::of(e);
        // The value arrives with 64 bits, so the range is checked before the cast; a number that
        // does not fit is reported instead of being cut off.
        if (s.kind != JsonScalar::Int || s.i < std::numeric_limits<std::int32_t>::min() ||
            s.i > std::numeric_limits<std::int32_t>::max()) {
            wrongType(key, QStringLiteral("eine ganze Zahl von −2147483648 bis 2147483647"));
            return;
        }
        field = static_cast<std::int32_t>(s.i);
    }

    // Colours: a signed 32-bit value, or its unsigned bit pattern as people write 0xFF00000F in decimal.
    void operator()(const char* key, TColor& field) {
        simdjson::dom::element e;
        if (!find(key, e)) return;
        const JsonScalar s = JsonScalar::of(e);
        const bool inRange = (s.kind == JsonScalar::Int && s.i >= std::numeric_limits<std::int32_t>::min() &&
                              s.i <= std::numeric_limits<std::uint32_t>::max()) ||
                             (s.kind == JsonScalar::UInt && s.u <= std::numeric_limits<std::uint32_t>::max());
        if (!inRange) {
            wrongType(key, QStringLiteral("ein Farbwert (ganze Zahl, 0x00BBGGRR)"));
            return;
        }
        // Both spellings end in the same bits: -16777201 and 4278190095 each give 0xFF00000F.
        field = s.kind == JsonScalar::Int ? static_cast<TColor>(static_cast<std::uint64_t>(s.i) & 0xFFFFFFFFu)
                                          : static_cast<TColor>(s.u);
    }

    void operator()(const char* key, bool& field) {
        simdjson::dom::element e;
        if (!find(key, e)) return;
        if (e.type() != simdjson::dom::element_type::BOOL) {
            wrongType(key, QStringLiteral("true oder false"));
            return;
        }
        field = bool(e);
    }

    void operator()(const char* key, QString& field) {
        simdjson::dom::element e;
        if (!find(key, e)) return;
        if (e.type() != simdjson::dom::element_type::STRING) {
            wrongType(key, QStringLiteral("ein Text in Anführungszeichen"));
            return;
        }
        field = JsonScalar::of(e).toText();
    }

    // The overloads above are exact matches for the leaf types, so this template receives the
    // nested records. The inner Reader extends the prefix, so an error names the full path, such
    // as "TagGenerell.C_Samstag".
    template <class R> void operator()(const char* key, R& record) {
        simdjson::dom::element e;
        if (!find(key, e)) return;
        if (e.type() != simdjson::dom::element_type::OBJECT) {
            wrongType(key, QStringLiteral("ein Objekt in geschweiften Klammern"));
            return;
        }
        visitFields(record, Reader(simdjson::dom::object(e), path(key) + u'.', error_));
    }

private:
    bool find(const char* key, simdjson::dom::element& e) {
        // visitFields() cannot be interrupted, so after the first error each later field passes
        // through here without effect. That keeps the first message and leaves the remaining
        // fields untouched.
        if (!error_.isEmpty()) return false;
        if (obj_.at_key(key).get(e) != simdjson::SUCCESS) {
            error_ = QStringLiteral("Das Feld „%1“ fehlt.").arg(path(key));
            return false;
        }
        return true;
    }
    void wrongType(const char* key, const QString& expected) {
        error_ = QStringLiteral("Das Feld „%1“ muss %2 sein.").arg(path(key), expected);
    }
    QString path(const char* key) const { return prefix_ + QString::fromLatin1(key); }

    simdjson::dom::object obj_;
    QString prefix_;
    // Shared by reference with the nested Readers, so an error deep inside also stops the outer
    // levels. The string must outlive them all.
    QString& error_;
};

Error designError(const QString& name, const QString& detail) {
    return Error{QStringLiteral("Fehler beim Einlesen des Designs [%1]\n%2").arg(name, detail)};
}

} // namespace

Result<GesamtDesign> parseDesign(const QString& text, const QString& name) {
    const QByteArray bytes = text.toUtf8();
    // The limit applies to the UTF-8 form, which can be larger than the file: an umlaut stored as
    // one byte in Windows-1252 takes two here.
    if (bytes.size() > kMaxDesignFileBytes)
        return designError(name, QStringLiteral("Die Datei ist größer als 1 MB."));
    const qsizetype end = endOfFirstJsonValue(bytes, 0);
    if (end < 0) return designError(name, QStringLiteral("Der Text ist kein vollständiges JSON-Objekt."));
    // The parser owns the parsed document that root and the Reader's objects point into, so it has
    // to live until visitFields() has finished.
    simdjson::dom::parser parser;
    // Copies just the first value, since simdjson rejects a document with further content behind
    // it, and adds the padding its parser reads into.
    const simdjson::padded_string json(bytes.constData(), static_cast<size_t>(end));
    simdjson::dom::element root;
    if (parser.parse(json).get(root) != simdjson::SUCCESS)
        return designError(name, QStringLiteral("Der Text ist kein gültiges JSON."));
    if (root.type() != simdjson::dom::element_type::OBJECT)
        return designError(name, QStringLiteral("Der Text ist kein JSON-Objekt."));
    // Filled locally, so a half-read record never leaves this function when a field fails.
    GesamtDesign d;
    QString error;
    visitFields(d, Reader(simdjson::dom::object(root), QString(), error));
    if (!error.isEmpty()) return designError(name, error);
    return d;
}

QString designPath(const QString& programDir, const QString& name) {
    return QDir(programDir).filePath(name + QStringLiteral(".des"));
}

WochentagFarben WochentagFarben::from(const GesamtDesign& main) {
    const NDTagGenerell& g = main.TagGenerell;
    WochentagFarben w;
    // The order within the braces is the month group that farbe() uses as its second index; the
    // same holds for the rows below.
    w.farben[static_cast<int>(Tagesart::Wochentag)] = {g.C_Wochentag, g.C_Wochentag2, g.C_Wochentag3};
    w.farben[static_cast<int>(Tagesart::Samstag)] = {g.C_Samstag, g.C_Samstag2, g.C_Samstag3};
    w.farben[static_cast<int>(Tagesart::Sonntag)] = {g.C_Sonntag, g.C_Sonntag2, g.C_Sonntag3};
    w.farben[static_cast<int>(Tagesart::Feiertag)] = {g.C_Feiertag, g.C_Feiertag2, g.C_Feiertag3};
    return w;
}

TColor WochentagFarben::farbe(Tagesart art, int month) const {
    // May gives (5 + 2) % 3 = 1, the second colour. Adding 3 and reducing again keeps the index
    // from going negative for months below -2.
    const int group = ((month + 2) % 3 + 3) % 3;
    return farben[static_cast<std::size_t>(art)][static_cast<std::size_t>(group)];
}

DesignFileStamp designFileStamp(const QString& path) {
    const QFileInfo fi(path);
    // A missing file yields the default stamp, so a file absent both at loading and now counts as
    // unchanged.
    if (!fi.exists()) return {};
    return {true, fi.size(), fi.lastModified()};
}

bool designFileChanged(const DesignFileStamp& atLoad, const QString& path) {
    return !(designFileStamp(path) == atLoad);
}

Status setDesignFromFile(const QString& programDir, const QString& name, DesignZiel ziel, Designs& designs) {
    const QString path = designPath(programDir, name);
    // Taken before reading, so that a write during or after the read makes designFileChanged()
    // report a difference instead of being missed.
    const DesignFileStamp stamp = designFileStamp(path);
    if (stamp.exists && stamp.size > kMaxDesignFileBytes)
        return designError(name, QStringLiteral("Die Datei ist größer als 1 MB."));
    auto text = readTextFile(path);
    if (!text) return Error{text.error()};
    auto parsed = parseDesign(*text, name);
    if (parsed) {
        if (ziel == DesignZiel::Haupt) {
            designs.haupt = std::move(parsed.value());
            designs.hauptStamp = stamp;
        } else {
            designs.jahresuebersicht = std::move(parsed.value());
            designs.jahresuebersichtStamp = stamp;
        }
    }
    // Has to come after the assignment above, or the table would keep the colours of the previous
    // main design.
    designs.farben = WochentagFarben::from(designs.haupt);
    if (!parsed) return Error{parsed.error()};
    return {};
}

QStringList designList(const QString& programDir) {
    QDir dir(programDir);
    const QStringList files = dir.entryList({QStringLiteral("*.des")}, QDir::Files | QDir::CaseSensitive,
                                            QDir::Name | QDir::IgnoreCase);
    QStringList names;
    names.reserve(files.size());
    for (QString f : files) names.append(f.remove(QStringLiteral(".des"), Qt::CaseSensitive));
    return names;
}

Result<DesignAuswahl> selectDesign(const QStringList& items, const QString& hint) {
    if (items.isEmpty()) return Error{QStringLiteral("Fehler: Keine Design-Datei (*.des) gefunden.")};
    DesignAuswahl a;
    a.items = items;
    // indexOf() gives -1 for a hint that is not listed, which max() turns into 0; the empty list
    // was ruled out above, so the index is valid.
    a.index = std::max<int>(0, static_cast<int>(items.indexOf(hint)));
    a.hint = items[a.index];
    return a;
}

} // namespace zf
