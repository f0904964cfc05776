// The stream entry points of the C interface, end to end over the generated test models.
//
// The transcribers here load with the option vad_threshold=0, the detector's model-off setting:
// every chunk counts as speech and one segment grows from the first chunk until the stream stops.
// The real Silero model would hear no speech in the generated test audio, and this keeps the
// whole path (resampling, cadence, detector, model, lines, records) the real one; segments that
// open and close are tested on the transcriber with a scripted detector.
//
// Test audio alternates its sign at a fixed level; the model's route follows the level: 0.1
// decodes "hello world", 0.8 repeats "la" up to the token limit.

#include "lumo.h"

#include "LumoTestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kValid = std::string(LUMO_TEST_MODELS_DIR) + "/valid";

// A constant level: it keeps its level through resampling, which averages neighbours.
std::vector<float> level(float value, size_t count)
{
    return std::vector<float>(count, value);
}

std::vector<float> tone(float level, size_t count)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = (i % 2 == 0) ? level : -level;
    return samples;
}

size_t las(const char *text)
{
    size_t count = 0;
    const std::string all = text ? text : "";
    for (size_t at = 0; (at = all.find("la", at)) != std::string::npos; at += 2)
        ++count;
    return count;
}

class LumoStreamTest : public ::testing::Test {
protected:
    void SetUp() override { load({}); }
    void TearDown() override { lumo_free_transcriber(transcriber); }

    void load(std::vector<lumo_option_t> options)
    {
        lumo_free_transcriber(transcriber);
        options.push_back({"vad_threshold", "0"});
        transcriber = lumo_load_transcriber_from_files(kValid.c_str(), LUMO_MODEL_ARCH_MEDIUM_STREAMING, options.data(),
                                                       options.size(), 30000);
        ASSERT_GE(transcriber, 0);
    }
    int32_t started()
    {
        const int32_t stream = lumo_create_stream(transcriber, 0);
        EXPECT_EQ(lumo_start_stream(transcriber, stream), 0);
        return stream;
    }
    int32_t add(int32_t stream, const std::vector<float> &audio, int32_t rate = 16000)
    {
        return lumo_transcribe_add_audio_to_stream(transcriber, stream, audio.data(), audio.size(), rate, 0);
    }
    transcript_t *transcribe(int32_t stream, uint32_t flags = 0)
    {
        transcript_t *out = nullptr;
        EXPECT_EQ(lumo_transcribe_stream(transcriber, stream, flags, &out), 0);
        return out;
    }

    int32_t transcriber = -1;
};

