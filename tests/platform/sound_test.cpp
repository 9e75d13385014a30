/*
 * Checks tone generation, wave header parsing and the sound player, each from the outside through
 * its public calls. The tone tests turn a list of tones into PCM bytes, decode them and walk the
 * samples with a running clock of milliseconds. The parser tests build a small wave file in
 * memory, spoil one field or some of its bytes and look at whether a result comes back. The player
 * tests share one application object for the suite and compare the recorded requests with what was
 * asked, with and without an output.
 */
#include "platform/sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace zf::platform;

namespace {

// Reads two bytes per sample as little-endian whatever the machine's own order. An odd last byte
// would be dropped silently by the division, so the caller checks for an even size first.
std::vector<qint16> decode(const QByteArray& pcm) {
    std::vector<qint16> s(static_cast<size_t>(pcm.size() / 2));
    for (size_t i = 0; i < s.size(); ++i) s[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    return s;
}

// Counts the changes between positive and negative in [from, to). A zero keeps the last sign, so
// 5, 0, -5 counts once and 5, 0, 5 not at all; leading zeros count nothing.
int signChanges(const std::vector<qint16>& s, size_t from, size_t to) {
    int changes = 0;
    int last = 0;
    for (size_t i = from; i < to; ++i) {
        const int sign = (s[i] > 0) - (s[i] < 0);
        if (sign != 0 && last != 0 && sign != last) ++changes;
        if (sign != 0) last = sign;
    }
    return changes;
}

// Turns a time since the start into a sample position, rounded down. Use it on running totals, not
// on single parts: 45 ms at 11025 Hz give 496 samples, while 33, 7, 1, 1 and 3 ms rounded one by
// one give only 495. The 64-bit product keeps long times from overflowing.
size_t sampleAt(qint64 ms, int rate) { return static_cast<size_t>(ms * rate / 1000); }

// The added 1.0 leaves room for rounding, so a sample at full amplitude still passes the upper
// bound.
constexpr int kPeak = static_cast<int>(ToneLimits::kAmplitude * 32767.0 + 1.0);

struct ToneCase {
    std::string name;
    std::vector<Tone> tones;
    int rate;
    // Samples in the whole buffer, pauses included: three tones of 250 ms with their pauses and
    // one of 500 ms make 1250 ms, which is 55125 at 44100 Hz.
    size_t samples;
};

} // namespace

// The length of the buffer, and for each tone: a sine of its frequency (by its zero crossings) that stays
// below the peak, reaches it, starts and ends softly, and silence for its pause.
TEST(ToneSamples, EachToneIsASineOfItsFrequencyFollowedBySilence) {
    const ToneCase cases[] = {
        {"single", {{440, 100, 50}}, 44100, 4410 + 2205},
        {"built-in melody", {{528, 200, 50}, {660, 200, 50}, {792, 200, 50}, {1056, 500, 0}}, 44100, 55125},
        {"lower rate", {{1000, 250, 250}, {1200, 250, 0}}, 22050, 16537},
        {"parts of fractional samples", {{300, 33, 7}, {500, 1, 1}, {700, 3, 0}}, 11025, 496},
        {"beep without pause", {{2000, 1000, 0}}, 48000, 48000},
        {"no frequency is silence", {{0, 100, 0}, {440, 100, 0}}, 44100, 8820},
        {"negative frequency is silence", {{-440, 100, 0}}, 44100, 4410},
        {"at half the rate is silence", {{4000, 100, 0}}, 8000, 800},
        {"negative lengths count as none", {{440, -5, -5}, {440, 10, -1}}, 44100, 441},
        {"a tone is cut to its limit",
         {{440, ToneLimits::kMaxPartMs + 1000, 0}},
         8000,
         8u * ToneLimits::kMaxPartMs},
        {"the whole is cut to its limit",
         {{440, ToneLimits::kMaxPartMs, 0}, {440, ToneLimits::kMaxPartMs, 0}, {880, 1000, 500}},
         8000,
         8u * ToneLimits::kMaxTotalMs},
        {"nothing", {}, 44100, 0},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pcm = toneSamples(c.tones, c.rate);
        ASSERT_EQ(pcm.size() % 2, 0);
        const std::vector<qint16> s = decode(pcm);
        ASSERT_EQ(s.size(), c.samples);

        // Time asked for so far, without the limits applied. Where the buffer was cut short, the
        // positions taken from it are clamped to the buffer's size below.
        qint64 ms = 0;
        size_t pos = 0;
        for (const Tone& t : c.tones) {
            // Tones past the cut have no samples to look at. Leaving here also keeps the unsigned
            // subtractions below from wrapping, because pos is then less than the size and the
            // clock never runs backwards.
            if (pos >= s.size()) break;
            ms += std::max(t.durationMs, 0);
            const size_t n = std::min(sampleAt(ms, c.rate), s.size()) - pos;
            // A tone sounds only strictly below half the rate: 4000 Hz at 8000 gives 8000 < 8000,
            // which is false, so silence is expected.
            const bool sounds = t.frequency > 0 && 2 * t.frequency < c.rate;
            int peak = 0;
            for (size_t i = pos; i < pos + n; ++i) peak = std::max(peak, std::abs(int{s[i]}));
            if (!sounds) {
                EXPECT_EQ(peak, 0) << "tone " << t.frequency;
            } else if (n > 0) {
                // A part of no samples has no first or last one; without the n > 0 test, s[pos + n
                // - 1] would read before the part.
                EXPECT_LE(peak, kPeak);
                // It reaches its peak where there is room for a whole period between the fades.
                const size_t room =
                    2 * sampleAt(ToneLimits::kFadeMs, c.rate) + static_cast<size_t>(c.rate / t.frequency);
                // Shorter tones may be all fade and never reach full height, so only the upper
                // bound is checked for them.
                if (n >= room) {
                    EXPECT_GE(peak, kPeak * 9 / 10);
                }
                // A sine crosses zero twice a period: 440 Hz over 4410 samples at 44100 Hz make 88
                // changes. The tolerance of 2 covers the crossings at either end of the part.
                const double expected = 2.0 * t.frequency * static_cast<double>(n) / c.rate;
                EXPECT_NEAR(signChanges(s, pos, pos + n), expected, 2.0) << "tone " << t.frequency;
                // Soft edges: the first and last samples are far below the peak.
                EXPECT_LT(std::abs(int{s[pos]}), kPeak / 10);
                // The last sample gets a looser bound than the first, since a tone may end
                // anywhere in its period while the fade still has one step to go.
                EXPECT_LT(std::abs(int{s[pos + n - 1]}), kPeak / 4);
            }
            pos += n;
            ms += std::max(t.pauseMs, 0);
            const size_t pause = std::min(sampleAt(ms, c.rate), s.size()) - pos;
            // Asserts rather than expects, so one wrong pause reports its first bad sample instead
            // of thousands.
            for (size_t i = pos; i < pos + pause; ++i) ASSERT_EQ(s[i], 0) << "pause after " << t.frequency;
            pos += pause;
        }
        // Tones and pauses together must use up the whole buffer, so no extra samples may follow
        // the last part.
        EXPECT_EQ(pos, s.size());
    }
}

// A refusal shows as an empty array, the same as for an empty melody. The tone is therefore a
// valid one that would fill 4410 samples at 44100 Hz, and only the rate can be the cause.
TEST(ToneSamples, RefusesRatesItCannotHold) {
    const std::vector<Tone> tone{{440, 100, 0}};
    for (int rate : {0, -44100, 192001, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(rate);
        EXPECT_TRUE(toneSamples(tone, rate).isEmpty());
    }
}

namespace {

// Takes an int and keeps its low 16 bits, so a tag such as 0xFFFE can be passed as it is written.
QByteArray le16(int v) {
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(static_cast<quint16>(v), b.data());
    return b;
}
// Takes 64 bits so that sizes above the range of int, such as 0xFFFFFFF0, arrive unchanged before
// the low 32 bits are kept.
QByteArray le32(qint64 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(v), b.data());
    return b;
}
// The id must have four characters, as exactly four are read. The size field counts the body
// alone: a body of 15 bytes states 15 but takes 24 in the file, with 8 for the header and one pad
// byte.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray c = QByteArray(id, 4) + le32(body.size()) + body;
    // RIFF chunks start at even offsets, so an odd body is padded to keep the next id in its
    // place.
    if (body.size() % 2) c += '\0';
    return c;
}

// A wave file put together field by field, so that a case can spoil one of them.
struct Wave {
    int format = 1;
    int channels = 1;
    int rate = 8000;
    int bits = 16;
    // Normally channels * bits / 8, here 1 * 16 / 8 = 2. It is not derived, so a case that changes
    // channels or bits must set it too, or leave it wrong on purpose.
    int blockAlign = 2;
    QByteArray extension; // after the 16 bytes of "fmt "
    QByteArray before;    // chunks between "fmt " and "data"
    // 1600 bytes in blocks of 2 are 800 frames, or 100 ms at 8000 Hz; the expected values below
    // rest on this.
    QByteArray data = QByteArray(1600, '\1');
    bool withFmt = true;
    bool withData = true;

