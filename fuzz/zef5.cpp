// The previous version's ".zef" files: any text reads or gives an error, never a crash.
#include "exchange/zef5.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zf::FixedClock clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC));
    zf::TUIDGenerator ids(1);
    (void)zf::parseZef5(QString::fromUtf8(zf::fuzz::bytes(data, size)), clock, ids);
    return 0;
}