TEST_F(LumoStreamTest, StreamHandlesCountFromOneAndInvalidHandlesSayWhy)
{
    EXPECT_EQ(lumo_create_stream(transcriber, 0), 1);
    EXPECT_EQ(lumo_create_stream(transcriber, 7), 2) << "flags have no effect";
    EXPECT_EQ(lumo_free_stream(transcriber, 1), 0);
    EXPECT_EQ(lumo_free_stream(transcriber, 1), 0) << "a stream handle that names no stream changes nothing";
    EXPECT_EQ(lumo_create_stream(transcriber, 0), 3);

    StderrCapture log;
    const float sample = 0.0f;
    transcript_t *untouched = reinterpret_cast<transcript_t *>(0x1);
    EXPECT_EQ(lumo_start_stream(transcriber, 1), -1);
    EXPECT_EQ(lumo_stop_stream(transcriber, 1), -1);
    EXPECT_EQ(lumo_transcribe_add_audio_to_stream(transcriber, 1, &sample, 1, 16000, 0), -1);
    EXPECT_EQ(lumo_transcribe_stream(transcriber, 1, 0, &untouched), -1);
    EXPECT_EQ(untouched, reinterpret_cast<transcript_t *>(0x1)) << "a failed call stores no transcript";
    EXPECT_EQ(lumo_create_stream(-1, 0), -2);
    EXPECT_EQ(lumo_start_stream(transcriber + 1000, 2), -2);
    const std::string written = log.text();
    const std::vector<std::string> lines = messages(written);
    ASSERT_EQ(lines.size(), 6u) << written;
    EXPECT_EQ(lines[0], "Failed to start stream: Stream with ID 1 not found");
    EXPECT_EQ(lines[1], "Failed to stop stream: Stream with ID 1 not found");
    EXPECT_EQ(lines[2], "Failed to add audio to stream: Stream with ID 1 not found");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Failed to transcribe stream: Stream with ID 1 not found in 2 "
                                                      "streams: ID: 2, Address: 0x[0-9a-f]+")))
        << lines[3];
    EXPECT_EQ(lines[4], "Lumo transcriber handle is invalid: handle -1");
    EXPECT_EQ(lines[5], "Lumo transcriber handle is invalid: handle " + std::to_string(transcriber + 1000));
    EXPECT_NE(written.find("Address: "), std::string::npos);

    // Every stream handle of a freed transcriber is invalid with it.
    const int32_t freed = transcriber;
    lumo_free_transcriber(freed);
    transcriber = -1;
    for (const int32_t code : {lumo_create_stream(freed, 0), lumo_start_stream(freed, 2), lumo_stop_stream(freed, 2),
                               lumo_transcribe_add_audio_to_stream(freed, 2, &sample, 1, 16000, 0),
                               lumo_transcribe_stream(freed, 2, 0, nullptr), lumo_free_stream(freed, 2)}) {
        EXPECT_EQ(code, -2);
    }
    load({});
}

