/*
 * Writes entries as a JSON array and reads them back through the store's own parser. writeZef6
 * passes the bytes of zef6Bytes to an atomic write, and readZef6 loads a file for parseZef6 and
 * adds the path to its errors.
 */
#include "exchange/zef6.h"

#include "exchange/exchangefile.h"
#include "storage/store.h"

#include <QFile>

namespace zf {

QByteArray zef6Bytes(const std::vector<TTermin>& entries) {
    std::string out;
    // Only an estimate to save reallocations; longer entries let the string grow. The frame takes
    // 7 bytes: mark 3, bracket 1, bracket with line end 3.
    out.reserve(entries.size() * 220 + 8);
    out.append("\xEF\xBB\xBF[");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ',';
        appendTerminJSON(out, entries[i]);
    }
    out.append("]\r\n");
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

Status writeZef6(const std::vector<TTermin>& entries, const QString& path, const WriteOptions& opt) {
    // Returns before the path is touched, so a file already there keeps its content.
    if (entries.empty()) return {};
    return writeFileAtomic(path, zef6Bytes(entries), opt);
}

Result<std::vector<TTermin>> parseZef6(const QByteArray& bytes) {
    const qsizetype from = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Counts decoded characters after the mark, not bytes, so a bare "[]" also ends here as the
    // empty list.
    if (QString::fromUtf8(QByteArrayView(bytes).sliced(from)).size() < 3) return std::vector<TTermin>{};
    if (bytes.size() > kExchangeMaxBytes)
        return Error{
            QStringLiteral("Die Datei ist größer als die erlaubten %1 MB.").arg(kExchangeMaxBytes >> 20)};
    // The store's reader: the whole text is checked before one entry is taken, nesting is capped.
    auto parsed = parseStore(bytes);
    if (!parsed) return Error{parsed.error()};
    std::vector<TTermin> out;
    out.reserve(parsed->termine.size());
    for (auto& t : parsed->termine) out.push_back(std::move(*t));
    return out;
}

Result<std::vector<TTermin>> readZef6(const QString& path) {
    if (!QFile::exists(path)) return std::vector<TTermin>{};
    auto bytes = readExchangeFile(path, 64);
    if (!bytes) return Error{bytes.error()};
    auto entries = parseZef6(*bytes);
    if (!entries) return damagedFileError(path, entries.error());
    return entries;
}

} // namespace zf
