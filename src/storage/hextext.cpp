#include "storage/hextext.h"

namespace zf {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

inline int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return 0;
}
} // namespace

void appendHex(QByteArray& out, QStringView text) {
    const qsizetype start = out.size();
    out.resize(start + text.size() * 4);
    char* p = out.data() + start;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        *p++ = kDigits[(u >> 4) & 0xF];
        *p++ = kDigits[u & 0xF];
        *p++ = kDigits[(u >> 12) & 0xF];
        *p++ = kDigits[(u >> 8) & 0xF];
    }
}

QString StrToHexString(const QString& text) {
    QByteArray b;
    appendHex(b, text);
    return QString::fromLatin1(b);
}

namespace {
inline char16_t unit(QChar c) { return c.unicode(); }
inline char16_t unit(char c) { return static_cast<unsigned char>(c); }

template <class View> QString decodeHex(View hex) {
    if (hex.empty()) return {};
    // An odd count is read as if a "0" stood in front.
    const auto n = static_cast<qsizetype>(hex.size());
    const qsizetype pad = n % 2;
    auto digit = [&](qsizetype i) -> int {
        return i < pad ? 0 : hexValue(unit(hex[static_cast<std::size_t>(i - pad)]));
    };
    const qsizetype total = n + pad;
    const qsizetype units = total / 4;
    QString out(units, Qt::Uninitialized);
    for (qsizetype u = 0; u < units; ++u) {
        const qsizetype i = u * 4;
        const int lo = digit(i) * 16 + digit(i + 1);
        const int hi = digit(i + 2) * 16 + digit(i + 3);
        out[u] = QChar(static_cast<char16_t>(hi * 256 + lo));
    }
    return out;
}
} // namespace

QString HexStringToStr(QStringView hex) { return decodeHex(hex); }
QString HexStringToStr(std::string_view hex) { return decodeHex(hex); }

} // namespace zf
