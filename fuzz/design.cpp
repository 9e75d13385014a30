// Design files (*.des): the reader answers for any bytes.
#include "display/design.h"
#include "fuzzutil.h"
#include "storage/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (static_cast<qint64>(size) > zf::kMaxDesignFileBytes) return 0;
    (void)zf::parseDesign(zf::decodeText(zf::fuzz::bytes(data, size)), QStringLiteral("Fuzz"));
    return 0;
}
