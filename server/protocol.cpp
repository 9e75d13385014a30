/*
 * Checks and takes apart the JSON entries of a sync request, builds entry objects again, and
 * applies or undoes the body escaping. parseBatch, for a list, and storedEntryProblem, for a
 * single object, both hand their objects to readEntry, which looks up each member in kRules and
 * lets memberProblem judge its value; they differ in the depth limit and the lowest Rev they pass.
 * Accepted members are copied out as key and value texts, so an entry does not depend on the
 * simdjson parser that produced it. renderEntry and one memberText overload work directly on those
 * texts. Problems travel as German strings, where empty means accepted.
 */
#include "protocol.h"

#include "jsontext/jsontext.h"

#include <simdjson.h>

namespace zf::server {

// The underscore introduces the codes, so it has to be escaped itself; otherwise a literal "_p"
// would come back as "%". With it, "a_p%" becomes "a_ep_p", and unescapeBody turns that back into
// "a_p%".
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
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An underscore that ends the text has no code after it and is copied like an ordinary
        // character.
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
                // Steps over the code letter as well: in "_ep" the "e" is consumed with the
                // underscore, and the "p" stays plain text, giving "_p".
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

namespace {

enum class Kind { Integer, Number, Flag, Text, Tuid };

struct Rule {
    std::string_view name;
    Kind kind;
    std::int64_t low = 0, high = 0; // for Integer
};

// The members the program's store writes and reads, with the values its reader takes.
constexpr std::int64_t kInt32Max = 2147483647;
// This is an allowlist: readEntry refuses an entry with a member that has no row here. A new
// member therefore needs a row before clients may send it. Bounds are inclusive, and -kInt32Max -
// 1 is -2147483648.
constexpr Rule kRules[] = {
    {"Typ", Kind::Integer, 0, 255},
    {"Datum", Kind::Number},
    {"DatumEnde", Kind::Number},
    {"TFcolor", Kind::Integer, -kInt32Max - 1, kInt32Max},
    {"STconfi", Kind::Integer, -kInt32Max - 1, kInt32Max},
    {"STconfiN", Kind::Integer, -kInt32Max - 1, kInt32Max},
    {"STException", Kind::Text},
    {"checked", Kind::Flag},
    {"checkable", Kind::Flag},
    {"Termin", Kind::Text},
    {"Links", Kind::Text},
    {"Liste", Kind::Text},
    {"TUID", Kind::Tuid},
    {"TS", Kind::Number},
    {"Rev", Kind::Integer, 0, kInt32Max},
    {"del", Kind::Integer, 0, 1},
    {"k", Kind::Integer, -kInt32Max - 1, kInt32Max},
};

// Matches the exact spelling, case included. The pointer leads into the constant table, so it
// stays valid; null means an unknown member.
const Rule* ruleOf(std::string_view name) {
    for (const Rule& r : kRules)
        if (r.name == name) return &r;
    return nullptr;
}

// Text for a message: no control characters, at most 40 bytes.
std::string shown(std::string_view text) {
    std::string out;
    // The cut comes before the filter, so removed control characters are not replaced by later
    // text. The cast keeps bytes from 0x80 up, such as those of umlauts, where char is signed and
    // they would compare as negative.
    for (char c : text.substr(0, 40))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    if (text.size() > 40) out += "...";
    return out;
}

std::optional<std::int64_t> integerValue(simdjson::dom::element e) {
    std::int64_t i = 0;
    // simdjson's get returns an error code, so a true result means failure. A number written as
    // 1.0 is a double to simdjson and gives no integer here.
    if (!e.get_int64().get(i)) return i;
    return std::nullopt;
}

// Why the member breaks the store's rules; empty when it does not.
std::string memberProblem(const Rule& rule, simdjson::dom::element value, std::int64_t lowestRev) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "\"" + std::string(...).
    std::string name(1, '"');
    name += rule.name;
    name += '"';
    switch (rule.kind) {
    case Kind::Integer: {
        auto v = integerValue(value);
        // Only Rev takes its lower bound from the caller: a Rev of 0 passes in a sent batch, where
        // lowestRev is 0, but not in a stored entry, where it is 1.
        const std::int64_t low = rule.name == "Rev" ? lowestRev : rule.low;
        // The del and Rev branches come before the general range check just to give their own
        // wording; the bounds they apply match the table, apart from the raised Rev minimum.
        if (rule.name == "del" && (!v || *v < 0 || *v > 1))
            return "die Löschmarke " + name + " ist weder 0 noch 1";
        if (rule.name == "Rev" && (!v || *v < low || *v > rule.high))
            return "die Revision " + name + " liegt nicht zwischen " + std::to_string(low) + " und " +
                   std::to_string(rule.high);
        if (!v || *v < low || *v > rule.high)
            return "das Feld " + name + " ist keine ganze Zahl zwischen " + std::to_string(low) + " und " +
                   std::to_string(rule.high);
        return {};
    }
    case Kind::Number:
        if (!value.is_number()) return "das Feld " + name + " ist keine Zahl";
        return {};
    case Kind::Flag: {
        bool b = false;
        auto v = integerValue(value);
        // Accepts 0, 1, true and false. The number 2 fails both halves, since it is outside the
        // pair and get_bool reports an error for it.
        if ((v && (*v == 0 || *v == 1)) || !value.get_bool().get(b)) return {};
        return "das Feld " + name + " ist weder 0 noch 1";
    }
    case Kind::Text: {
        std::string_view s;
        if (value.get_string().get(s)) return "das Feld " + name + " ist kein Text";
        // Counts the bytes of the unescaped UTF-8 string, not characters and not the length of the
        // JSON source. The limit of 4u << 20 is 4194304 bytes and is itself still allowed.
        if (s.size() > kMaxTextBytes)
            return "das Feld " + name + " ist länger als " + std::to_string(kMaxTextBytes) + " Bytes";
        return {};
    }
    case Kind::Tuid: {
        std::string_view s;
        if (value.get_string().get(s) || !validTuid(s)) return "die TUID ist kein gültiger Bezeichner";
        return {};
    }
    }
    return {};
}

// Checks one entry object and fills `entry`; the reason in German when it breaks the store's rules.
std::string readEntry(simdjson::dom::element element, IncomingEntry& entry, std::int64_t lowestRev) {
    simdjson::dom::object object;
    if (element.get_object().get(object)) return "Ein gesendeter Termin ist kein JSON-Objekt.";
    std::string_view tuid;
    // A first pass looks for the TUID alone, so that a message can name the entry even if the
    // faulty member stands before its TUID.
    for (auto field : object)
        if (field.key == "TUID" && !field.value.get_string().get(tuid)) break;
    const std::string which = tuid.empty() ? "Ein Termin" : "Der Termin \"" + shown(tuid) + "\"";
    bool haveTuid = false, haveRev = false;
    for (auto field : object) {
        const Rule* rule = ruleOf(field.key);
        if (!rule) return which + " hat das unbekannte Feld \"" + shown(field.key) + "\".";
        if (auto problem = memberProblem(*rule, field.value, lowestRev); !problem.empty()) {
            // Builds, for example: Der Termin "a" ist ungültig: das Feld "Typ" ist keine ganze
            // Zahl zwischen 0 und 255.
            problem.insert(0, which + " ist ungültig: ");
            return problem + '.';
        }
        if (rule->kind == Kind::Tuid && !haveTuid) {
            // The first pass stopped at the first TUID holding a string. A TUID of another type
            // before it would already have been refused by memberProblem, so this is the first
            // TUID of the object.
            entry.tuid = std::string(tuid);
            haveTuid = true;
        } else if (rule->name == "Rev" && !haveRev) {
            // The program's reader takes the first of a repeated member.
            entry.revision = *integerValue(field.value);
            haveRev = true;
        }
        std::string key;
        appendJsonString(key, field.key);
        // Repeated members are each checked and each kept, in the order received. Minifying
        // produces a new string, which the entry needs because the DOM's memory belongs to the
        // parser.
        entry.members.emplace_back(std::move(key), simdjson::minify(field.value));
    }
    // TUID is the one member that must be present. Without a Rev the revision stays at its default
    // of 0.
    if (!haveTuid) return "Ein gesendeter Termin hat keine TUID.";
    return {};
}

} // namespace

