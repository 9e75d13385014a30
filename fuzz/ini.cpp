// INI text as the settings file holds it: every text parses; what the writer makes of it parses back to the
// same document.
#include "storage/ini.h"
#include "fuzzutil.h"
#include "storage/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = zf::decodeText(zf::fuzz::bytes(data, size));
    const zf::IniDocument doc = zf::IniDocument::parse(text);
    const QString written = doc.toText();
    const zf::IniDocument again = zf::IniDocument::parse(written);
    if (again.toText() != written) zf::fuzz::broken("a written INI text changes on reading");
    for (const QString& section : doc.sectionNames())
        for (const QString& key : doc.keys(section))
            if (!doc.value(section, key)) zf::fuzz::broken("a listed key has no value");
    return 0;
}
