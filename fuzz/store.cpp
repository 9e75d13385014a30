// termine.dat: whatever the bytes, the reader answers; a store it accepts is written so that it reads back
// to the same file.
#include "storage/store.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = zf::parseStore(zf::fuzz::bytes(data, size));
    if (!parsed) return 0;
    const QByteArray written = zf::storeFileBytes(parsed->termine);
    auto again = zf::parseStore(written);
    if (!again) zf::fuzz::broken("a written store does not read back");
    if (again->termine.size() != parsed->termine.size()) zf::fuzz::broken("entries lost on the way back");
    if (zf::storeFileBytes(again->termine) != written) zf::fuzz::broken("a written store changes on reading");
    return 0;
}
