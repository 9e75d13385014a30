/*
 * Turns text into a list of notes whose number and length stay bounded. loadMelody reads the
 * beginning of the file, parseMelodyFile decodes it, and parseMelody collects numbers in threes,
 * checks each group and trims it to the time left. The built-in melody steps in only when the file
 * is missing or cannot be opened; a file without a usable note gives an empty melody.
 */
#include "reminders/melody.h"

#include "storage/textfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace zf {

const Melody& builtInMelody() {
    static const Melody m{{528, 200, 50}, {660, 200, 50}, {792, 200, 50}, {1056, 500, 0}};
    return m;
}

namespace {

// Caps in 64 bits first: a line may hold any number of digits that still fits.
int capped(qint64 v, qint64 lo, qint64 hi) { return static_cast<int>(std::clamp(v, lo, hi)); }

} // namespace

Melody parseMelody(const QString& text) {
    Melody melody;
    qint64 group[3] = {};
    int filled = 0;
    int total = 0;
    for (const QString& line : splitLines(text)) {
        bool ok = false;
        const qint64 v = line.trimmed().toLongLong(&ok, 10);
        if (!ok) continue;
        group[filled++] = v;
        if (filled < 3) continue;
        // Reset before the checks, so that a rejected group is still used up and the next number
        // begins a new one.
        filled = 0;
        if (group[0] < MelodyLimits::kMinFrequency || group[0] > MelodyLimits::kMaxFrequency) continue;
        if (group[1] <= 0) continue;
        MelodyNote n{static_cast<int>(group[0]), capped(group[1], 1, MelodyLimits::kMaxToneMs),
                     capped(group[2], 0, MelodyLimits::kMaxToneMs)};
        // At least 1 here, because the loop ends once the total reaches the maximum. With 29800 ms
        // used, a tone of 500 and a pause of 100 become 200 and 0.
        const int room = MelodyLimits::kMaxTotalMs - total;
        n.durationMs = std::min(n.durationMs, room);
        n.pauseMs = std::min(n.pauseMs, room - n.durationMs);
        melody.push_back(n);
        total += n.durationMs + n.pauseMs;
        if (total >= MelodyLimits::kMaxTotalMs) break;
    }
    return melody;
}

Melody parseMelodyFile(const QByteArray& bytes) {
    return parseMelody(decodeText(bytes.left(MelodyLimits::kMaxFileBytes)));
}

Melody loadMelody(const QString& dataDir) {
    QFile f(QDir(dataDir).filePath(QString::fromLatin1(kMelodyFileName)));
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return builtInMelody();
    return parseMelodyFile(f.read(MelodyLimits::kMaxFileBytes));
}

int melodyLengthMs(const Melody& m) {
    int total = 0;
    for (const MelodyNote& n : m) total += n.durationMs + n.pauseMs;
    return total;
}

} // namespace zf
