// Server answers: whatever the body, splitting, unescaping and merging answer without a crash.
#include "fuzzutil.h"
#include "sync/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zf::SplitAnswer split = zf::splitAnswer(QString::fromUtf8(zf::fuzz::bytes(data, size)));
    zf::TerminListe list;
    (void)zf::mergeAnswer(list, zf::unescapeCommitData(split.data), QStringLiteral("Daten-Passwort"));
    return 0;
}
