// iCalendar import: whatever the bytes, the reader answers, and what it reads can be exported.
#include "exchange/icalendar.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zf::FixedClock clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC));
    const zf::IcsOptions opt = zf::IcsOptions::around(QDate(2026, 12, 21));
    auto read = zf::parseIcs(zf::fuzz::bytes(data, size), opt, clock);
    if (!read || read->empty()) return 0;
    (void)zf::icsBytes(*read, opt, nullptr);
    return 0;
}
