// datapath.dat: its first line names the data directory, which must come out as an absolute folder.
#include "fuzzutil.h"
#include "storage/datadir.h"
#include "storage/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList lines = zf::splitLines(zf::decodeText(zf::fuzz::bytes(data, size)));
    const QString line = lines.isEmpty() ? QString() : lines.first();
    const QString dir = zf::dataDirFromDataPathLine(line, QStringLiteral("/opt/zeitfalter/"));
    if (!dir.isEmpty() && !dir.startsWith(u'/')) zf::fuzz::broken("a data directory that is not absolute");
    return 0;
}
