#pragma once
// Sounds: the wave files of the program directory through QSoundEffect, and speaker tones as a generated
// sine through QAudioSink. Everything plays asynchronously; without an audio output nothing plays and
// nothing fails. Qt Multimedia pulls in Qt Gui, so this is its own library (zf_sound), apart from
// zf_platform, which the command-line tool links.
#include <QAudioDevice>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

class QAudioSink;
class QSoundEffect;

namespace zf::platform {

// One note of a speaker melody.
struct Tone {
    int frequency = 0;  // Hz
    int durationMs = 0; // the tone
    int pauseMs = 0;    // silence after it
    friend bool operator==(const Tone&, const Tone&) = default;
};

struct ToneLimits {
    // Each tone and each pause is cut to this, and the samples of a whole melody end after kMaxTotalMs,
    // so that no input makes the buffer huge.
    static constexpr int kMaxPartMs = 60000;
    static constexpr int kMaxTotalMs = 120000;
    // Fade in and out at each tone's ends, so that it starts and stops without a click.
    static constexpr int kFadeMs = 5;
    // Peak of the sine, of the 16-bit range.
    static constexpr double kAmplitude = 0.5;
};

// 16-bit signed little-endian mono PCM at `sampleRate`: each tone a sine of its frequency for its duration,
// then silence for its pause. A tone whose frequency is not above 0 and below half the rate is silence.
// A part starting after m milliseconds starts at sample m * sampleRate / 1000 (rounded down), so the whole
// lasts (sum of durations and pauses) * sampleRate / 1000 samples. Empty for a rate not in 1..192000.
QByteArray toneSamples(const std::vector<Tone>& tones, int sampleRate);

struct WaveInfo {
    int format = 0; // 1 integer PCM, 3 float, 0xFFFE extensible
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    qint64 frames = 0;
    qint64 durationMs = 0; // rounded down
};

// The format and length of a RIFF/WAVE file, or nothing when it is damaged or not one QSoundEffect plays:
// wrong magic, a chunk that runs past the end, no "fmt " or "data" chunk, zero channels, rate or bits, a
// block size that does not fit them, or a compressed format.
std::optional<WaveInfo> readWaveInfo(const QByteArray& bytes);

class SoundPlayer : public QObject {
public:
    enum class Output {
        System, // the default audio output, when there is one
        None,   // never play (tests, and wherever sound would disturb); requests are still recorded
    };

    // Cheap: the audio outputs are looked up only when something is to play.
    explicit SoundPlayer(const QString& programDir, Output output = Output::System,
                         QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Plays the wave file `name` of the program directory and returns at once. Nothing happens when the
    // file is missing, unreadable or damaged, or when there is no audio output. The same file asked again
    // while it plays starts again; different files play over each other.
    void playFile(const QString& name);

    // Plays the melody and returns at once; it replaces one still playing. Nothing without an audio output.
    void playTones(const std::vector<Tone>& tones);
    // A single tone.
    void beep(int frequency, int durationMs) { playTones({{frequency, durationMs, 0}}); }

    // Whether there is an audio output to play on. Looked up once, at the first call.
    bool outputAvailable() const;

    // What was asked to play, most recent last, whether it could play or not: the file names of
    // playFile, and the melodies of playTones. Only the last kMaxRecorded of each are kept.
    static constexpr int kMaxRecorded = 64;
    const QStringList& requestedFiles() const { return files_; }
    const std::vector<std::vector<Tone>>& requestedMelodies() const { return melodies_; }
    void clearRequests();

    // Whether a melody is being played right now.
    bool tonesPlaying() const;

private:
    void stopTones();

    QString dir_;
    Output output_;
    mutable std::optional<bool> available_;
    mutable QAudioDevice device_;
    QStringList files_;
    std::vector<std::vector<Tone>> melodies_;
    // Children of this player; one effect per file, made at its first play.
    std::map<QString, QSoundEffect*> effects_;
    // The melody playing now, if any; it owns the buffer it reads from.
    QAudioSink* sink_ = nullptr;
};

} // namespace zf::platform
