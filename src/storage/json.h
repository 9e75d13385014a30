#pragma once
// Reading JSON with the store's type coercions, over simdjson.
#include "core/result.h"

#include <QByteArray>
#include <QString>
#include <simdjson.h>
#include <string_view>

namespace zf {

// One parsed object; absent keys read as 0, 0.0, false or the empty text, and a value of another type
// is converted where that makes sense (a number in a string reads as the number, a number read as text
// gives its decimal form).
class JsonObject {
public:
    explicit JsonObject(simdjson::dom::object o) : obj_(o) {}
    bool has(std::string_view key) const;
    double getDouble(std::string_view key) const;
    qint64 getInt(std::string_view key) const;
    bool getBool(std::string_view key) const;
    QString getString(std::string_view key) const;
    simdjson::dom::object raw() const { return obj_; }

private:
    simdjson::dom::object obj_;
};

// The end (one past) of the first complete JSON value in text starting at `from`, or -1 when the text
// ends before the value does. Text after the first value is ignored by every reader.
qsizetype endOfFirstJsonValue(const QByteArray& text, qsizetype from);

// Decimal form of a number as the files have it: at most 15 significant digits, no trailing zeros,
// "." as separator whatever the locale.
void appendNumber(QByteArray& out, double v);
QString formatNumber(double v);

} // namespace zf
