#include "storage/json.h"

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
    if (!s.empty() && *b == '+') ++b;
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return 0;
    return v;
}

double elementToDouble(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::INT64: return static_cast<double>(int64_t(e));
    case T::UINT64: return static_cast<double>(uint64_t(e));
    case T::DOUBLE: return double(e);
    case T::BOOL: return bool(e) ? 1 : 0;
    case T::STRING: return parseNumberText(std::string_view(e));
    default: return 0;
    }
}

} // namespace

bool JsonObject::has(std::string_view key) const { return obj_.at_key(key).error() == simdjson::SUCCESS; }

double JsonObject::getDouble(std::string_view key) const {
    auto e = obj_.at_key(key);
    if (e.error()) return 0;
    return elementToDouble(e.value_unsafe());
}

qint64 JsonObject::getInt(std::string_view key) const {
    auto e = obj_.at_key(key);
    if (e.error()) return 0;
    const auto el = e.value_unsafe();
    if (el.type() == simdjson::dom::element_type::INT64) return int64_t(el);
    const double d = elementToDouble(el);
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;
    return static_cast<qint64>(d); // truncates like the stored format expects
}

bool JsonObject::getBool(std::string_view key) const { return getDouble(key) != 0; }

QString JsonObject::getString(std::string_view key) const {
    auto e = obj_.at_key(key);
    if (e.error()) return {};
    const auto el = e.value_unsafe();
    using T = simdjson::dom::element_type;
    switch (el.type()) {
    case T::STRING: {
        const std::string_view s(el);
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    case T::INT64: return QString::number(int64_t(el));
    case T::UINT64: return QString::number(uint64_t(el));
    case T::DOUBLE: return formatNumber(double(el));
    case T::BOOL: return bool(el) ? QStringLiteral("true") : QStringLiteral("false");
    default: return {};
    }
}

qsizetype endOfFirstJsonValue(const QByteArray& text, qsizetype from) {
    const char* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = from;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    if (i >= n) return -1;
    if (p[i] != '[' && p[i] != '{' && p[i] != '"') {
        // A scalar ends at the next structural character or blank.
        while (i < n && p[i] != ',' && p[i] != ']' && p[i] != '}' && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' &&
               p[i] != '\n')
            ++i;
        return i;
    }
    int depth = 0;
    bool inString = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (inString) {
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
            if (--depth == 0) return i + 1;
        }
    }
    return -1;
}

void appendNumber(QByteArray& out, double v) {
    if (v == 0 || !std::isfinite(v)) {
        out.append('0');
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    const auto e = s.find('e');
    if (e == std::string_view::npos) {
        out.append(s.data(), static_cast<qsizetype>(s.size()));
        return;
    }
    // Exponent written as E-7 / E20, without "+" and leading zeros.
    out.append(s.data(), static_cast<qsizetype>(e));
    out.append('E');
    std::string_view ex = s.substr(e + 1);
    if (!ex.empty() && ex.front() == '-') {
        out.append('-');
        ex.remove_prefix(1);
    } else if (!ex.empty() && ex.front() == '+') {
        ex.remove_prefix(1);
    }
    while (ex.size() > 1 && ex.front() == '0') ex.remove_prefix(1);
    out.append(ex.data(), static_cast<qsizetype>(ex.size()));
}

QString formatNumber(double v) {
    QByteArray b;
    appendNumber(b, v);
    return QString::fromLatin1(b);
}

} // namespace zf
