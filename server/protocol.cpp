/*
 * Turns the text of a sync request into entries and entries back into text. A body is unescaped
 * first and then parsed by parseBatch, which yields either a complete list or an error without
 * entries. An entry holds its members as quoted, escaped keys with minified values; renderEntry
 * and the entry overload of memberText look keys up in that quoted form, so it has to stay what
 * appendJsonString writes. For an answer, joinArray builds the array text and escapeBody escapes
 * it. No state is kept between calls.
 */
#include "protocol.h"

#include <simdjson.h>

namespace zf::server {

std::string escapeBody(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        switch (c) {
        case '_': out += "_e"; break;
        case '%': out += "_p"; break;
        case '+': out += "_q"; break;
        case '&': out += "_u"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescapeBody(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // What has been replaced is not read again: "_ep" becomes "_p", not "%". A lone "_" at the
    // very end has no partner and is copied as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 1 < text.size()) {
            char replaced = 0;
            switch (text[i + 1]) {
            case 'e': replaced = '_'; break;
            case 'p': replaced = '%'; break;
            case 'q': replaced = '+'; break;
            case 'u': replaced = '&'; break;
            default: break;
            }
            if (replaced) {
                out += replaced;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

namespace {

void appendJsonString(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::int64_t asInteger(simdjson::dom::element e) {
    if (auto i = e.get_int64(); !i.error()) return i.value();
    if (auto u = e.get_uint64(); !u.error()) return static_cast<std::int64_t>(u.value() >> 1);
    if (auto d = e.get_double(); !d.error()) {
        double v = d.value();
        // Casting a double outside the int64 range is undefined, so such values are not cast and
        // end as 0.
        if (v > -9e18 && v < 9e18) return static_cast<std::int64_t>(v);
    }
    if (auto s = e.get_string(); !s.error()) {
        std::int64_t v = 0;
        for (char c : s.value()) {
            // v is at most 10^17 before the multiplication, so the result stays below the int64
            // limit. A sign, a space or another non-digit gives 0, and so does an empty string.
            if (c < '0' || c > '9' || v > 100000000000000000) return 0;
            v = v * 10 + (c - '0');
        }
        return v;
    }
    return 0;
}

} // namespace

ParsedBatch parseBatch(std::string_view json, std::size_t maxEntries) {
    ParsedBatch out;
    simdjson::dom::parser parser;
    simdjson::padded_string padded(json);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) {
        out.error = "Die gesendeten Termine sind kein gültiges JSON.";
        return out;
    }
    simdjson::dom::array array;
    if (root.get_array().get(array)) {
        out.error = "Die gesendeten Termine sind keine Liste.";
        return out;
    }
    if (array.size() > maxEntries) {
        out.tooMany = true;
        out.error = "Zu viele Termine in einer Übertragung (höchstens " + std::to_string(maxEntries) + ").";
        return out;
    }
    out.entries.reserve(array.size());
    for (simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get_object().get(object)) {
            out.error = "Ein gesendeter Termin ist kein JSON-Objekt.";
            out.entries.clear();
            return out;
        }
        IncomingEntry entry;
        bool haveTuid = false;
        for (auto field : object) {
            std::string key;
            appendJsonString(key, field.key);
            // A repeated key is kept as a further member, while tuid and revision take the last
            // occurrence. The length limit counts bytes, not characters.
            if (field.key == "TUID") {
                std::string_view tuid;
                if (field.value.get_string().get(tuid) || tuid.empty() || tuid.size() > kMaxTuidBytes) {
                    out.error = "Ein gesendeter Termin hat keine gültige TUID.";
                    out.entries.clear();
                    return out;
                }
                entry.tuid = std::string(tuid);
                haveTuid = true;
            } else if (field.key == "Rev") {
                entry.revision = asInteger(field.value);
            }
            entry.members.emplace_back(std::move(key), simdjson::minify(field.value));
        }
        if (!haveTuid) {
            out.error = "Ein gesendeter Termin hat keine TUID.";
            out.entries.clear();
            return out;
        }
        out.entries.push_back(std::move(entry));
    }
    return out;
}

std::string renderEntry(const IncomingEntry& entry, std::int64_t revision, std::optional<int> del) {
    std::string out = "{";
    bool wroteRev = false, wroteDel = false;
    auto member = [&](std::string_view key, std::string_view value) {
        if (out.size() > 1) out += ',';
        out += key;
        out += ':';
        out += value;
    };
    for (const auto& [key, value] : entry.members) {
        if (key == "\"Rev\"") {
            // The new revision goes where the old one stood and a repeated "Rev" is dropped: the
            // members "Rev":3 and "a":1 with revision 8 give {"Rev":8,"a":1}.
            if (wroteRev) continue;
            member(key, std::to_string(revision));
            wroteRev = true;
        } else if (key == "\"del\"" && del) {
            if (wroteDel) continue;
            member(key, std::to_string(*del));
            wroteDel = true;
        } else {
            // Without del, a "del" member that came with the entry also lands here and keeps its
            // value.
            member(key, value);
        }
    }
    if (!wroteRev) member("\"Rev\"", std::to_string(revision));
    if (del && !wroteDel) member("\"del\"", std::to_string(*del));
    out += '}';
    return out;
}

std::optional<std::string> memberText(std::string_view objectJson, std::string_view key) {
    simdjson::dom::parser parser;
    simdjson::padded_string padded(objectJson);
    simdjson::dom::object object;
    // Text that does not parse, text that is not an object and a missing member all give nullopt.
    if (parser.parse(padded).get_object().get(object)) return std::nullopt;
    simdjson::dom::element value;
    if (object[key].get(value)) return std::nullopt;
    return simdjson::minify(value);
}

std::optional<std::string> memberText(const IncomingEntry& entry, std::string_view key) {
    std::string quoted;
    appendJsonString(quoted, key);
    for (const auto& [k, v] : entry.members) {
        if (k == quoted) return v;
    }
    return std::nullopt;
}

std::string joinArray(const std::vector<std::string>& objects) {
    // Two for the brackets and one comma per object, which is one too many unless the list is
    // empty: two objects "{}" reserve 8 bytes for the 7 of "[{},{}]".
    std::size_t size = 2;
    for (const auto& o : objects) size += o.size() + 1;
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i) out += ',';
        out += objects[i];
    }
    out += ']';
    return out;
}

} // namespace zf::server
