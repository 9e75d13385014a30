// Holiday files (*.hol): any table gives texts for any day, for every region the file names.
#include "core/holidays.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zf::HolidayTable table = zf::HolidayTable::parse(zf::fuzz::bytes(data, size));
    (void)table.regionNames();
    for (int row = 0; row <= table.rowCount() + 1 && row < 400; ++row)
        for (int year : {1600, 1900, 2000, 2024, 2099, 9999}) (void)table.rowDate(row, year);
    zf::HolidayCalendar cal;
    zf::HolidaySettings s;
    s.countryFile = QStringLiteral("Fuzz.hol");
    s.region = table.columnCount() > zf::HolidayTable::kFirstRegionColumn ? 0 : -1;
    s.additional = QString(table.rowCount(), u'1');
    s.special = QStringLiteral("11111111");
    cal.setTables(table, table, s);
    // Whole days from 1.1.2023 over a year and a half, and the ends of the date range.
    for (int day = 44927; day < 45500; day += 3) (void)cal.feiertagText(day);
    for (int day : {-693593, 0, 2958465}) (void)cal.feiertagText(day);
    return 0;
}
