/*
 * Splits a text into its visible lines and joins them again for places that have room for one line
 * only.
 */
#include "core/textlines.h"

namespace zf {

QStringList textLines(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the last character, so that the text's end closes the last line too.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != u'\n' && text[i] != u'\r') continue;
        const QString line = text.sliced(start, i - start);
        if (!line.trimmed().isEmpty()) out << line;
        if (i + 1 < n && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (out.isEmpty()) out << QString();
    return out;
}

QString oneLineText(const QString& text) {
    // The usual text has no line end: nothing to build.
    if (!text.contains(u'\n') && !text.contains(u'\r')) return text;
    return textLines(text).join(kLineJoin);
}

} // namespace zf
