/*
 * Runs one refusal test against both sound players through a factory parameter, then tests what is
 * particular to each: the fake's record, and the real one's decibel conversion and missing-file
 * report. The last test reads the WAV files themselves. None of them needs a sound server, because
 * the real player is only asked for an unknown name or a missing file, which it refuses before
 * opening its context.
 */
#include "sound/fake/FakeSoundPlayer.h"
#include "sound/linux/CanberraSoundPlayer.h"
#include "testing/ProblemText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace ravlo;

namespace {

struct Backend {
    const char *label;
    std::function<std::unique_ptr<SoundPlayer>()> make;
};

class SoundPlayerContract : public ::testing::TestWithParam<Backend> {};

// Reads from the last byte down, so the first byte ends up lowest: 0x10 0x00 gives (0 << 8) | 0x10
// = 16. The quint8 cast keeps bytes from 0x80 up from being sign-extended over the higher bits.
// The caller makes sure that at + size lies within the bytes.
quint32 littleEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

} // namespace

TEST_P(SoundPlayerContract, RefusesAnUnknownNameWithItsName)
{
    const std::unique_ptr<SoundPlayer> player = GetParam().make();
    EXPECT_EQ(problemText(player->play("Glass", 0.3)), QStringLiteral("unknown sound \"Glass\""));
    // Names are matched case-sensitively, so this is refused although "Tink" exists.
    EXPECT_EQ(problemText(player->play("tink", 0.3)), QStringLiteral("unknown sound \"tink\""));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SoundPlayerContract,
    ::testing::Values(Backend{"fake", [] { return std::make_unique<FakeSoundPlayer>(); }},
                      Backend{"canberra",
                              [] { return std::make_unique<CanberraSoundPlayer>(QStringLiteral(RAVLO_SOUNDS_DIR)); }}),
    [](const ::testing::TestParamInfo<Backend> &info) { return std::string(info.param.label); });

TEST(FakeSoundPlayer, RecordsEachSoundWithItsClampedVolumeInOrder)
{
    FakeSoundPlayer player;
    EXPECT_EQ(problemText(player.play("Funk", 0.3)), std::nullopt);
    EXPECT_EQ(problemText(player.play("Tink", 1.5)), std::nullopt);
    EXPECT_EQ(problemText(player.play("Pop", -1)), std::nullopt);
    // A refused name must leave no record, so only three entries are expected below.
    player.play("Nope", 0.5);
    const std::vector<FakeSoundPlayer::Played> expected{{"Funk", 0.3}, {"Tink", 1.0}, {"Pop", 0.0}};
    EXPECT_EQ(player.played(), expected);
}

TEST(CanberraSoundPlayer, ConvertsTheLinearVolumeToDecibels)
{
    struct Case {
        double volume;
        std::optional<double> dB;
    };
    // 2.0 is clamped to 1.0 and so gives 0 dB; 0.1 gives 20 * -1 = -20 dB.
    const std::vector<Case> cases{{1.0, 0.0}, {0.1, -20.0},        {0.25, 20 * std::log10(0.25)},
                                  {2.0, 0.0}, {0.0, std::nullopt}, {-0.5, std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volume);
        const std::optional<double> dB = CanberraSoundPlayer::decibels(c.volume);
        ASSERT_EQ(dB.has_value(), c.dB.has_value());
        if (dB) {
            EXPECT_NEAR(*dB, *c.dB, 1e-9);
        }
    }
}

TEST(CanberraSoundPlayer, NamesTheMissingFileInsteadOfPlayingSilence)
{
    QTemporaryDir empty;
    CanberraSoundPlayer player(empty.path());
    EXPECT_EQ(problemText(player.play("Morse", 0.15)),
              QStringLiteral("the sound file %1/Morse.wav is missing").arg(empty.path()));
}

// Every sound the application plays is a mono 16-bit PCM WAV file with some audio in it.
TEST(BundleSounds, EveryNamedSoundIsAPlayableWavFile)
{
    for (const QString &name : SoundPlayer::names()) {
        SCOPED_TRACE(name.toStdString());
        QFile file(QStringLiteral(RAVLO_SOUNDS_DIR "/") + name + QStringLiteral(".wav"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Must stop the test on failure: the header fields read below reach up to byte 35.
        ASSERT_GT(bytes.size(), 44);
        EXPECT_EQ(bytes.left(4), "RIFF");
        EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(littleEndian(bytes, 20, 2), 1u); // PCM
        EXPECT_EQ(littleEndian(bytes, 22, 2), 1u); // mono
        EXPECT_EQ(littleEndian(bytes, 34, 2), 16u);
        EXPECT_GT(bytes.size(), 1000); // at least a few milliseconds of sound
    }
}
