#pragma once
// Reading JSON with the store's type coercions, over simdjson; writing goes through jsontext.
#include "core/result.h"
#include "jsontext/jsontext.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace zf {

// One JSON value with the coercions every reader applies: a number in a string reads as the number, a
// number read as text gives its decimal form, anything else reads as 0, false or the empty text.
struct JsonScalar {
    enum Kind { None, Int, UInt, Double, Bool, String, Other } kind = None;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    bool b = false;
    std::string_view s; // raw UTF-8, unescaped; lives as long as the parser's document

    static JsonScalar of(simdjson::dom::element e);
    static JsonScalar of(simdjson::ondemand::value v);

    double toDouble() const;
    qint64 toInt() const; // truncating
    bool toBool() const;
    QString toText() const;
    // A text stored as hex digits, decoded without an intermediate string.
    QString toHexText() const;
};

// One parsed object; absent keys read as 0, 0.0, false or the empty text.
class JsonObject {
public:
    explicit JsonObject(simdjson::dom::object o) : obj_(o) {}
    bool has(std::string_view key) const;
    JsonScalar get(std::string_view key) const;
    double getDouble(std::string_view key) const { return get(key).toDouble(); }
    qint64 getInt(std::string_view key) const { return get(key).toInt(); }
    bool getBool(std::string_view key) const { return get(key).toBool(); }
    QString getString(std::string_view key) const { return get(key).toText(); }
    QString getHexText(std::string_view key) const { return get(key).toHexText(); }
    simdjson::dom::object raw() const { return obj_; }

private:
    simdjson::dom::object obj_;
};

// The end (one past) of the first complete JSON value in text starting at `from`, or -1 when the text
// ends before the value does. The design reader ignores what follows; the store reader names it as damage.
qsizetype endOfFirstJsonValue(const QByteArray& text, qsizetype from);

// A text as a JSON string (with its quotes) or its body, by the one writer of JSON text.
inline void appendJsonString(std::string& out, QStringView s) {
    appendJsonString(out, std::u16string_view(s.utf16(), static_cast<std::size_t>(s.size())));
}
inline void appendJsonEscaped(std::string& out, QStringView s) {
    appendJsonEscaped(out, std::u16string_view(s.utf16(), static_cast<std::size_t>(s.size())));
}

// appendNumber's form as a text.
QString formatNumber(double v);

} // namespace zf
