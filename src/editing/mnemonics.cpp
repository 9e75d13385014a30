/*
 * Hands out button letters greedily in list order, so an earlier text can take a later one's
 * letter: "Ja" and "Jetzt" become "&Ja" and "J&etzt".
 */
#include "editing/mnemonics.h"

#include <QSet>

namespace zf {

QStringList withMnemonics(const QStringList& texts) {
    QSet<QChar> taken;
    QStringList out;
    out.reserve(texts.size());
    for (const QString& t : texts) {
        QString marked;
        bool done = false;
        for (const QChar c : t) {
            // Doubled ampersands skip the letter test and never count as the mark.
            if (c == u'&') {
                marked += QStringLiteral("&&");
                continue;
            }
            if (!done && c.isLetterOrNumber() && !taken.contains(c.toLower())) {
                taken.insert(c.toLower());
                marked += u'&';
                done = true;
            }
            marked += c;
        }
        out << marked;
    }
    return out;
}

} // namespace zf
