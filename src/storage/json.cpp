#include "storage/json.h"

#include "storage/hextext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zf {

namespace {

double parseNumberText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s == "true") return 1;
    if (s == "false") return 0;
    double v = 0;
    const char* b = s.data();
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over
    // here.
    if (!s.empty() && *b == '+') ++b;
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    // The whole text has to be a number: "12abc" gives 0, not 12. from_chars also reads "inf" and
    // "nan", which isfinite() turns into 0.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return 0;
    return v;
}

} // namespace

JsonScalar JsonScalar::of(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    JsonScalar v;
    switch (e.type()) {
    case T::INT64:
        v.kind = Int;
        v.i = int64_t(e);
        break;
    case T::UINT64:
        v.kind = UInt;
        v.u = uint64_t(e);
        break;
    case T::DOUBLE:
        v.kind = Double;
        v.d = double(e);
        break;
    case T::BOOL:
        v.kind = Bool;
        v.b = bool(e);
        break;
    case T::STRING:
        v.kind = String;
        v.s = std::string_view(e);
        break;
    case T::NULL_VALUE: v.kind = None; break;
    default: v.kind = Other; break;
    }
    return v;
}

JsonScalar JsonScalar::of(simdjson::ondemand::value e) {
    using T = simdjson::ondemand::json_type;
    JsonScalar v;
    T type;
    // A value whose type or content cannot be read comes back with kind None and so converts like
    // null.
    if (e.type().get(type)) return v;
    switch (type) {
    case T::number: {
        // One pass over the digits; the number knows its own type.
        simdjson::ondemand::number n;
        if (e.get_number().get(n)) break;
        if (n.is_int64()) {
            v.i = n.get_int64();
            v.kind = Int;
        } else if (n.is_uint64()) {
            v.u = n.get_uint64();
            v.kind = UInt;
        } else {
            v.d = n.get_double();
            v.kind = Double;
        }
        break;
    }
    case T::boolean:
        if (!e.get_bool().get(v.b)) v.kind = Bool;
        break;
    case T::string: {
        // Most stored strings hold no escapes: take them straight from the input instead of copying them
        // into the parser's string buffer.
        std::string_view raw = e.raw_json_token();
        // raw_json_token() may include the blanks after the token; they have to go before the
        // closing quote can be tested.
        while (!raw.empty() &&
               (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r' || raw.back() == '\n'))
            raw.remove_suffix(1);
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"' &&
            raw.substr(1, raw.size() - 2).find('\\') == std::string_view::npos) {
            v.s = raw.substr(1, raw.size() - 2);
            v.kind = String;
        } else if (!e.get_string().get(v.s)) {
            v.kind = String;
        }
        break;
    }
    case T::null: break;
    default: v.kind = Other; break;
    }
    return v;
}

double JsonScalar::toDouble() const {
    switch (kind) {
    case Int: return static_cast<double>(i);
    case UInt: return static_cast<double>(u);
    case Double: return d;
    case Bool: return b ? 1 : 0;
    case String: return parseNumberText(s);
    default: return 0;
    }
}

qint64 JsonScalar::toInt() const {
    if (kind == Int) return i;
    const double v = toDouble();
    // The limits lie just inside the qint64 range, because casting a double beyond it is
    // undefined. The negated test also catches NaN, which fails both comparisons. Inside the
    // limits 3.9 gives 3 and -3.9 gives -3.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return static_cast<qint64>(v);
}

bool JsonScalar::toBool() const { return toDouble() != 0; }

QString JsonScalar::toText() const {
    switch (kind) {
    case String: return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    case Int: return QString::number(i);
    case UInt: return QString::number(u);
    case Double: return formatNumber(d);
    case Bool: return b ? QStringLiteral("true") : QStringLiteral("false");
    default: return {};
    }
}

QString JsonScalar::toHexText() const {
    // Hex digits stored as a JSON number are decoded from their decimal form, so 4142 is handled
    // like "4142".
    return kind == String ? HexStringToStr(s) : HexStringToStr(toText());
}

// A key holding null counts as present, although get() returns kind None for it just as for a
// missing key.
bool JsonObject::has(std::string_view key) const { return obj_.at_key(key).error() == simdjson::SUCCESS; }

JsonScalar JsonObject::get(std::string_view key) const {
    auto e = obj_.at_key(key);
    if (e.error()) return {};
    return JsonScalar::of(e.value_unsafe());
}

qsizetype endOfFirstJsonValue(const QByteArray& text, qsizetype from) {
    const char* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = from;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    if (i >= n) return -1;
    if (p[i] != '[' && p[i] != '{' && p[i] != '"') {
        // A scalar ends at the next structural character or blank.
        while (i < n && p[i] != ',' && p[i] != ']' && p[i] != '}' && p[i] != ' ' && p[i] != '\t' &&
               p[i] != '\r' && p[i] != '\n')
            ++i;
        return i;
    }
    int depth = 0;
    bool inString = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (inString) {
            // Skips the character after a backslash, so that an escaped quote does not end the
            // string.
            if (c == '\\') ++i;
            else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') ++depth;
        else if (c == ']' || c == '}') {
            // Brackets are counted, not matched by kind, and those inside strings do not count:
            // {"a":"]"}x read from 0 returns 9.
            if (--depth == 0) return i + 1;
        }
    }
    return -1;
}

QString formatNumber(double v) {
    std::string b;
    appendNumber(b, v);
    return QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size()));
}

} // namespace zf
