// iCalendar import: whatever the bytes, the reader answers, and what it reads can be exported and read back;
// the meetings it calls off are looked for among its own entries.
#include "exchange/icalendar.h"
#include "exchange/importing.h"
#include "fuzzutil.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zf::FixedClock clock(QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC));
    const zf::IcsOptions opt = zf::IcsOptions::around(QDate(2026, 12, 21));
    auto content = zf::parseIcsContent(zf::fuzz::bytes(data, size), opt, clock);
    if (!content) return 0;
    if (!content->cancelled.empty()) {
        zf::Kalender kal(clock);
        for (const zf::TTermin& t : content->entries) kal.append(zf::TTermin(t));
        for (const zf::CancelTarget& c : zf::planCancellations(kal, content->cancelled).targets)
            if (c.index < 0 || c.index >= kal.count()) std::abort();
    }
    const std::vector<zf::TTermin>* read = &content->entries;
    if (read->empty()) return 0;
    auto written = zf::icsBytes(*read, opt, nullptr);
    if (!written) return 0;
    // Our own export must be a file our own import takes, with something in it.
    auto again = zf::parseIcs(*written, opt, clock);
    if (!again || again->empty()) {
        std::fprintf(stderr, "export of %zu entries does not read back: %s\n", read->size(),
                     again ? "no entries" : qPrintable(again.error()));
        std::abort();
    }
    return 0;
}