bool validTuid(std::string_view tuid) {
    // The limit counts bytes: 32 umlauts of two UTF-8 bytes each just fit into 64, a 33rd does
    // not.
    if (tuid.empty() || tuid.size() > kMaxTuidBytes) return false;
    // Control characters have no place in an identifier, and PostgreSQL cannot store U+0000 in text.
    for (char c : tuid)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

ParsedBatch parseBatch(std::string_view json, std::size_t maxEntries) {
    ParsedBatch out;
    simdjson::dom::parser parser;
    simdjson::padded_string padded(json);
    simdjson::dom::element root;
    // The list and its objects: the store's reader takes no deeper nesting than kMaxEntryDepth.
    auto error = parser.allocate(std::max<std::size_t>(json.size(), 64), kMaxEntryDepth);
    // The capacity allocated above already covers the text, so parse works with it and keeps the
    // depth limit set there.
    if (!error) error = parser.parse(padded).get(root);
    // Has to precede the general error test, which would otherwise report deep nesting as invalid
    // JSON.
    if (error == simdjson::DEPTH_ERROR) {
        out.error = "Die gesendeten Termine sind tiefer als " + std::to_string(kMaxEntryDepth) +
                    " Ebenen verschachtelt.";
        return out;
    }
    if (error) {
        out.error = "Die gesendeten Termine sind kein gültiges JSON.";
        return out;
    }
    simdjson::dom::array array;
    if (root.get_array().get(array)) {
        out.error = "Die gesendeten Termine sind keine Liste.";
        return out;
    }
    // Exactly maxEntries is accepted. The tooMany flag lets a caller tell this refusal from one
    // for bad content without reading the text.
    if (array.size() > maxEntries) {
        out.tooMany = true;
        out.error = "Zu viele Termine in einer Übertragung (höchstens " + std::to_string(maxEntries) + ").";
        return out;
    }
    out.entries.reserve(array.size());
    for (simdjson::dom::element element : array) {
        IncomingEntry entry;
        if (std::string problem = readEntry(element, entry, 0); !problem.empty()) {
            out.error = std::move(problem);
            // Entries read before the bad one are dropped, so a refused batch never carries a part
            // that could be stored.
            out.entries.clear();
            return out;
        }
        out.entries.push_back(std::move(entry));
    }
    return out;
}

std::string storedEntryProblem(std::string_view objectJson) {
    simdjson::dom::parser parser;
    simdjson::padded_string padded(objectJson);
    simdjson::dom::element element;
    // One level less than in parseBatch, 63 instead of 64, because the object stands here without
    // the list that will surround it.
    auto error = parser.allocate(std::max<std::size_t>(objectJson.size(), 64), kMaxEntryDepth - 1);
    if (!error) error = parser.parse(padded).get(element);
    if (error == simdjson::DEPTH_ERROR)
        return "Ein Termin ist tiefer als " + std::to_string(kMaxEntryDepth) + " Ebenen verschachtelt.";
    if (error) return "Ein Termin ist kein gültiges JSON.";
    IncomingEntry entry;
    // A stored entry carries the revision the server gave it: at least 1.
    return readEntry(element, entry, 1);
}

// Members keep their order, and Rev and del are replaced in place or appended. With revision 7 and
// del 1, the members "Typ":1 and "Rev":0 give {"Typ":1,"Rev":7,"del":1}. Without a del argument, a
// del member goes out as it came. The value of del is not checked here.
std::string renderEntry(const IncomingEntry& entry, std::int64_t revision, std::optional<int> del) {
    std::string out = "{";
    bool wroteRev = false, wroteDel = false;
    auto member = [&](std::string_view key, std::string_view value) {
        // The text is longer than the opening brace only once a member has been written, so the
        // first one gets no comma.
        if (out.size() > 1) out += ',';
        out += key;
        out += ':';
        out += value;
    };
    for (const auto& [key, value] : entry.members) {
        if (key == "\"Rev\"") {
            // A repeated Rev is written once; a second copy would leave the result to how a reader
            // treats duplicates.
            if (wroteRev) continue;
            member(key, std::to_string(revision));
            wroteRev = true;
        } else if (key == "\"del\"" && del) {
            if (wroteDel) continue;
            member(key, std::to_string(*del));
            wroteDel = true;
        } else {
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
    // Text that does not parse, or parses to something other than an object, gives the same empty
    // result as an absent member.
    if (parser.parse(padded).get_object().get(object)) return std::nullopt;
    simdjson::dom::element value;
    if (object[key].get(value)) return std::nullopt;
    // The result is JSON text, so a string value keeps its quotes and escapes.
    return simdjson::minify(value);
}

std::optional<std::string> memberText(const IncomingEntry& entry, std::string_view key) {
    std::string quoted;
    appendJsonString(quoted, key);
    // Stored keys were written by appendJsonString in readEntry, so the wanted key goes through
    // the same function before comparing. The first of a repeated member wins.
    for (const auto& [k, v] : entry.members) {
        if (k == quoted) return v;
    }
    return std::nullopt;
}

std::string joinArray(const std::vector<std::string>& objects) {
    // Two brackets plus one separator per object, which is one byte more than needed for a
    // non-empty list: "a" and "bc" reserve 7 and fill 6.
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
