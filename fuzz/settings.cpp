// settings41.ini: any file gives a settings record; the record as written reads back unchanged.
#include "storage/settings.h"
#include "fuzzutil.h"
#include "storage/ini.h"
#include "storage/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zf::IniDocument doc = zf::IniDocument::parse(zf::decodeText(zf::fuzz::bytes(data, size)));
    (void)zf::formVersionSum(doc);
    zf::SettingsRecord rec;
    zf::readAllSettings(doc, rec);
    (void)zf::mainWindowAfterRead(rec.Form1);
    const QString written = zf::settingsDocument(rec).toText();
    zf::SettingsRecord back;
    zf::readAllSettings(zf::IniDocument::parse(written), back);
    if (!(back == rec)) zf::fuzz::broken("settings change on the way through the file");
    return 0;
}
