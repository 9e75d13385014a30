/*
 * Turns the bytes of text files into strings and back. Reading goes from readFileBytes through
 * decodeText, which picks the encoding, and on to splitLines when lines are wanted; decoding has
 * no failure path, so a read error comes from fetching the bytes. Writing goes through
 * encodeTextFile to writeFileAtomic. Both directions share one convention for a leading U+FEFF, so
 * encodeTextFile and decodeText must change together.
 */
#include "storage/textfile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace zf {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the upper half equals Latin-1. Undefined bytes keep their value.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        // The lead byte gives the length and the top bits of the code point: 0xC3 0xA4 starts with
        // 0x03, and the loop below makes (0x03 << 6) | 0x24 = 0xE4.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A continuation byte without a lead (0x80 to 0xBF), or 0xF8 and above.
            return false;
        }
        // A sequence cut off by the end of the data is invalid; the test also keeps the loop below
        // from reading past the end.
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString decodeWindows1252(QByteArrayView bytes) {
    // Each byte becomes exactly one code unit, so the loop fills the whole uninitialised buffer.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        *o++ = QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
    }
    return out;
}

namespace {
// Qt's decoders drop a leading U+FEFF as a byte-order mark; here the mark is gone already, so such a
// character belongs to the text.
QString decodeAll(QStringConverter::Encoding e, QByteArrayView bytes) {
    QStringDecoder dec(e, QStringConverter::Flag::ConvertInitialBom);
    return dec(bytes);
}
} // namespace

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeAll(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return decodeAll(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                         QByteArrayView(bytes).sliced(2));
    // Windows-1252 accepts any bytes, so it has to come last. A lone 0xE4 before a plain letter
    // fails the UTF-8 check and becomes "ä".
    if (isValidUtf8(bytes)) return QString::fromUtf8(bytes);
    return decodeWindows1252(bytes);
}

Result<QString> readTextFile(const QString& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return Error{bytes.error()};
    return decodeText(*bytes);
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one line end. "a\r\nb\n\nc" gives "a", "b", "" and "c".
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

Result<QStringList> readLines(const QString& path) {
    auto text = readTextFile(path);
    if (!text) return Error{text.error()};
    return splitLines(*text);
}

QByteArray encodeTextFile(const QString& text) {
    // toUtf8 already writes the text's own U+FEFF as EF BB BF, so the file starts with these bytes
    // twice; decodeText strips the first three and keeps the second as text.
    if (text.startsWith(QChar(0xFEFF))) return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return text.toUtf8();
}

Status writeTextFile(const QString& path, const QString& text, const WriteOptions& opt) {
    return writeFileAtomic(path, encodeTextFile(text), opt);
}

Status writeLines(const QString& path, const QStringList& lines, const WriteOptions& opt) {
    QString text;
    // A line that itself holds a CR or LF comes back from readLines as several lines.
    for (const QString& l : lines) text += l + QStringLiteral("\r\n");
    return writeTextFile(path, text, opt);
}

} // namespace zf