TEST_F(LumoStreamTest, WithCallLoggingOnEveryStreamEntryPointLogsItsCall)
{
    load({{"LOG_API_CALLS", "true"}});
    StderrCapture log;
    const int32_t stream = lumo_create_stream(transcriber, 3);
    lumo_start_stream(transcriber, stream);
    const std::vector<float> audio = tone(0.1f, 160);
    lumo_transcribe_add_audio_to_stream(transcriber, stream, audio.data(), audio.size(), 16000, 5);
    transcript_t *out = nullptr;
    lumo_transcribe_stream(transcriber, stream, 1, &out);
    lumo_stop_stream(transcriber, stream);
    lumo_free_stream(transcriber, stream);
    lumo_transcriber_set_keyterms(transcriber, "a,b");
    const std::vector<std::string> lines = messages(log.text());
    load({{"log_api_calls", "false"}}); // the flag is the process's: back to off
    const std::string h = std::to_string(transcriber - 1);
    const std::vector<std::string> expected = {
        "lumo_create_stream\\(transcriber_handle=" + h + ", flags=3\\)",
        "lumo_start_stream\\(transcriber_handle=" + h + ", stream_handle=1\\)",
        "lumo_transcribe_add_audio_to_stream\\(transcriber_handle=" + h +
            ", stream_handle=1, new_audio_data=0x[0-9a-f]+, audio_length=160, sample_rate=16000, flags=5\\)",
        "lumo_transcribe_stream\\(transcriber_handle=" + h +
            ", stream_handle=1, flags=1, out_transcript=0x[0-9a-f]+\\)",
        "lumo_stop_stream\\(transcriber_handle=" + h + ", stream_handle=1\\)",
        "lumo_free_stream\\(transcriber_handle=" + h + ", stream_handle=1\\)",
        "lumo_transcriber_set_keyterms\\(transcriber_handle=" + h + ", keyterms=a,b\\)",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
}

// Detector settings that no detector can hold fail the stream's creation, not the process.
TEST_F(LumoStreamTest, DetectorSettingsNoDetectorCanHoldFailTheCreation)
{
    const std::vector<lumo_option_t> cases[] = {
        {{"vad_hop_size", "256"}},
        {{"vad_window_duration", "1e30"}},
        {{"vad_max_segment_duration", "1e30"}},
    };
    for (const auto &options : cases) {
        SCOPED_TRACE(options[0].name);
        load(options);
        StderrCapture log;
        EXPECT_EQ(lumo_create_stream(transcriber, 0), -1);
        const std::vector<std::string> lines = messages(log.text());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Failed to create stream: ", 0), 0u) << lines[0];
    }
    load({});
    EXPECT_EQ(lumo_create_stream(transcriber, 0), 1);
}

TEST_F(LumoStreamTest, AddingAudioChecksItsArgumentsAndTheStreamsState)
{
    const int32_t stream = lumo_create_stream(transcriber, 0);
    const std::vector<float> audio = tone(0.1f, 1600);
    struct Case {
        const char *name;
        const float *samples;
        uint64_t count;
        int32_t rate;
        bool start;
        int32_t code;
        std::string line;
    };
    const Case cases[] = {
        {"before the start", audio.data(), audio.size(), 16000, false, -1,
         "Failed to add audio to stream: Adding new audio for stream with ID 1 but VAD is not active. Did you call "
         "start_stream()?"},
        {"null samples", nullptr, 10, 16000, true, -3,
         "Failed to add audio to stream: Audio samples are null (10 samples)"},
        {"rate 0", audio.data(), audio.size(), 0, true, -3, "Failed to add audio to stream: Invalid sample rate: 0"},
        {"negative rate", audio.data(), audio.size(), -16000, true, -3,
         "Failed to add audio to stream: Invalid sample rate: -16000"},
        {"tiny rate", audio.data(), audio.size(), 1, true, -3, ""},
        {"nothing at all", nullptr, 0, 16000, true, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.start) {
            ASSERT_EQ(lumo_start_stream(transcriber, stream), 0);
        }
        StderrCapture log;
        EXPECT_EQ(lumo_transcribe_add_audio_to_stream(transcriber, stream, c.samples, c.count, c.rate, 0), c.code);
        const std::string written = log.text();
        const std::vector<std::string> lines = messages(written);
        if (c.code == 0) {
            EXPECT_TRUE(lines.empty()) << written;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << written;
        if (!c.line.empty()) {
            EXPECT_EQ(lines[0], c.line);
        }
        EXPECT_NE(written.find("\n\n"), std::string::npos) << "the failure line is followed by an empty line";
        // Nothing was buffered: a forced call has nothing to transcribe.
        ASSERT_EQ(lumo_start_stream(transcriber, stream), 0);
        EXPECT_EQ(transcribe(stream, 1)->line_count, 0u);
    }
    transcript_t *out = nullptr;
    ASSERT_EQ(add(stream, tone(0.1f, 8000)), 0);
    EXPECT_EQ(lumo_transcribe_stream(transcriber, stream, 1, nullptr), 0) << "no place for the transcript: it works";
    ASSERT_EQ(lumo_transcribe_stream(transcriber, stream, 0, &out), 0);
    ASSERT_EQ(out->line_count, 1u) << "the call without a place for the transcript did the work";
    EXPECT_STREQ(out->lines[0].text, "hello world");
}

// The host's pattern: 48 kHz audio in quarter seconds, a transcribe call after each; with the
// default interval of half a second every second call works. Stopping and one more call
// complete the line.
TEST_F(LumoStreamTest, TheHostsPatternAt48kHzWorksEverySecondCallAndTheLastCallCompletes)
{
    const int32_t stream = started();
    ASSERT_EQ(stream, 1);
    EXPECT_EQ(transcribe(stream)->line_count, 0u) << "nothing added yet";
    const std::vector<float> quarter = level(0.1f, 12000); // 0.25 s at 48 kHz
    uint64_t id = 0;
    for (int call = 1; call <= 8; ++call) {
        SCOPED_TRACE(call);
        ASSERT_EQ(add(stream, quarter, 48000), 0);
        const transcript_t *transcript = transcribe(stream);
        const bool works = call % 2 == 0;
        ASSERT_EQ(transcript->line_count, call >= 2 ? 1u : 0u);
        if (call < 2)
            continue;
        const transcript_line_t &line = transcript->lines[0];
        EXPECT_STREQ(line.text, "hello world");
        EXPECT_EQ(line.is_updated, works ? 1 : 0);
        EXPECT_EQ(line.is_new, call == 2 ? 1 : 0);
        EXPECT_EQ(line.has_text_changed, call == 2 ? 1 : 0);
        EXPECT_EQ(line.is_complete, 0);
        if (call == 2)
            id = line.id;
        EXPECT_EQ(line.id, id);
        if (works) {
            EXPECT_EQ(line.audio_data_count, uint64_t(call) * 4000 / 512 * 512) << "resampled to 16 kHz";
        }
    }
    ASSERT_EQ(add(stream, level(0.1f, 4800), 48000), 0); // 0.1 s more, then the end of the dictation
    ASSERT_EQ(lumo_stop_stream(transcriber, stream), 0);
    EXPECT_EQ(add(stream, quarter, 48000), -1) << "a stopped stream takes no audio";
    const transcript_t *last = transcribe(stream);
    ASSERT_EQ(last->line_count, 1u);
    EXPECT_STREQ(last->lines[0].text, "hello world");
    EXPECT_EQ(last->lines[0].is_complete, 1);
    EXPECT_EQ(last->lines[0].is_updated, 1);
    EXPECT_EQ(last->lines[0].audio_data_count, 33600u / 512 * 512) << "the pending tenth was transcribed";
    EXPECT_EQ(lumo_free_stream(transcriber, stream), 0);
}

TEST_F(LumoStreamTest, TheFirstDecodeIsGreedyWithinTheBudgetAndLaterOnesFollowTheDraft)
{
    for (const bool speculative : {true, false}) {
        SCOPED_TRACE(speculative ? "drafts" : "no drafts");
        load({{"use_speculative_decoding", speculative ? "true" : "false"}});
        const int32_t stream = started();
        ASSERT_EQ(add(stream, tone(0.8f, 8000)), 0);
        const transcript_t *transcript = transcribe(stream);
        ASSERT_EQ(transcript->line_count, 1u);
        const uint64_t first = transcript->lines[0].audio_data_count;
        EXPECT_EQ(las(transcript->lines[0].text), size_t(std::ceil(float(first) / 16000.0f * 6.5f)))
            << "greedy: ceil(seconds x 6.5) tokens";

        ASSERT_EQ(add(stream, tone(0.8f, 8000)), 0);
        transcript = transcribe(stream);
        const uint64_t second = transcript->lines[0].audio_data_count;
        // The draft's decode has the model's own limit: 13 tokens per 100 encoder frames of the
        // fed chunks (16 frames each, the last 4 held back), at most 32.
        const uint64_t memory = second / 1280 * 16 - 4;
        const size_t drafted = std::min<size_t>(32, size_t((memory * 13 + 99) / 100));
        EXPECT_EQ(las(transcript->lines[0].text),
                  speculative ? drafted : size_t(std::ceil(float(second) / 16000.0f * 6.5f)));
    }
}

TEST_F(LumoStreamTest, KeyTermsSetThroughTheInterfaceBiasTheNextStream)
{
    EXPECT_EQ(lumo_transcriber_set_keyterms(transcriber, " yellow ,\t, "), 0);
    int32_t stream = started();
    ASSERT_EQ(add(stream, tone(0.1f, 8000)), 0);
    EXPECT_STREQ(transcribe(stream)->lines[0].text, "yellow world");
    EXPECT_EQ(lumo_transcriber_set_keyterms(transcriber, nullptr), 0);
    ASSERT_EQ(lumo_start_stream(transcriber, stream), 0);
    ASSERT_EQ(add(stream, tone(0.1f, 8000)), 0);
    EXPECT_STREQ(transcribe(stream)->lines[0].text, "hello world");

    load({{"keyterms", "yellow"}}); // key terms of the load are compiled at construction
    stream = started();
    ASSERT_EQ(add(stream, tone(0.1f, 8000)), 0);
    EXPECT_STREQ(transcribe(stream)->lines[0].text, "yellow world");
}

// One thread adds audio in 100 ms blocks while another keeps transcribing (run under
// ThreadSanitizer too): every block arrives, and the last call holds all of it.
TEST_F(LumoStreamTest, AudioCanBeAddedWhileAnotherThreadTranscribes)
{
    const int32_t stream = started();
    constexpr int kBlocks = 30;
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    std::thread adder([&] {
        while (calls.load() == 0) // start adding once the other thread is transcribing
            std::this_thread::yield();
        const std::vector<float> block = tone(0.1f, 1600);
        for (int i = 0; i < kBlocks; ++i)
            EXPECT_EQ(add(stream, block), 0);
        done = true;
    });
    while (!done.load()) {
        transcript_t *out = nullptr;
        EXPECT_EQ(lumo_transcribe_stream(transcriber, stream, 0, &out), 0);
        ++calls;
    }
    adder.join();
    ASSERT_EQ(lumo_stop_stream(transcriber, stream), 0);
    const transcript_t *last = transcribe(stream);
    ASSERT_EQ(last->line_count, 1u);
    EXPECT_STREQ(last->lines[0].text, "hello world");
    EXPECT_EQ(last->lines[0].is_complete, 1);
    EXPECT_EQ(last->lines[0].audio_data_count, uint64_t(kBlocks) * 1600 / 512 * 512);
}

// A transcriber freed while another thread is inside a call on it stays alive until that call is
// done. The call is held inside the library by a full standard-error pipe: with log_output_text on,
// the pass writes the decoded text there and blocks until the pipe is drained.
TEST_F(LumoStreamTest, ATranscriberFreedDuringACallLivesUntilTheCallReturns)
{
    load({{"log_output_text", "true"}});
    const int32_t stream = started();
    ASSERT_EQ(add(stream, tone(0.1f, 8000)), 0);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    // Fill the pipe, then make writes to it block again.
    ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    const std::vector<char> filler(4096, 'x');
    while (::write(pipe_ends[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_ends[1], F_SETFL, 0);

    std::atomic<long> worker_tid{0};
    std::atomic<int32_t> result{1};
    std::thread worker([&] {
        worker_tid = ::syscall(SYS_gettid);
        transcript_t *out = nullptr;
        result = lumo_transcribe_stream(transcriber, stream, 0, &out);
    });
    // Wait until the worker blocks in its write to standard error, inside the call.
    const auto blocked_in_write = [&] {
        if (worker_tid == 0)
            return false;
        std::ifstream syscall_file("/proc/self/task/" + std::to_string(worker_tid.load()) + "/syscall");
        long number = -1;
        return bool(syscall_file >> number) && number == SYS_write;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!blocked_in_write() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool blocked = blocked_in_write();

    lumo_free_transcriber(transcriber); // the handle goes; the call in flight keeps the transcriber
    const int32_t freed = transcriber;
    transcriber = -1;

    // Drain the pipe until the worker is done, then give standard error back.
    ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    std::vector<char> sink(65536);
    while (result == 1)
        if (::read(pipe_ends[0], sink.data(), sink.size()) <= 0)
            std::this_thread::yield();
    worker.join();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);

    EXPECT_TRUE(blocked) << "the worker never reached its write inside the call";
    EXPECT_EQ(result, 0) << "the call finished on the transcriber it had looked up";
    StderrCapture log;
    EXPECT_EQ(lumo_transcribe_stream(freed, stream, 0, nullptr), -2);
    load({});
}

} // namespace
