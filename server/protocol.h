#pragma once
// The wire forms of the sync requests: the body escaping, the batch of entry objects and their answer form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zf::server {

// "_" -> "_e", then "%" -> "_p", "+" -> "_q", "&" -> "_u".
std::string escapeBody(std::string_view text);
// The inverse; an "_" before any other character stays as it is.
std::string unescapeBody(std::string_view text);

// One entry object of a commit, kept as its members' JSON texts so that it is stored as it came, except
// for the revision the server gives it.
struct IncomingEntry {
    std::string tuid;
    std::int64_t revision = 0;
    std::vector<std::pair<std::string, std::string>> members; // escaped key, minified value
};

struct ParsedBatch {
    std::vector<IncomingEntry> entries;
    std::string error; // German, empty when the batch is fine
    bool tooMany = false;
};

// Refuses the whole batch, with a German reason, when one entry breaks the rules of the program's store:
// only its members with their types, del 0 or 1, Rev within 0..2147483647, texts of a bounded size.
ParsedBatch parseBatch(std::string_view json, std::size_t maxEntries);

// Why a stored entry object could not be read by the program (the same rules, Rev at least 1); empty
// when it can.
std::string storedEntryProblem(std::string_view objectJson);

// 1..64 bytes without control characters.
bool validTuid(std::string_view tuid);

// The object with "Rev" set to the revision and, when given, "del" set to that value.
std::string renderEntry(const IncomingEntry& entry, std::int64_t revision, std::optional<int> del = {});

// The minified JSON text of one member of an object text, if it has that member.
std::optional<std::string> memberText(std::string_view objectJson, std::string_view key);
std::optional<std::string> memberText(const IncomingEntry& entry, std::string_view key);

// "[" + objects joined by "," + "]".
std::string joinArray(const std::vector<std::string>& objects);

// Conflict records carry this deletion mark.
inline constexpr int kConflictMark = 17;
inline constexpr std::size_t kMaxTuidBytes = 64;
// The program's store reads no deeper nesting, the list around the entries included.
inline constexpr std::size_t kMaxEntryDepth = 64;
// A member text: a sealed text of about a million characters.
inline constexpr std::size_t kMaxTextBytes = 4u << 20;

} // namespace zf::server
