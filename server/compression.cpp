/*
 * Decides from a client's Accept-Encoding value whether an answer may be gzipped, and does the
 * compressing in one go in memory. acceptsGzip walks the comma-separated list and lets the first
 * entry that covers gzip decide. gzip reports a zlib failure as nullopt, so a caller can still
 * send the plain data.
 */
#include "compression.h"

#include <cctype>
#include <zlib.h>

namespace zf::server {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalsLower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != lower[i]) return false;
    return true;
}

} // namespace

bool acceptsGzip(std::string_view acceptEncoding) {
    while (!acceptEncoding.empty()) {
        std::size_t comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        std::size_t semi = item.find(';');
        std::string_view coding = trimmed(item.substr(0, semi));
        // "br, GZIP;q=0.5" skips br, then finds a 5 in the weight and gives true; "gzip;q=0.0"
        // gives false.
        if (!equalsLower(coding, "gzip") && !equalsLower(coding, "x-gzip") && coding != "*") continue;
        if (semi == std::string_view::npos) return true;
        std::string_view q = trimmed(item.substr(semi + 1));
        if (q.size() < 2 || (q[0] != 'q' && q[0] != 'Q') || q[1] != '=') return true;
        q = trimmed(q.substr(2));
        // "0", "0.0", "0.000": refused; anything else admits it.
        return q.empty() || q.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

std::optional<std::string> gzip(std::string_view data, int level) {
    z_stream z{};
    // 15 window bits plus 16: a gzip header instead of a zlib one.
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out;
    // deflateBound is the most the output can need, so the one deflate call with Z_FINISH can
    // reach the end of the stream.
    out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case; total_out is the length really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

} // namespace zf::server
