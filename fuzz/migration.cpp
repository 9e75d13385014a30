// The previous version's line files: the input serves as T3.txt, S.txt and B.txt at once.
#include "storage/migration.h"
#include "core/kalender.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString dir = zf::fuzz::freshDir(QStringLiteral("migration"));
    const QByteArray input = zf::fuzz::bytes(data, size);
    for (const char* name : {"T3.txt", "S.txt", "B.txt"}) zf::fuzz::put(dir + QLatin1String(name), input);
    zf::Kalender kal;
    (void)zf::planStep1T3(dir, kal);
    (void)zf::planStep2S(dir, kal);
    (void)zf::planStep3B(dir, kal);
    (void)zf::parseAppointmentText(QString::fromUtf8(input.left(256)), 45293);
    return 0;
}
