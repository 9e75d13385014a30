// ZEF6 exchange files: whatever the bytes, the reader answers; what it accepts is written so that it reads
// back to the same file.
#include "exchange/zef6.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = zf::parseZef6(zf::fuzz::bytes(data, size));
    if (!read) return 0;
    const QByteArray written = zf::zef6Bytes(*read);
    if (read->empty()) return 0;
    auto again = zf::parseZef6(written);
    if (!again) zf::fuzz::broken("a written ZEF6 file does not read back");
    if (again->size() != read->size()) zf::fuzz::broken("entries lost on the way back");
    if (zf::zef6Bytes(*again) != written) zf::fuzz::broken("a written ZEF6 file changes on reading");
    return 0;
}