    // Sizes are taken from the finished parts, so a file with changed fields still has a
    // consistent layout. The default one has "fmt " at offset 12, its size at 16, its body at 20
    // and "data" at 36, and is 1644 bytes long.
    QByteArray bytes() const {
        QByteArray fmt = le16(format) + le16(channels) + le32(rate) + le32(qint64{rate} * blockAlign) +
                         le16(blockAlign) + le16(bits) + extension;
        QByteArray body = "WAVE";
        if (withFmt) body += chunk("fmt ", fmt);
        body += before;
        if (withData) body += chunk("data", data);
        // The RIFF size counts from "WAVE" on and leaves out the 8 bytes before it, hence 1636 for
        // the default file.
        return "RIFF" + le32(body.size()) + body;
    }
};

// The 22 counts what follows it: 2 for the valid bits, 4 for the mask and 16 for the GUID. Added
// to the 16 basic bytes and the count itself, "fmt " grows to 40 bytes.
QByteArray extensible(int subFormat) {
    // cbSize, valid bits, channel mask, then the sub-format GUID, whose first two bytes name the format.
    return le16(22) + le16(16) + le32(4) + le16(subFormat) +
           QByteArray::fromHex("000000001000800000aa00389b71");
}

// A function that returns a value cannot use ASSERT, so a failed open is noted and an empty array
// goes back; the caller's own check then ends the test.
QByteArray readShipped(const QString& name) {
    QFile f(QDir(QStringLiteral(ZF_SHIPPED_DATA_DIR)).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

} // namespace

TEST(ReadWaveInfo, ShippedSoundsAreShortMonoPcm) {
    const struct {
        const char* name;
        qint64 durationMs;
    } cases[] = {{"wecker.wav", 1500}, {"kuckuck.wav", 1000}, {"ticktack.wav", 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = readShipped(QString::fromLatin1(c.name));
        const auto info = readWaveInfo(bytes);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->format, 1);
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(info->bitsPerSample, 16);
        EXPECT_TRUE(info->sampleRate == 22050 || info->sampleRate == 44100) << info->sampleRate;
        EXPECT_EQ(info->durationMs, c.durationMs);
        // Frames must agree with the duration exactly, such as 33075 for 1500 ms at 22050 Hz.
        EXPECT_EQ(info->frames, c.durationMs * info->sampleRate / 1000);
        // Two seconds of mono 16-bit sound at 44100 Hz are 176400 bytes, so the longest sound fits
        // at either rate.
        EXPECT_LT(bytes.size(), 200 * 1024);
    }
}

TEST(ReadWaveInfo, AcceptsTheLayoutsPlayersWrite) {
    struct Case {
        std::string name;
        // Runs on the fields before the file is built, so the chunk sizes follow the change.
        std::function<void(Wave&)> change;
        // Runs on the finished bytes, for layouts that the builder itself cannot produce.
        std::function<QByteArray(QByteArray)> edit;
        int format;
        qint64 frames;
    } cases[] = {
        {"plain", {}, {}, 1, 800},
        {"list chunk of odd size before the data",
         [](Wave& w) { w.before = chunk("LIST", QByteArray("INFOISFT\5\0\0\0sox", 15)); },
         {},
         1,
         800},
        {"stereo 8 bit",
         [](Wave& w) {
             w.channels = 2;
             w.bits = 8;
             // Two channels of one byte still make a block of 2, so the count stays at 800 frames.
             w.blockAlign = 2;
         },
         {},
         1,
         800},
        {"float",
         [](Wave& w) {
             w.format = 3;
             w.bits = 32;
             // The same 1600 bytes in blocks of 4 give 400 frames.
             w.blockAlign = 4;
         },
         {},
         3,
         400},
        {"extensible pcm",
         [](Wave& w) {
             w.format = 0xFFFE;
             w.extension = extensible(1);
         },
         {},
         0xFFFE,
         800},
        {"bytes after the riff chunk", {}, [](QByteArray b) { return b + "trailing"; }, 1, 800},
        {"data of odd length without its pad byte", [](Wave& w) { w.data = QByteArray(1601, '\1'); },
         [](QByteArray b) {
             // The builder has padded 1601 bytes to 1602. Once the pad is gone the RIFF size must
             // shrink with it, or it would point one byte past the end and the file would be
             // refused. 1601 / 2 leaves 800 whole frames; the odd byte is not counted.
             b.chop(1);
             qToLittleEndian<quint32>(static_cast<quint32>(b.size() - 8), b.data() + 4);
             return b;
         },
         1, 800},
        {"empty data", [](Wave& w) { w.data.clear(); }, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wave w;
        // An empty std::function throws when called, so cases without a change are skipped here.
        if (c.change) c.change(w);
        QByteArray bytes = w.bytes();
        if (c.edit) bytes = c.edit(bytes);
        const auto info = readWaveInfo(bytes);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->format, c.format);
        EXPECT_EQ(info->frames, c.frames);
        // Every case keeps the default 8000 Hz, so 800 frames are 100 ms and 400 are 50 ms.
        EXPECT_EQ(info->durationMs, c.frames * 1000 / 8000);
    }
}

// Each case departs from the default file, which is accepted above, so the refusal comes from that
// departure. The huge chunk size would wrap in 32 bits: a body at offset 44 plus 0xFFFFFFF0 gives
// 28, which looks like a position inside the file.
TEST(ReadWaveInfo, RefusesDamagedFiles) {
    struct Case {
        std::string name;
        std::function<void(Wave&)> change;
        std::function<QByteArray(QByteArray)> edit;
    } cases[] = {
        {"empty", {}, [](QByteArray) { return QByteArray(); }},
        {"header only", {}, [](QByteArray b) { return b.left(12); }},
        {"big-endian riff", {}, [](QByteArray b) { return b.replace(0, 4, "RIFX"); }},
        {"not wave", {}, [](QByteArray b) { return b.replace(8, 4, "AVI "); }},
        {"riff size past the end",
         {},
         [](QByteArray b) {
             // The right value is the length less 8, so this one reaches 8 bytes past the end.
             qToLittleEndian<quint32>(static_cast<quint32>(b.size()), b.data() + 4);
             return b;
         }},
        {"cut off in the data", {}, [](QByteArray b) { return b.left(b.size() - 1); }},
        {"data chunk past the end",
         {},
         [](QByteArray b) {
             const qsizetype at = b.indexOf("data");
             // The size field follows the four bytes of the id. The whole file's length, counted
             // from the start of the data, must run past the end.
             qToLittleEndian<quint32>(static_cast<quint32>(b.size()), b.data() + at + 4);
             return b;
         }},
        {"huge chunk size", [](Wave& w) { w.before = QByteArray("JUNK") + le32(0xFFFFFFF0); }, {}},
        {"no fmt chunk", [](Wave& w) { w.withFmt = false; }, {}},
        {"no data chunk", [](Wave& w) { w.withData = false; }, {}},
        {"fmt chunk too short",
         {},
         [](QByteArray b) {
             // A 14-byte "fmt " whose last two bytes become the start of the next chunk's id.
             qToLittleEndian<quint32>(14, b.data() + 16);
             return b;
         }},
        {"no channels", [](Wave& w) { w.channels = 0; }, {}},
        {"no rate", [](Wave& w) { w.rate = 0; }, {}},
        {"no bits", [](Wave& w) { w.bits = 0; }, {}},
        {"12 bits", [](Wave& w) { w.bits = 12; }, {}},
        {"block size not fitting the channels", [](Wave& w) { w.channels = 2; }, {}},
        {"no block size", [](Wave& w) { w.blockAlign = 0; }, {}},
        {"compressed", [](Wave& w) { w.format = 2; }, {}},
        {"extensible without its extension", [](Wave& w) { w.format = 0xFFFE; }, {}},
        {"extensible of a compressed format",
         [](Wave& w) {
             w.format = 0xFFFE;
             // The outer tag and the length are those of the accepted extensible case; only the
             // sub-format differs, so the parser has to look inside the extension.
             w.extension = extensible(2);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wave w;
        if (c.change) c.change(w);
        QByteArray bytes = w.bytes();
        if (c.edit) bytes = c.edit(bytes);
        EXPECT_FALSE(readWaveInfo(bytes).has_value());
    }
}

// Tries every proper prefix of a 128-byte file. Even a cut between two chunks must fail, since the
// RIFF size still states the full length.
TEST(ReadWaveInfo, RefusesEveryCutOffFile) {
    Wave w;
    // The body has 11 bytes, so the cuts also fall on either side of a pad byte.
    w.before = chunk("LIST", QByteArray("INFOISFTsox"));
    w.data = QByteArray(64, '\7');
    const QByteArray whole = w.bytes();
    // Shows that the file is good when whole; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(readWaveInfo(whole).has_value());
    for (qsizetype n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(readWaveInfo(whole.left(n)).has_value());
    }
}

namespace {

class Player : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // An application that already exists is used and left alone: app stays null then, and the
        // reset at the end does nothing.
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }

    static QString shipped() { return QStringLiteral(ZF_SHIPPED_DATA_DIR); }

    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so these are
    // static and not locals of the setup.
    static inline int argc = 1;
    static inline char name[] = "test_sound";
    static inline char* argv[] = {name, nullptr};
    static inline std::unique_ptr<QCoreApplication> app;
};

} // namespace

TEST_F(Player, RecordsWhatWasAskedEvenWhenItCannotPlay) {
    SoundPlayer player(shipped(), SoundPlayer::Output::None);
    EXPECT_FALSE(player.outputAvailable());
    player.playFile(QStringLiteral("wecker.wav"));
    player.playFile(QStringLiteral("fehlt.wav"));
    player.playTones({{528, 200, 50}, {660, 200, 0}});
    // A beep is recorded as a melody of one tone without a pause, {1000, 300, 0}, in the same list
    // as real melodies.
    player.beep(1000, 300);
    player.playFile(QStringLiteral("kuckuck.wav"));

    EXPECT_EQ(player.requestedFiles(), QStringList({QStringLiteral("wecker.wav"), QStringLiteral("fehlt.wav"),
                                                    QStringLiteral("kuckuck.wav")}));
    const std::vector<std::vector<Tone>> melodies{{{528, 200, 50}, {660, 200, 0}}, {{1000, 300, 0}}};
    EXPECT_EQ(player.requestedMelodies(), melodies);
    EXPECT_FALSE(player.tonesPlaying());

    player.clearRequests();
    EXPECT_TRUE(player.requestedFiles().isEmpty());
    EXPECT_TRUE(player.requestedMelodies().empty());
}

TEST_F(Player, KeepsOnlyTheLatestRequests) {
    SoundPlayer player(shipped(), SoundPlayer::Output::None);
    // Ten more than fit, so requests 0 to 9 fall out, the oldest first, and 10 becomes the front.
    // Files and melodies are limited separately.
    for (int i = 0; i < SoundPlayer::kMaxRecorded + 10; ++i) {
        player.playFile(QStringLiteral("%1.wav").arg(i));
        player.beep(100 + i, 10);
    }
    ASSERT_EQ(player.requestedFiles().size(), SoundPlayer::kMaxRecorded);
    EXPECT_EQ(player.requestedFiles().front(), QStringLiteral("10.wav"));
    EXPECT_EQ(player.requestedFiles().back(), QStringLiteral("%1.wav").arg(SoundPlayer::kMaxRecorded + 9));
    ASSERT_EQ(player.requestedMelodies().size(), size_t{SoundPlayer::kMaxRecorded});
    EXPECT_EQ(player.requestedMelodies().back(),
              std::vector<Tone>({{100 + SoundPlayer::kMaxRecorded + 9, 10, 0}}));
}

// On the system's output, whatever it is (on test machines: none), every kind of request returns and the
// player can go away while something plays.
TEST_F(Player, PlaysOnTheSystemOutputOrQuietlyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    ASSERT_TRUE(QFile::copy(QDir(shipped()).filePath(QStringLiteral("kuckuck.wav")),
                            d.filePath(QStringLiteral("kuckuck.wav"))));
    QFile damaged(d.filePath(QStringLiteral("kaputt.wav")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The first 100 bytes keep the header but not the length it states, so the file opens and then
    // proves damaged.
    damaged.write(readShipped(QStringLiteral("wecker.wav")).left(100));
    damaged.close();
    // A folder with a sound's name: the path exists but cannot be read as a file.
    ASSERT_TRUE(d.mkdir(QStringLiteral("ordner.wav")));

    auto player = std::make_unique<SoundPlayer>(dir.path());
    // The good file comes again at the end, so a request is also made after the three that cannot
    // play.
    for (const char* file : {"kuckuck.wav", "fehlt.wav", "kaputt.wav", "ordner.wav", "kuckuck.wav"})
        player->playFile(QString::fromLatin1(file));
    player->playTones({{528, 200, 50}, {660, 200, 50}});
    player->beep(440, 100); // replaces the melody
    player->playTones({});
    EXPECT_FALSE(player->tonesPlaying()); // an empty melody plays nothing
    player->beep(880, 100);
    // Checked in this direction only: without an output nothing may play, while with one the state
    // depends on timing.
    if (!player->outputAvailable()) {
        EXPECT_FALSE(player->tonesPlaying());
    }
    EXPECT_EQ(player->requestedFiles().size(), 5);
    // Two melodies and two beeps; the empty melody is recorded as well.
    EXPECT_EQ(player->requestedMelodies().size(), 4u);
    QCoreApplication::processEvents();
    player.reset();
    // Lets events still queued run after the player is gone, so that a late call into it would
    // show here.
    QCoreApplication::processEvents();
}
