/*
 * Checks how a recording is read for a journey and how dictation states are put into words. Small
 * WAV files with a known value in each sample are written to a temporary folder and read back,
 * which shows the channel taken, the silence appended and the refusals that name the file.
 */
#include "journeys/JourneyRecording.h"

#include "core/state/StrellState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace ravlo::journeys {
namespace {

// Writes `frames` frames of `channels` channels at `rate` Hz: channel c of frame i holds
// (c + 1) * 0.1 + i * 1e-5, so that a test can tell the channels apart.
QString writeRecording(const QTemporaryDir &folder, const char *name, int rate, int channels, int frames)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // Float samples are stored without conversion to integers, so the values come back close
    // enough for the float comparisons below.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    // An ASSERT is not possible here: it returns without a value, and this function returns the
    // path.
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples;
    // Samples are interleaved: all channels of frame 0, then those of frame 1. The write below
    // therefore counts frames, not samples.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float((c + 1) * 0.1 + i * 1e-5));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return path;
}

TEST(JourneyRecordingTest, TheFirstChannelOfA16kHzRecordingIsFollowedByItsTail)
{
    QTemporaryDir folder;
    const QString mono = writeRecording(folder, "mono.wav", 16000, 1, 40000); // 2.5 s
    const Result<std::vector<float>, QString> read = readRecording(mono, 2.0);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    // 40000 samples and 2.0 s of tail at 16000 Hz, which is 32000 more.
    ASSERT_EQ(read->size(), 72000u); // 4.5 s
    EXPECT_FLOAT_EQ(read->at(1), float(0.1 + 1e-5));
    // The first sample after the recording, so the start of the silence.
    EXPECT_EQ(read->at(40000), 0.0f);
    // 72000 samples are 4500 ms, and the hold adds 150 ms to that.
    EXPECT_EQ(holdMilliseconds(read->size()), 4650);

    const QString stereo = writeRecording(folder, "stereo.wav", 16000, 2, 1600);
    const Result<std::vector<float>, QString> first = readRecording(stereo, 0.5);
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    ASSERT_EQ(first->size(), 1600u + 8000u);
    // Frame 10 holds 0.1001 in the first channel and 0.2001 in the second.
    EXPECT_FLOAT_EQ(first->at(10), float(0.1 + 10e-5)) << "the first channel, not the second";
}

TEST(JourneyRecordingTest, ARecordingNotAt16kHzOrMissingIsRefusedNamingTheFile)
{
    QTemporaryDir folder;
    const QString cd = writeRecording(folder, "cd.wav", 44100, 1, 4410);
    const Result<std::vector<float>, QString> refused = readRecording(cd, 2.0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), QStringLiteral("the recording %1 is at 44100 Hz, not 16000 Hz").arg(cd));

    const QString missing = folder.filePath(QStringLiteral("missing.wav"));
    const Result<std::vector<float>, QString> absent = readRecording(missing, 2.0);
    ASSERT_FALSE(absent.ok());
    // Only the beginning is compared; the reason that follows it is left open.
    EXPECT_TRUE(absent.error().startsWith(QStringLiteral("the recording %1 could not be opened").arg(missing)));
}

TEST(JourneyRecordingTest, StatesReadAsTheirCaseNameAndAnAnnouncementWithItsQuotedText)
{
    EXPECT_EQ(stateText(StrellState::idle()), QStringLiteral("idle"));
    EXPECT_EQ(stateText(StrellState::transcribing()), QStringLiteral("transcribing"));
    EXPECT_EQ(stateText(StrellState::announcing(QStringLiteral("Didn't catch that, too short"))),
              QStringLiteral("announcing(\"Didn't catch that, too short\")"));
    // Quotes and line breaks inside the message are escaped, so the text of a state stays on one
    // line.
    EXPECT_EQ(stateText(StrellState::error(QStringLiteral("a \"quote\"\nand a line"))),
              QStringLiteral("error(\"a \\\"quote\\\"\\nand a line\")"));
}

} // namespace
} // namespace ravlo::journeys
