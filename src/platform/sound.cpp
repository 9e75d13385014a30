/*
 * Generates melodies as PCM for an audio sink, and checks wave files before a sound effect loads
 * them. Both kinds of request are recorded first and then dropped quietly when there is no output.
 * The output device is looked up once, and both paths pass through that lookup before they use it.
 * At most one melody sink is current, and sink_ being set is what marks a melody as playing;
 * effects are kept and reused by file name.
 */
#include "platform/sound.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zf::platform {

namespace {

// Rates above this are refused rather than filling memory.
constexpr int kMaxSampleRate = 192000;
// The rate the melody is generated at when the output takes it.
constexpr int kToneRate = 44100;
// Wave files larger than this are not read (the shipped ones are under 100 kB).
constexpr qint64 kMaxWaveBytes = 32 * 1024 * 1024;

// A negative length counts as 0, so the running start time in toneSamples never goes backwards.
qint64 partMs(int ms) { return std::clamp(ms, 0, ToneLimits::kMaxPartMs); }

template <typename T> void keepLast(T& list, typename T::value_type value) {
    list.push_back(std::move(value));
    if (list.size() > SoundPlayer::kMaxRecorded) list.erase(list.begin());
}

// Byte by byte: the optimiser otherwise sees a read past the shared empty array of an empty QByteArray.
quint32 le(const QByteArray& b, qint64 at, int n) {
    quint32 v = 0;
    // Starts at the highest byte: the bytes 44 AC give 0xAC, then 0xAC44, which is 44100.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<quint8>(b.at(static_cast<qsizetype>(at + i)));
    return v;
}
quint16 u16(const QByteArray& b, qint64 at) { return static_cast<quint16>(le(b, at, 2)); }
quint32 u32(const QByteArray& b, qint64 at) { return le(b, at, 4); }
// Does not check the range itself; readWaveInfo makes sure beforehand that four bytes are there.
bool idIs(const QByteArray& b, qint64 at, const char* id) {
    return std::memcmp(b.constData() + at, id, 4) == 0;
}

} // namespace

QByteArray toneSamples(const std::vector<Tone>& tones, int sampleRate) {
    if (sampleRate <= 0 || sampleRate > kMaxSampleRate) return {};
    // Parts begin at the sample of their start in milliseconds, so that rounding does not add up.
    const auto at = [sampleRate](qint64 ms) { return ms * sampleRate / 1000; };
    qint64 totalMs = 0;
    for (const Tone& t : tones) totalMs += partMs(t.durationMs) + partMs(t.pauseMs);
    totalMs = std::min(totalMs, qint64{ToneLimits::kMaxTotalMs});
    const qint64 total = at(totalMs);

    // Zero is silence, so pauses and tones that cannot be played need no writing below.
    QByteArray out(static_cast<qsizetype>(total * 2), '\0');
    char* data = out.data();
    // 16383.5, so the rounded samples stay well inside 16 bits.
    const double peak = ToneLimits::kAmplitude * 32767.0;
    qint64 startMs = 0;
    for (const Tone& t : tones) {
        if (startMs >= totalMs) break;
        const qint64 endMs = std::min(startMs + partMs(t.durationMs), totalMs);
        // Both ends are converted from absolute times. At 44100 Hz two tones of 5 ms get 220 and
        // 221 samples, together the 441 of 10 ms.
        const qint64 begin = at(startMs);
        const qint64 n = at(endMs) - begin;
        // From half the rate upwards a sine would come out at another pitch. The product is taken
        // in 64 bits so that a huge frequency cannot overflow.
        if (t.frequency > 0 && 2 * qint64{t.frequency} < sampleRate) {
            const double step = 2.0 * std::numbers::pi * t.frequency / sampleRate;
            // At most half the tone, so the two fades never overlap: 4 ms at 44100 Hz are 176
            // samples with fades of 88 instead of 220. A single sample gives 0, which the check
            // below keeps from being a divisor.
            const qint64 fade = std::min(at(ToneLimits::kFadeMs), n / 2);
            for (qint64 i = 0; i < n; ++i) {
                double gain = 1.0;
                if (fade > 0) {
                    gain = std::min({1.0, static_cast<double>(i) / static_cast<double>(fade),
                                     static_cast<double>(n - 1 - i) / static_cast<double>(fade)});
                }
                // The phase restarts with each tone, so each begins at a zero crossing.
                const double v = peak * gain * std::sin(step * static_cast<double>(i));
                qToLittleEndian<qint16>(static_cast<qint16>(std::lround(v)), data + 2 * (begin + i));
            }
        }
        startMs = endMs + partMs(t.pauseMs);
    }
    return out;
}

