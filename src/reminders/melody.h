#pragma once
// The speaker melody: "melodie.ini" in the data directory, or the built-in one. Lines are read in groups of
// three (frequency in Hz, tone in ms, pause in ms after it). The file is outside input, so what would make
// the program hang or shriek is capped or left out.
#include <QByteArray>
#include <QString>
#include <vector>

namespace zf {

struct MelodyNote {
    int frequency = 0;  // Hz
    int durationMs = 0; // the tone
    int pauseMs = 0;    // silence after the tone
    friend bool operator==(const MelodyNote&, const MelodyNote&) = default;
};

using Melody = std::vector<MelodyNote>;

struct MelodyLimits {
    // What a sine through a sound card still plays audibly; outside it the note is left out.
    static constexpr int kMinFrequency = 20;
    static constexpr int kMaxFrequency = 20000;
    // A single tone or pause longer than this is cut to it.
    static constexpr int kMaxToneMs = 5000;
    // The whole melody, tones and pauses, never lasts longer; the note that crosses it is shortened, later
    // notes are dropped.
    static constexpr int kMaxTotalMs = 30000;
    // Only the beginning of the file is read.
    static constexpr qsizetype kMaxFileBytes = 64 * 1024;
};

inline constexpr const char* kMelodyFileName = "melodie.ini";

// 528, 660, 792 Hz for 200 ms with 50 ms pauses, then 1056 Hz for 500 ms.
const Melody& builtInMelody();

// Lines that are not a whole number (blank ones too) are skipped and do not count towards a group; a group
// left incomplete at the end is ignored. A note with a frequency outside the playable range or a tone of no
// length is left out; a negative pause counts as none.
Melody parseMelody(const QString& text);
Melody parseMelodyFile(const QByteArray& bytes);

// The melody of the data directory: its "melodie.ini" when it exists and can be read, else the built-in one.
Melody loadMelody(const QString& dataDir);

// Milliseconds the melody lasts, tones and pauses.
int melodyLengthMs(const Melody& m);

} // namespace zf
