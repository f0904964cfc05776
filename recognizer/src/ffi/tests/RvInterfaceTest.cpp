// The recognizer's C interface, driven through the rv_ functions over a tiny model whose every
// frame decodes to one token, "▁a<NUL>b", so that each decode gives the text "a b".

#include "rv.h"

#include "Engine.h"
#include "ffi.h"
#include "memory.h"
#include "tests/TinyModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::string_literals;

// Twelve tokens: the blank, the three marks, word starts, and at 6 a word holding a NUL byte.
const char *const vocabulary = R"("<blk>":0,",":1,".":2,"?":3,"▁Hello":4,"▁world":5,"▁a\u0000b":6,"▁":7,)"
                               R"("lo":8,"▁é":9,"a":10,"▁the":11)";
constexpr std::int64_t nul_word = 6;

// The tiny model, with a bias that makes `id` the best output of every frame.
model::Weights model_always(std::int64_t id)
{
    // The tiny weights keep the full block count, because Model::load asks for every block by name
    // and fails on the first one missing.
    model::Weights weights = rv_testing::tiny_model(model::Model::block_count, rv_testing::V);
    std::vector<float> bias(std::size_t(rv_testing::V), 0.0f);
    // With 0 for the other ids, a lead of 50 outweighs whatever the tiny layers compute, so the
    // audio content has no say in the text.
    bias[std::size_t(id)] = 50.0f;
    weights.insert("encoder.out.bias", rv::Array(bias, {rv_testing::V}));
    return weights;
}

std::vector<float> tone(std::size_t count)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.3f * std::sin(0.05f * float(i)) + 0.1f * std::sin(0.31f * float(i));
    return samples;
}

// Puts a released buffer of `bytes` into the array layer's cache.
void cache_a_buffer(std::size_t bytes = 4096)
{
    // The array dies when the function returns, and that release is what fills the cache. The size
    // must be a multiple of 4: the default 4096 bytes make 1024 floats, while 4098 would round
    // down and fail the assertion.
    const rv::Array scratch(std::vector<float>(bytes / sizeof(float), 1.0f), {std::int64_t(bytes / sizeof(float))});
    ASSERT_EQ(scratch.nbytes(), bytes);
}

// Goes through rv_memory with the other two pointers NULL, so every use also exercises the partial
// form of that call.
std::size_t cache_bytes()
{
    std::size_t cache = 0;
    rv_memory(nullptr, &cache, nullptr);
    return cache;
}

// Lowers the array layer's memory limit so far that every allocation fails, for its lifetime.
class NoMemory {
public:
    // set_memory_limit hands back the limit it replaces, and the destructor restores it, even when
    // a fatal assertion leaves the scope early. Copying is deleted because a second object would
    // restore the limit while the first still relies on it.
    NoMemory() : previous_(rv::set_memory_limit(1)) {}
    ~NoMemory() { rv::set_memory_limit(previous_); }
    NoMemory(const NoMemory &) = delete;
    NoMemory &operator=(const NoMemory &) = delete;

private:
    std::size_t previous_;
};

// Writes the smallest tokenizer these tests need, a vocabulary with no merges. The stream is a
// temporary, so the file is flushed and closed before the function returns and can be loaded at
// once.
void write_tokenizer(const std::filesystem::path &dir)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tokenizer.json") << R"({"model":{"vocab":{)" << vocabulary << R"(},"merges":[]}})";
}

// A model folder under the temporary directory, made once for the suite, and an engine loaded
// from it for each test.
class RvInterface : public ::testing::Test {
protected:
    // The folder is only read by the tests, so one copy serves the whole suite; the engine is made
    // anew in SetUp because some tests free it.
    static void SetUpTestSuite()
    {
        write_tokenizer(folder());
        rv_testing::write_file(folder() / "model.safetensors", rv_testing::safetensors_file(model_always(nul_word)));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }

