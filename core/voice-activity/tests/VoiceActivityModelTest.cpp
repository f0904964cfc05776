// The voice activity detector with the real embedded Silero model: flite speech with silences
// between the utterances, given at 48 kHz in 100 ms blocks as a capture stream would, cuts into
// one complete segment per utterance, each inside its utterance's span.

#include "voice_activity_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;

// Speaks `text` with flite; the speech as mono float samples at 48 kHz (through sox).
std::vector<float> flite_speech(const std::string &text)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vad-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto wav = dir / "speech.wav";
    const auto raw = dir / "speech.f32";
    const std::string speak = std::string(RAVLO_FLITE) + " -voice slt -t '" + text + "' -o '" + wav.string() + "'";
    const std::string convert = std::string(RAVLO_SOX) + " '" + wav.string() + "' -r " + std::to_string(kRate) +
                                " -c 1 -e floating-point -b 32 -t raw '" + raw.string() + "'";
    std::vector<float> samples;
    if (std::system(speak.c_str()) == 0 && std::system(convert.c_str()) == 0) {
        std::ifstream in(raw, std::ios::binary);
        samples.resize(std::filesystem::file_size(raw) / sizeof(float));
        in.read(reinterpret_cast<char *>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    std::filesystem::remove_all(dir);
    return samples;
}

struct Span {
    float start;
    float end;
};

} // namespace

TEST(VoiceActivityModel, FliteUtterancesBetweenSilencesGiveOneSegmentEach)
{
    const std::vector<std::string> utterances{"The quick brown fox jumps over the lazy dog",
                                              "Please send the report before noon tomorrow",
                                              "Seven green apples fell from the old tree"};
    const std::vector<float> silence(2 * kRate, 0.0f);
    std::vector<float> audio = silence;
    std::vector<Span> spans;
    for (const auto &text : utterances) {
        const auto speech = flite_speech(text);
        ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "flite and sox made no speech";
        const float start = static_cast<float>(audio.size()) / kRate;
        audio.insert(audio.end(), speech.begin(), speech.end());
        spans.push_back({start, static_cast<float>(audio.size()) / kRate});
        audio.insert(audio.end(), silence.begin(), silence.end());
    }

    lumo::VoiceActivityDetector detector(0.5f, 16, 512, 8192, 240000);
    detector.start();
    const size_t block = kRate / 10;
    for (size_t at = 0; at < audio.size(); at += block) {
        const size_t count = std::min(block, audio.size() - at);
        detector.process_audio(audio.data() + at, count, kRate);
    }
    detector.flush(nullptr, 0, kRate);

    ASSERT_EQ(detector.segments.size(), utterances.size()) << detector.to_string();
    for (size_t i = 0; i < spans.size(); ++i) {
        const auto &segment = detector.segments[i];
        SCOPED_TRACE("utterance " + std::to_string(i));
        EXPECT_TRUE(segment.is_complete);
        // The segment starts with its look-behind (0.512 s) before the speech is recognised and
        // ends once the averaged probability (0.5 s of chunks) has fallen after it.
        EXPECT_GE(segment.start_time, spans[i].start - 0.6f);
        EXPECT_LE(segment.start_time, spans[i].start + 0.5f);
        EXPECT_GE(segment.end_time, spans[i].end - 0.5f);
        EXPECT_LE(segment.end_time, spans[i].end + 1.0f);
        EXPECT_EQ(segment.audio_data.size(),
                  static_cast<size_t>((segment.end_time - segment.start_time) * 16000.0f + 0.5f));
    }
}
