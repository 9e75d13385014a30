#pragma once
// Compression of answers in the handler, at a bounded cost: the library would use Brotli at its highest
// quality, seconds of CPU for one large answer.
#include <optional>
#include <string>
#include <string_view>

namespace zf::server {

// Smaller answers go out as they are: the saving would not pay for the work.
inline constexpr std::size_t kCompressFromBytes = 2048;
// Measured in bench_server (BM_CompressAnswer*) on 6 MB of entries with hex texts: level 1 gives 39 % in
// 41 ms, level 6 38 % in 113 ms. Brotli quality 1 would give 33 % in 16 ms, but the program's client takes
// only gzip and deflate.
inline constexpr int kGzipLevel = 1;

// Whether the Accept-Encoding value admits gzip (a q of 0 refuses it).
bool acceptsGzip(std::string_view acceptEncoding);
// The gzip form of the data; nullopt if zlib failed.
std::optional<std::string> gzip(std::string_view data, int level = kGzipLevel);

} // namespace zf::server