std::optional<WaveInfo> readWaveInfo(const QByteArray& bytes) {
    const qint64 size = bytes.size();
    if (size < 12 || !idIs(bytes, 0, "RIFF") || !idIs(bytes, 8, "WAVE")) return std::nullopt;
    // The RIFF size leaves out the first 8 bytes. Bytes after this end are ignored, but a size
    // beyond the file is refused.
    const qint64 end = 8 + qint64{u32(bytes, 4)};
    if (end > size) return std::nullopt;

    std::optional<WaveInfo> info;
    int blockAlign = 0;
    std::optional<qint64> dataBytes;
    qint64 pos = 12;
    while (pos + 8 <= end) {
        const qint64 chunk = u32(bytes, pos + 4);
        const qint64 body = pos + 8;
        // Keeps the field reads below, and the step to the next chunk, inside the buffer.
        if (chunk > end - body) return std::nullopt;
        if (idIs(bytes, pos, "fmt ") && !info) {
            if (chunk < 16) return std::nullopt;
            WaveInfo w;
            w.format = u16(bytes, body);
            w.channels = u16(bytes, body + 2);
            // Capped so that the value stays positive as an int.
            w.sampleRate = static_cast<int>(std::min<quint32>(u32(bytes, body + 4), 0x7fffffff));
            blockAlign = u16(bytes, body + 12);
            w.bitsPerSample = u16(bytes, body + 14);
            int sampleFormat = w.format;
            // The extensible header keeps the real sample format further back, in a part that only
            // a chunk of 40 bytes or more has. The reported format stays 0xFFFE.
            if (w.format == 0xFFFE) {
                if (chunk < 40) return std::nullopt;
                sampleFormat = u16(bytes, body + 24); // the first bytes of the sub-format GUID
            }
            const bool integer = sampleFormat == 1 && (w.bitsPerSample == 8 || w.bitsPerSample == 16 ||
                                                       w.bitsPerSample == 24 || w.bitsPerSample == 32);
            const bool floating = sampleFormat == 3 && (w.bitsPerSample == 32 || w.bitsPerSample == 64);
            if (!integer && !floating) return std::nullopt;
            if (w.channels == 0 || w.sampleRate == 0) return std::nullopt;
            // 16-bit stereo needs 2 * 16 / 8 = 4. As channels and bits are above zero here, this
            // also rules out a division by zero in the frame count.
            if (blockAlign != w.channels * w.bitsPerSample / 8) return std::nullopt;
            info = w;
        } else if (idIs(bytes, pos, "data") && !dataBytes) {
            dataBytes = chunk;
        }
        // Chunks are padded to an even length: after a body of 5 bytes the next chunk starts 6
        // further on.
        pos = body + chunk + (chunk & 1);
    }
    if (!info || !dataBytes) return std::nullopt;
    // Worked out only after the loop, since "data" may come before "fmt ". 176400 bytes in blocks
    // of 4 are 44100 frames, which at 44100 Hz last 1000 ms.
    info->frames = *dataBytes / blockAlign;
    info->durationMs = info->frames * 1000 / info->sampleRate;
    return info;
}

SoundPlayer::SoundPlayer(const QString& programDir, Output output, QObject* parent)
    : QObject(parent), dir_(programDir), output_(output) {}

SoundPlayer::~SoundPlayer() {
    stopTones();
    // Only stopped here; as children of the player they are deleted by the QObject destructor.
    for (auto& [name, effect] : effects_) effect->stop();
}

bool SoundPlayer::outputAvailable() const {
    // A negative result is remembered too, so an output connected later is not noticed. With
    // Output::None the device stays null and the answer is false.
    if (!available_) {
        if (output_ == Output::System) device_ = QMediaDevices::defaultAudioOutput();
        available_ = !device_.isNull();
    }
    return *available_;
}

void SoundPlayer::clearRequests() {
    files_.clear();
    melodies_.clear();
}

bool SoundPlayer::tonesPlaying() const { return sink_ != nullptr; }

void SoundPlayer::playFile(const QString& name) {
    keepLast(files_, name);
    if (!outputAvailable()) return;
    const QString path = QDir(dir_).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxWaveBytes) return;
    // Checked at each call, even when the effect is already loaded, so a file that has since gone
    // missing or been damaged no longer plays.
    if (!readWaveInfo(file.readAll())) return;

    // A reference into the map: a new name gets a null entry, which the assignment below fills.
    QSoundEffect*& effect = effects_[name];
    if (!effect) {
        effect = new QSoundEffect(device_, this);
        effect->setSource(QUrl::fromLocalFile(path));
    } else {
        effect->stop();
    }
    // Plays once loaded; the loading happens in the background.
    effect->play();
}

void SoundPlayer::playTones(const std::vector<Tone>& tones) {
    keepLast(melodies_, tones);
    // Before the checks below, so the old melody ends even when the new one cannot be played.
    stopTones();
    if (!outputAvailable()) return;

    QAudioFormat format;
    format.setSampleRate(kToneRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device_.isFormatSupported(format)) {
        // Falls back to the device's own rate. The samples are generated for whichever rate was
        // chosen, so pitch and length stay the same.
        format.setSampleRate(device_.preferredFormat().sampleRate());
        if (!device_.isFormatSupported(format)) return;
    }
    const QByteArray pcm = toneSamples(tones, format.sampleRate());
    if (pcm.isEmpty()) return;

    auto* sink = new QAudioSink(device_, format, this);
    auto* buffer = new QBuffer(sink);
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        // Idle: the buffer has been played out. Stopped here: the output failed.
        if (sink != sink_ || (state != QAudio::IdleState && state != QAudio::StoppedState)) return;
        // Cleared before stop(), whose own state change would otherwise enter this handler again.
        sink_ = nullptr;
        sink->stop();
        sink->deleteLater(); // not from within its own signal
    });
    // Set before start(), so that a state change during the start is already recognised as this
    // sink's.
    sink_ = sink;
    sink->start(buffer);
}

void SoundPlayer::stopTones() {
    if (!sink_) return;
    QAudioSink* sink = sink_;
    // Cleared first so that the handler ignores the change stop() causes and leaves the deletion
    // to this function.
    sink_ = nullptr;
    sink->stop();
    delete sink;
}

} // namespace zf::platform