    // Worked out afresh on each call but constant within a process, so set-up, loading and removal
    // agree on the path. The process id keeps test runs going on at the same time apart.
    static std::filesystem::path folder()
    {
        return std::filesystem::temp_directory_path() / ("rv-interface-test-" + std::to_string(::getpid()));
    }
    void SetUp() override
    {
        engine_ = rv_engine_load(folder().c_str());
        ASSERT_NE(engine_, nullptr) << rv_last_error();
    }
    // A test that frees the engine itself must set engine_ to nullptr, or this would free it a
    // second time. NULL is harmless here, also after a failed SetUp.
    void TearDown() override { rv_engine_free(engine_); }

    RvEngine *engine_ = nullptr;
};

// A scratch folder of the test's own, removed with the fixture.
class RvFolder : public ::testing::Test {
protected:
    // remove_all does not treat a missing folder as an error, so a test that stops before creating
    // dir_ still tears down quietly.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Initialised while the fixture is being built, when the current test is already known; its
    // name gives each test of the fixture a separate folder.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("rv-folder-test-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST(RvCalls, NullArgumentsFailWithTheirTexts)
{
    const float samples[4] = {};
    const char *text = "untouched";
    struct Case {
        const char *call;
        bool (*failed)(const float *, const char **);
        const char *error;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case and get
    // their arguments from the loop. rv_stream_push returns void, hence its constant true: only
    // the error text can show that it failed.
    const Case cases[] = {
        {"rv_engine_load", [](const float *, const char **) { return rv_engine_load(nullptr) == nullptr; },
         "no model directory"},
        {"rv_stream_begin", [](const float *, const char **) { return rv_stream_begin(nullptr, 1.5) == nullptr; },
         "no engine"},
        {"rv_stream_push",
         [](const float *s, const char **) {
             rv_stream_push(nullptr, s, 4);
             return true;
         },
         "no stream"},
        {"rv_stream_update", [](const float *, const char **t) { return rv_stream_update(nullptr, t, t) == -1; },
         "no stream"},
        {"rv_stream_finish", [](const float *, const char **t) { return rv_stream_finish(nullptr, t) == -1; },
         "no stream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // Plants another text before each call. Three cases in a row expect "no stream", and
        // without this a call that recorded nothing would pass on its predecessor's text.
        ffi::fail("earlier");
        EXPECT_TRUE(c.failed(samples, &text));
        EXPECT_STREQ(rv_last_error(), c.error);
    }
    // The update and finish cases were given &text as their out pointer, so this shows that a
    // refused call does not write through it.
    EXPECT_STREQ(text, "untouched");

    // Freeing nothing does nothing, not even record an error.
    ffi::fail("earlier");
    rv_engine_free(nullptr);
    rv_stream_free(nullptr);
    EXPECT_STREQ(rv_last_error(), "earlier");
}

TEST(RvCalls, AModelDirectoryThatIsNotUtf8IsRefusedWithTheDecodersMessage)
{
    struct Case {
        std::string path;
        std::string error;
    };
    // The index counts bytes from the start of the path: "/models/" takes 0 to 7, so the stray
    // byte is at 8. A sequence broken by a wrong byte is "invalid", with the number of bytes that
    // were still acceptable, as in 2 for e2 82 before z; one cut off by the end of the path is
    // "incomplete".
    const Case cases[] = {
        {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"/models/\x80", "invalid utf-8 sequence of 1 bytes from index 8"},
        {"/m\xc3\xa9/\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 5"}, // overlong lead byte
        {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},        // overlong second byte
        {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},        // a surrogate
        {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},    // above U+10FFFF
        {"a\xc3(", "invalid utf-8 sequence of 1 bytes from index 1"},
        {"x\xe2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
        {"\xf0\x9f\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"ab\xc3", "incomplete utf-8 byte sequence from index 2"},
        {"/m/\xe2\x82", "incomplete utf-8 byte sequence from index 3"},
        {"\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(rv_engine_load(c.path.c_str()), nullptr);
        EXPECT_EQ(rv_last_error(), c.error);
    }

    // Well-formed text of every sequence length passes the check and reaches the loader.
    const std::string valid = "/nonexistent/a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    // The path holds characters of one, two, three and four bytes, so each length the check must
    // accept is covered.
    EXPECT_EQ(ffi::utf8_error(valid), std::nullopt);
    EXPECT_EQ(rv_engine_load(valid.c_str()), nullptr);
    // The expected text comes from the tokenizer loader itself, which proves that the path got
    // past the check and that the tokenizer is the first thing loaded.
    EXPECT_EQ(rv_last_error(), tokenizer::Tokenizer::load(valid).error());
}

TEST_F(RvFolder, AFolderWithoutModelFilesFailsWithTheFailingStepsMessage)
{
    std::filesystem::create_directories(dir_);
    // With both files absent the tokenizer's message must win; once the tokenizer is written
    // below, the same call has to get further and report the model's message.
    EXPECT_EQ(rv_engine_load(dir_.c_str()), nullptr);
    const auto tokenizer = tokenizer::Tokenizer::load(dir_);
    ASSERT_FALSE(tokenizer);
    EXPECT_EQ(rv_last_error(), tokenizer.error());

    write_tokenizer(dir_);
    EXPECT_EQ(rv_engine_load(dir_.c_str()), nullptr);
    const auto model = model::Model::load(dir_);
    ASSERT_FALSE(model);
    EXPECT_EQ(rv_last_error(), model.error());
}

TEST_F(RvFolder, AFailingWarmUpReleasesTheEngineWithItsMessage)
{
    // Weights that load, but whose first feed-forward layer does not fit: the first decode fails.
    model::Weights weights = model_always(nul_word);
    // Half the columns that the layer's input needs. Linear::load checks only that a weight has
    // two dimensions, so the mismatch stays hidden until the matrix product of the first decode.
    weights.insert("encoder.layers.0.feed_forward1.linear2.weight",
                   rv_testing::tensor("misfit", {rv_testing::C, rv_testing::FF / 2}, 0.1));
    write_tokenizer(dir_);
    rv_testing::write_file(dir_ / "model.safetensors", rv_testing::safetensors_file(weights));
    std::string expected;
    {
        // Takes the expected message from the C++ classes. The inner scope matters: this engine
        // must be gone before the active memory is measured, or its arrays would blur the
        // comparison.
        auto loaded = engine::Engine::load(dir_);
        ASSERT_TRUE(loaded) << loaded.error();
        const auto warm = loaded.value()->decoder().warm_up();
        ASSERT_FALSE(warm);
        expected = warm.error();
    }

    std::size_t active_before = 0, active_after = 0;
    rv_memory(&active_before, nullptr, nullptr);
    EXPECT_EQ(rv_engine_load(dir_.c_str()), nullptr);
    EXPECT_EQ(rv_last_error(), expected);
    rv_memory(&active_after, nullptr, nullptr);
    // Equal figures mean the failed load gave back every array it had made, although the engine
    // was fully loaded when the warm-up failed.
    EXPECT_EQ(active_after, active_before);
}

TEST_F(RvInterface, StreamsTakeTheirStabilityFromSeconds)
{
    struct Case {
        double seconds;
        std::uint64_t frames;
    };
    // A frame is 80 ms, so 1.5 s is 18.75 frames and becomes 19, and 7.92 s is exactly 99. 8.5 s
    // would be 106.25 but is held at 99, while zero, negative, NaN and half a frame all come out
    // as 1.
    const Case cases[] = {
        {1.5, 19}, {0.0, 1}, {-2.0, 1}, {std::numeric_limits<double>::quiet_NaN(), 1}, {7.92, 99}, {8.5, 99}, {0.04, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        RvStream *stream = rv_stream_begin(engine_, c.seconds);
        ASSERT_NE(stream, nullptr) << rv_last_error();
        ASSERT_TRUE(stream->session);
        EXPECT_EQ(stream->session->stable_frames(), c.frames);
        rv_stream_free(stream);
    }
}

TEST_F(RvInterface, UpdateHasNothingNewBeforeFourFramesOrWithoutNewAudio)
{
    RvStream *stream = rv_stream_begin(engine_, 1.5);
    ASSERT_NE(stream, nullptr) << rv_last_error();
    const char *const untouched = "untouched";
    const char *committed = untouched, *tentative = untouched;

    EXPECT_EQ(rv_stream_update(stream, &committed, &tentative), 0); // nothing pushed
    // The 8000 samples are pushed as 5119, 1 and 2880, so that the first block ends one sample
    // short of four frames of 1280.
    const std::vector<float> audio = tone(8000);
    rv_stream_push(stream, audio.data(), 5119);
    EXPECT_EQ(rv_stream_update(stream, &committed, &tentative), 0);
    // Both sides are const char pointers, so EXPECT_EQ compares addresses: the out pointers
    // themselves must not have been written.
    EXPECT_EQ(committed, untouched);
    EXPECT_EQ(tentative, untouched);

    // The 5120th sample makes four frames: the first decode commits nothing, and the NUL byte
    // of the token reaches the caller as a space.
    rv_stream_push(stream, audio.data() + 5119, 1);
    ASSERT_EQ(rv_stream_update(stream, &committed, &tentative), 1) << rv_last_error();
    EXPECT_STREQ(committed, "");
    EXPECT_STREQ(tentative, "a b");

    // Nothing pushed since: nothing new, and the texts handed out stay as they were.
    const char *kept_committed = committed, *kept_tentative = tentative;
    // Points both variables back at the marker, so that a write by the next update would be
    // noticed even if it stored the same texts again.
    committed = tentative = untouched;
    EXPECT_EQ(rv_stream_update(stream, &committed, &tentative), 0);
    EXPECT_EQ(committed, untouched);
    EXPECT_EQ(tentative, untouched);
    EXPECT_STREQ(kept_committed, "");
    EXPECT_STREQ(kept_tentative, "a b");

    // NULL out pointers are allowed; an empty or NULL block adds nothing.
    rv_stream_push(stream, nullptr, 100);
    rv_stream_push(stream, audio.data(), 0);
    EXPECT_EQ(rv_stream_update(stream, nullptr, nullptr), 0);
    rv_stream_push(stream, audio.data() + 5120, 2880);
    // The 1 reports a real decode although both out pointers are NULL; the two ignored blocks
    // above did not disturb the count of samples.
    EXPECT_EQ(rv_stream_update(stream, nullptr, nullptr), 1) << rv_last_error();
    rv_stream_free(stream);
}

TEST_F(RvInterface, AFinishedStreamRefusesUpdatesAndFinishesAndIgnoresPushes)
{
    RvStream *stream = rv_stream_begin(engine_, 1.5);
    ASSERT_NE(stream, nullptr) << rv_last_error();
    const std::vector<float> audio = tone(8000);
    rv_stream_push(stream, audio.data(), audio.size());
    const char *text = nullptr;
    // No update came before, so finish has to decode all the audio by itself.
    ASSERT_EQ(rv_stream_finish(stream, &text), 1) << rv_last_error();
    EXPECT_STREQ(text, "a b");

    const char *out = "untouched";
    EXPECT_EQ(rv_stream_finish(stream, &out), -1);
    EXPECT_STREQ(rv_last_error(), "the stream has finished");
    // The finish above left the same message that the update should leave, so another text goes in
    // between to tell the two apart.
    ffi::fail("earlier");
    EXPECT_EQ(rv_stream_update(stream, &out, &out), -1);
    EXPECT_STREQ(rv_last_error(), "the stream has finished");
    EXPECT_STREQ(out, "untouched");

    ffi::fail("earlier");
    rv_stream_push(stream, audio.data(), audio.size());
    // A push after the finish is ignored without being a failure, unlike a push to a NULL stream,
    // so the planted text must survive.
    EXPECT_STREQ(rv_last_error(), "earlier");
    EXPECT_STREQ(text, "a b"); // the final text lives until the stream is freed
    rv_stream_free(stream);
}

TEST_F(RvInterface, AFailedDecodeLeavesTheUpdateToRetryAndStillFinishesTheStream)
{
    RvStream *stream = rv_stream_begin(engine_, 1.5);
    ASSERT_NE(stream, nullptr) << rv_last_error();
    const std::vector<float> audio = tone(8000);
    rv_stream_push(stream, audio.data(), audio.size());
    const char *committed = nullptr, *tentative = nullptr;
    {
        // Lives for just this one call; the limit has to be back before the retry below can
        // allocate.
        NoMemory no_memory;
        EXPECT_EQ(rv_stream_update(stream, &committed, &tentative), -1);
    }
    // Copied into a string, because the returned pointer is good only until the next failure on
    // this thread.
    const std::string update_error = rv_last_error();
    EXPECT_TRUE(update_error.starts_with("[rv::malloc] ")) << update_error;
    EXPECT_EQ(committed, nullptr);

    // The stream stays open; the next update decodes, and its success leaves the error text.
    ASSERT_EQ(rv_stream_update(stream, &committed, &tentative), 1) << rv_last_error();
    EXPECT_STREQ(tentative, "a b");
    EXPECT_EQ(rv_last_error(), update_error);

    // Gives finish audio that no update has decoded, so that it has to allocate and runs into the
    // limit.
    rv_stream_push(stream, audio.data(), audio.size());
    const char *text = "untouched";
    {
        NoMemory no_memory;
        EXPECT_EQ(rv_stream_finish(stream, &text), -1);
    }
    EXPECT_TRUE(std::string(rv_last_error()).starts_with("[rv::malloc] ")) << rv_last_error();
    EXPECT_STREQ(text, "untouched");
    // The failed finish has closed the stream all the same. Update can be retried after a failure,
    // finish cannot.
    EXPECT_EQ(rv_stream_finish(stream, &text), -1);
    EXPECT_STREQ(rv_last_error(), "the stream has finished");
    rv_stream_free(stream);
}

TEST_F(RvInterface, AStreamKeepsItsEngineAliveAfterTheEngineIsFreed)
{
    RvStream *stream = rv_stream_begin(engine_, 1.5);
    ASSERT_NE(stream, nullptr) << rv_last_error();
    // A weak pointer sees whether the engine still exists without keeping it alive, which a shared
    // pointer would do.
    const std::weak_ptr<const engine::Engine> watch = stream->engine;
    rv_engine_free(engine_);
    engine_ = nullptr;
    EXPECT_FALSE(watch.expired());

    const std::vector<float> audio = tone(8000);
    rv_stream_push(stream, audio.data(), audio.size());
    const char *committed = nullptr, *tentative = nullptr;
    ASSERT_EQ(rv_stream_update(stream, &committed, &tentative), 1) << rv_last_error();
    EXPECT_STREQ(tentative, "a b");
    rv_stream_push(stream, audio.data(), audio.size());
    const char *text = nullptr;
    ASSERT_EQ(rv_stream_finish(stream, &text), 1) << rv_last_error();
    EXPECT_STREQ(text, "a b");

    // The engine goes with its last stream, and the buffer cache after it.
    cache_a_buffer();
    EXPECT_GT(cache_bytes(), 0u);
    rv_stream_free(stream);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cache_bytes(), 0u);
}

TEST_F(RvInterface, FreeingTheEngineClearsTheBufferCache)
{
    cache_a_buffer();
    EXPECT_GT(cache_bytes(), 0u);
    rv_engine_free(engine_);
    engine_ = nullptr;
    EXPECT_EQ(cache_bytes(), 0u);
}

TEST(RvCalls, MemoryFiguresAreReadOnlyThroughGivenPointers)
{
    cache_a_buffer();
    // An arbitrary marker, so that a figure written through the wrong pointer shows up.
    const std::size_t untouched = 12345;
    std::size_t active = untouched, cache = untouched, peak = untouched;
    rv_memory(nullptr, &cache, nullptr);
    EXPECT_EQ(active, untouched);
    EXPECT_EQ(peak, untouched);
    EXPECT_EQ(cache, rv::get_cache_memory());
    // At least, not exactly, 4096: earlier tests in the same process may have left buffers in the
    // cache.
    EXPECT_GE(cache, 4096u);

    rv_memory(&active, &cache, &peak);
    // These comparisons hold only if no array is made or released between the two readings.
    EXPECT_EQ(active, rv::get_active_memory());
    EXPECT_EQ(cache, rv::get_cache_memory());
    EXPECT_EQ(peak, rv::get_peak_memory());
    rv_memory(nullptr, nullptr, nullptr);

    // Freeing no engine clears nothing; trimming clears the cache.
    rv_engine_free(nullptr);
    EXPECT_EQ(cache_bytes(), cache);
    rv_memory_trim();
    EXPECT_EQ(cache_bytes(), 0u);
}

TEST(RvCalls, TheLastErrorIsPerThreadAndOutlivesLaterSuccesses)
{
    EXPECT_EQ(rv_stream_begin(nullptr, 1.5), nullptr);
    EXPECT_STREQ(rv_last_error(), "no engine");

    std::string fresh, after_failure, after_success;
    const char *fresh_pointer = nullptr;
    std::thread other([&] {
        fresh_pointer = rv_last_error();
        // Building a string from a null pointer is undefined, so a null result is replaced here
        // and reported by the check after the join.
        fresh = fresh_pointer ? fresh_pointer : "(null)";
        rv_engine_load(nullptr);
        after_failure = rv_last_error();
        std::size_t active = 0;
        rv_memory(&active, nullptr, nullptr);
        rv_memory_trim();
        after_success = rv_last_error();
    });
    // The thread writes to locals captured by reference; joining first makes reading them below
    // free of a race.
    other.join();
    EXPECT_NE(fresh_pointer, nullptr);
    EXPECT_EQ(fresh, "");
    EXPECT_EQ(after_failure, "no model directory");
    EXPECT_EQ(after_success, "no model directory");
    // The other thread's failure came later in time but must not have replaced this thread's text.
    EXPECT_STREQ(rv_last_error(), "no engine");
}

TEST(RvCalls, ExceptionsBecomeInternalErrorsAndTheFailureValue)
{
    // guarded returns its first argument when the body throws. A std::exception contributes its
    // what() text, anything else becomes "panic", as the thrown 7 shows.
    EXPECT_EQ(ffi::guarded(-1, []() -> int { throw std::runtime_error("index 9 is outside 0..4"); }), -1);
    EXPECT_STREQ(rv_last_error(), "internal error: index 9 is outside 0..4");
    // The type is spelled out because a bare nullptr would be deduced as nullptr_t rather than
    // RvStream *.
    EXPECT_EQ(ffi::guarded<RvStream *>(nullptr, []() -> RvStream * { throw 7; }), nullptr);
    EXPECT_STREQ(rv_last_error(), "internal error: panic");
    ffi::guarded([] { throw std::bad_alloc(); });
    EXPECT_STREQ(rv_last_error(), "internal error: std::bad_alloc");
    // When nothing is thrown, the body's own value comes back and the recorded text is left alone.
    EXPECT_EQ(ffi::guarded(-1, [] { return 1; }), 1);
    EXPECT_STREQ(rv_last_error(), "internal error: std::bad_alloc");
}

TEST(RvText, NulBytesBecomeSpacesAndTheWholeTextCrosses)
{
    // The s suffix keeps the bytes after the first NUL; a plain literal turned into a string would
    // stop there and be empty.
    const std::string text = "\0a\0\0b\xc3\xa9\0"s;
    const auto bytes = ffi::c_string(text);
    // Reads one byte past the text, 9 for these 8, so the terminator is compared as well as the
    // replaced bytes.
    EXPECT_EQ(std::string(bytes.get(), text.size() + 1), " a  b\xc3\xa9 \0"s);

    ffi::HeldText held;
    EXPECT_STREQ(held.c_str(), "");
    held.replace("x\0y"s);
    EXPECT_STREQ(held.c_str(), "x y");
    held.replace("");
    EXPECT_STREQ(held.c_str(), "");

    // Error texts pass through the same replacement, otherwise the caller would see only "bad".
    ffi::fail("bad\0byte"s);
    EXPECT_STREQ(rv_last_error(), "bad byte");
}

} // namespace
