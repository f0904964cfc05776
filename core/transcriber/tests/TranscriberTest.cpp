// The transcriber's streams over the generated test models. Speech is scripted: the streams get a
// detector whose chunk probability is 1 for audio of level 0.01 or more and 0 below, so the
// model's route (by the segment's level: 0.1 "hello world", 0.8 the "la" loop) and the
// detector's segments (speech, then at least 8 silent chunks to close) are known exactly.

#include "transcriber.h"
#include "lumo-streaming-state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kValid = std::string(LUMO_TEST_MODELS_DIR) + "/valid";
constexpr int kRate = 16000;

// Replaces just the model's probability. The base class still cuts the audio into chunks and
// builds the segments, so the tests exercise the real segmentation with a predictable input.
class ScriptedDetector : public lumo::VoiceActivityDetector {
public:
    using lumo::VoiceActivityDetector::VoiceActivityDetector;

protected:
    float chunk_probability(const std::vector<float> &chunk) override
    {
        double level = 0;
        // Magnitudes are summed because tone() alternates its sign and a plain sum would cancel to
        // about 0. A chunk of tone(0.1f, ...) averages 0.1 and gives 1, and a chunk of zeros gives
        // 0.
        for (const float sample : chunk)
            level += std::fabs(sample);
        return level / double(chunk.size()) >= 0.01 ? 1.0f : 0.0f;
    }
};

// A real transcriber with two hooks: it supplies the scripted detector and can make the
// transcription of one chosen line fail. Everything else runs the base class code.
class ScriptedTranscriber : public Transcriber {
public:
    using Transcriber::Transcriber;

    // The detector of the stream made last (owned by the stream).
    lumo::VoiceActivityDetector *detector = nullptr;
    // A line id whose transcription raises, as a failing model would.
    uint64_t failing_line = UINT64_MAX;

    std::string transcribe_segment_with_streaming_model(const float *samples, uint64_t count, uint64_t line_id,
                                                        bool is_final) override
    {
        // The throw comes before the base call, so the model's streaming state is not touched by
        // the line that fails.
        if (line_id == failing_line)
            throw std::runtime_error("scripted model failure");
        return Transcriber::transcribe_segment_with_streaming_model(samples, count, line_id, is_final);
    }

protected:
    std::unique_ptr<lumo::VoiceActivityDetector> create_detector(float threshold, int32_t window, int32_t hop,
                                                                 uint64_t look_behind, uint64_t max_segment) override
    {
        auto made = std::make_unique<ScriptedDetector>(threshold, window, hop, look_behind, max_segment);
        // Ownership goes to the caller with the return value; this plain pointer is for looking in
        // and dangles once that owner destroys the detector. A later call overwrites it, so it
        // does not follow the earlier streams.
        detector = made.get();
        return made;
    }
};

TranscriberOptions optionsFor(const std::string &path)
{
    TranscriberOptions options;
    // The options hold a pointer into the caller's string, so that string must stay alive and
    // unchanged until a transcriber has been built from them.
    options.model_path = path.c_str();
    options.model_arch = LUMO_MODEL_ARCH_MEDIUM_STREAMING;
    return options;
}

// `seconds` of audio of alternating sign at `level` (its mean magnitude).
std::vector<float> tone(float level, double seconds)
{
    // The product is cut to a whole number of samples: 0.6 seconds gives 9600 and 0.1 seconds
    // gives 1600. The tests' expected sample counts rest on these numbers.
    std::vector<float> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 2 == 0) ? level : -level;
    return samples;
}

std::vector<std::string> texts(const transcript_t *transcript)
{
    std::vector<std::string> found;
    // A null text is shown as a marker, so a comparison can tell a missing text from an empty one.
    for (uint64_t i = 0; i < transcript->line_count; ++i)
        found.push_back(transcript->lines[i].text ? transcript->lines[i].text : "<null>");
    return found;
}

// Counts occurrences of "la", the word of the looping test model, and no other word: "la la la"
// gives 3 and "hello world" gives 0. The search goes on 2 characters after each match, so matches
// do not overlap.
size_t words(const std::string &text)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find("la", at)) != std::string::npos; at += 2)
        ++count;
    return count;
}

// Each test starts with a new transcriber over the valid model, so stream handles begin at 1
// again. A test that needs other options calls make(), which replaces the transcriber and destroys
// its streams.
class TranscriberTest : public ::testing::Test {
protected:
    void SetUp() override { make(optionsFor(kValid)); }

    void make(const TranscriberOptions &options) { transcriber = std::make_unique<ScriptedTranscriber>(options); }

    // Gives a stream that accepts audio; create_stream() alone does not, as the refusal test
    // shows.
    int32_t started()
    {
        const int32_t stream = transcriber->create_stream();
        transcriber->start_stream(stream);
        return stream;
    }
    void add(int32_t stream, const std::vector<float> &audio, int rate = kRate)
    {
        transcriber->add_audio_to_stream(stream, audio.data(), audio.size(), rate);
    }
    // Errors pass through as exceptions. The returned records belong to the transcriber and later
    // calls rewrite them, so a test copies out the values it wants to compare afterwards, such as
    // a line id.
    transcript_t *transcribe(int32_t stream, uint32_t flags = 0)
    {
        transcript_t *out = nullptr;
        transcriber->transcribe_stream(stream, flags, &out);
        return out;
    }
    // 16 kHz samples the stream's detector has been given since its start.
    uint64_t consumed() const
    {
        // Adds the samples already processed to those still waiting for a full chunk, so the total
        // does not depend on the chunk size. It reads the detector made last and is therefore
        // meaningful for the newest stream.
        return transcriber->detector->samples_processed + transcriber->detector->unprocessed_audio.size();
    }

    std::unique_ptr<ScriptedTranscriber> transcriber;
};

TEST_F(TranscriberTest, StreamHandlesStartAtOneAndAnUnknownHandleTouchesNoStream)
{
    EXPECT_EQ(transcriber->create_stream(), 1);
    EXPECT_EQ(transcriber->create_stream(), 2);
    transcriber->free_stream(1);
    transcriber->free_stream(1);  // names no stream now: nothing happens
    transcriber->free_stream(77); // never did
    EXPECT_EQ(transcriber->create_stream(), 3) << "a freed handle is not given again";

    // Handle 1 was freed above while 2 and 3 are still live, so these calls must report the
    // missing handle and not fall back on another stream.
    for (const auto &operation : std::vector<std::function<void()>>{
             [&] { transcriber->start_stream(1); },
             [&] { transcriber->stop_stream(1); },
             [&] { add(1, tone(0.1f, 0.1)); },
         }) {
        try {
            operation();
            ADD_FAILURE() << "an operation on a freed stream succeeded";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Stream with ID 1 not found");
        }
    }
    try {
        transcribe(1);
        ADD_FAILURE() << "transcribing a freed stream succeeded";
    } catch (const std::runtime_error &error) {
        // Transcribing has a longer error text that lists the live streams. It is matched with a
        // pattern because the addresses differ from run to run.
        EXPECT_TRUE(std::regex_match(error.what(), std::regex("Stream with ID 1 not found in 2 streams: "
                                                              "ID: 2, Address: 0x[0-9a-f]+\nID: 3, Address: "
                                                              "0x[0-9a-f]+\n")))
            << error.what();
    }
}

TEST_F(TranscriberTest, ACallWorksWhenTheIntervalIsPendingOrForcedOrTheStreamIsStopped)
{
    struct Case {
        const char *name;
        // Number of 16 kHz samples added before the call.
        size_t pending;
        uint32_t flags;
        bool stop;
        uint64_t consumed;
    };
    // A running stream does no work for 4000 pending samples and works for 8000. Bit 0x1 forces a
    // pass even for a single sample, and a stop has the same effect. 0xFFFC sets bits 2 to 15 and
    // leaves the lowest two clear, so it does not force one.
    const Case cases[] = {
        {"a quarter second", 4000, 0, false, 0},   {"half a second", 8000, 0, false, 8000},
        {"one sample, forced", 1, 1, false, 1},    {"nothing, forced", 0, 1, false, 0},
        {"a tenth, stopped", 1600, 0, true, 1600}, {"a tenth, other bits", 1600, 0xFFFCu, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case gives a new detector, so the consumed count starts from 0.
        const int32_t stream = started();
        add(stream, std::vector<float>(c.pending, 0.0f));
        if (c.stop)
            transcriber->stop_stream(stream);
        const transcript_t *transcript = transcribe(stream, c.flags);
        ASSERT_NE(transcript, nullptr);
        EXPECT_EQ(transcript->line_count, 0u);
        // Silence yields no lines whether or not a pass ran, so the detector's sample count is
        // what tells the two apart.
        EXPECT_EQ(consumed(), c.consumed);
    }
}

TEST_F(TranscriberTest, AudioIsResampledWhenAddedAndRefusedWhileTheStreamIsNotRunning)
{
    const int32_t stream = transcriber->create_stream();
    // The same text is expected before the start and after the stop; the stream has ID 1 because
    // it is the first one of this fixture.
    const std::string refused =
        "Adding new audio for stream with ID 1 but VAD is not active. Did you call start_stream()?";
    try {
        add(stream, tone(0.1f, 0.1));
        ADD_FAILURE() << "audio was taken before the start";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(error.what(), refused);
    }
    transcriber->start_stream(stream);
    // The pass is forced so that audio left over from the refused call would reach the detector
    // and show in the count.
    transcribe(stream, 1);
    EXPECT_EQ(consumed(), 0u) << "the refused audio was not buffered";

    // 4800 samples at 48000 Hz last 0.1 seconds, which is 1600 samples at 16000 Hz. The next 1000
    // samples are already at that rate and bring the total to 2600.
    add(stream, std::vector<float>(4800, 0.0f), 48000);
    transcribe(stream, 1);
    EXPECT_EQ(consumed(), 1600u);
    add(stream, std::vector<float>(1000, 0.0f), 16000);
    transcribe(stream, 1);
    EXPECT_EQ(consumed(), 2600u);
    EXPECT_THROW(add(stream, std::vector<float>(10, 0.0f), 10), std::invalid_argument);
    const float *none = nullptr;
    // A null pointer with a count of 5 must be refused by an exception before the samples are
    // read.
    EXPECT_THROW(transcriber->add_audio_to_stream(stream, none, 5, kRate), std::invalid_argument);

    transcriber->stop_stream(stream);
    try {
        add(stream, tone(0.1f, 0.1));
        ADD_FAILURE() << "audio was taken after the stop";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(error.what(), refused);
    }
}

TEST_F(TranscriberTest, SegmentsBecomeLinesInTimeOrderWithConsecutiveIds)
{
    const int32_t stream = started();
    const uint64_t first_id = transcriber->peek_next_line_id();
    // Each round is 0.6 seconds of speech and then enough silence to close the segment. All three
    // rounds are added before the one transcribe call, so a single pass has to produce three
    // complete lines.
    for (int i = 0; i < 3; ++i) {
        add(stream, tone(0.1f, 0.6));
        add(stream, tone(0.0f, 0.5));
    }
    const transcript_t *transcript = transcribe(stream);
    ASSERT_EQ(transcript->line_count, 3u);
    EXPECT_EQ(texts(transcript), (std::vector<std::string>{"hello world", "hello world", "hello world"}));
    for (uint64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const transcript_line_t &line = transcript->lines[i];
        EXPECT_EQ(line.id, first_id + i);
        EXPECT_EQ(line.is_complete, 1);
        EXPECT_EQ(line.is_new, 1);
        EXPECT_EQ(line.is_updated, 1);
        // The duration is a rounded floating-point value, so the product is rounded to the nearest
        // sample before it is compared with the exact count.
        EXPECT_EQ(line.audio_data_count, uint64_t(std::lround(line.duration * kRate)));
        if (i > 0) {
            EXPECT_GT(line.start_time, transcript->lines[i - 1].start_time) << "records come in time order";
        }
    }
    // Exactly three ids were taken, so the pass neither skipped an id nor used one for a line that
    // is not listed.
    EXPECT_EQ(transcriber->peek_next_line_id(), first_id + 3);
}

TEST_F(TranscriberTest, FlagsReportEachChangeOnceAndStopCompletesEveryLine)
{
    const int32_t stream = started();
    // No silence follows the speech, so the segment stays open and its line is reported as
    // incomplete.
    add(stream, tone(0.1f, 0.6));
    transcript_t *transcript = transcribe(stream);
    ASSERT_EQ(transcript->line_count, 1u);
    // The id is copied because the next call rewrites the records behind this pointer.
    const uint64_t id = transcript->lines[0].id;
    EXPECT_EQ(texts(transcript), std::vector<std::string>{"hello world"});
    EXPECT_EQ(transcript->lines[0].is_new, 1);
    EXPECT_EQ(transcript->lines[0].has_text_changed, 1);
    EXPECT_EQ(transcript->lines[0].is_complete, 0);

    transcript = transcribe(stream); // nothing pending: no work
    ASSERT_EQ(transcript->line_count, 1u);
    EXPECT_EQ(texts(transcript), std::vector<std::string>{"hello world"});
    // The flags are 0 or 1, so a sum of 0 means that none of the three is set.
    EXPECT_EQ(transcript->lines[0].is_new + transcript->lines[0].is_updated + transcript->lines[0].has_text_changed, 0);

    // Half a second is 8000 samples, enough pending audio for a pass without forcing one. The open
    // segment grows and keeps its id.
    add(stream, tone(0.1f, 0.5));
    transcript = transcribe(stream);
    ASSERT_EQ(transcript->line_count, 1u);
    EXPECT_EQ(transcript->lines[0].id, id);
    EXPECT_EQ(transcript->lines[0].is_updated, 1);
    EXPECT_EQ(transcript->lines[0].is_new, 0);
    EXPECT_EQ(transcript->lines[0].has_text_changed, 0) << "the same text again";

    transcriber->stop_stream(stream);
    transcript = transcribe(stream); // nothing pending: the open line is completed without a pass
    ASSERT_EQ(transcript->line_count, 1u);
    EXPECT_EQ(transcript->lines[0].is_complete, 1);
    EXPECT_EQ(transcript->lines[0].is_updated, 1);
    EXPECT_EQ(transcript->lines[0].has_text_changed, 0);
    // The detector's own segment must be closed too, not just the record that the caller sees.
    EXPECT_TRUE(transcriber->detector->segments.back().is_complete);
    transcript = transcribe(stream);
    EXPECT_EQ(transcript->lines[0].is_updated, 0) << "already complete";

    transcriber->start_stream(stream);
    transcript = transcribe(stream);
    EXPECT_EQ(transcript->line_count, 0u) << "a start begins a new transcript";
}

TEST_F(TranscriberTest, TheCallAfterStopTranscribesWhatIsPendingAndCompletesTheLine)
{
    const int32_t stream = started();
    add(stream, tone(0.1f, 0.6));
    const uint64_t id = transcribe(stream)->lines[0].id;
    // A tenth of a second is too little for a pass on a running stream, so these samples stay
    // pending until the stop makes the next call take them.
    add(stream, tone(0.1f, 0.1));
    transcriber->stop_stream(stream);
    const transcript_t *transcript = transcribe(stream);
    ASSERT_EQ(transcript->line_count, 1u);
    EXPECT_EQ(transcript->lines[0].is_complete, 1);
    EXPECT_EQ(transcript->lines[0].is_updated, 1);
    // 0.6 + 0.1 seconds is 9600 + 1600 = 11200 samples, so the stop lost none of the pending
    // audio.
    EXPECT_EQ(consumed(), 11200u);

    transcriber->start_stream(stream);
    add(stream, tone(0.1f, 0.6));
    transcript = transcribe(stream);
    ASSERT_EQ(transcript->line_count, 1u);
    EXPECT_EQ(transcript->lines[0].id, id + 1) << "ids go on after a restart";
}

TEST_F(TranscriberTest, TheFirstDecodeIsGreedyWithinTheBudgetAndLaterOnesUseTheDraft)
{
    struct Case {
        const char *name;
        float tokens_per_second;
        bool speculative;
    };
    for (const Case &c :
         {Case{"default", 6.5f, true}, Case{"two tokens a second", 2.0f, true}, Case{"no drafts", 6.5f, false}}) {
        SCOPED_TRACE(c.name);
        TranscriberOptions options = optionsFor(kValid);
        options.max_tokens_per_second = c.tokens_per_second;
        options.use_speculative_decoding = c.speculative;
        make(options);
        // The limit is the audio length in seconds times the rate, rounded up. For 9600 samples,
        // 0.6 * 6.5 = 3.9 gives 4 words, and 0.6 * 2 = 1.2 gives 2. The tests pass the line's own
        // sample count, which need not equal the amount added.
        const auto budget = [&](uint64_t samples) {
            return size_t(std::ceil(float(samples) / 16000.0f * c.tokens_per_second));
        };
        const int32_t stream = started();
        // Level 0.8 selects the looping text, so the number of words shows where the decoder was
        // stopped.
        add(stream, tone(0.8f, 0.6));
        transcript_t *transcript = transcribe(stream);
        ASSERT_EQ(transcript->line_count, 1u);
        EXPECT_EQ(words(transcript->lines[0].text), budget(transcript->lines[0].audio_data_count));

        add(stream, tone(0.8f, 0.6));
        transcript = transcribe(stream);
        ASSERT_EQ(transcript->line_count, 1u);
        const int32_t memory = transcriber->streaming_state().memory_len;
        // The expected count is 13 percent of the memory length rounded up, with 32 as the
        // ceiling. A memory of 44 gives (572 + 99) / 100 = 6, and the ceiling takes hold from a
        // memory of 247 on.
        const size_t drafted = std::min<size_t>(32, (size_t(memory) * 13 + 99) / 100);
        EXPECT_EQ(words(transcript->lines[0].text),
                  c.speculative ? drafted : budget(transcript->lines[0].audio_data_count));
    }
}

TEST_F(TranscriberTest, AFailedPassRebuildsTheRecordsFromTheLinesItStored)
{
    const int32_t stream = started();
    add(stream, tone(0.1f, 0.6));
    transcript_t *transcript = transcribe(stream);
    ASSERT_EQ(transcript->line_count, 1u);
    const uint64_t first = transcript->lines[0].id;

    // One pass closes the first segment (its line is stored again, replacing its text) and opens
    // a second, whose transcription fails.
    transcriber->failing_line = first + 1;
    // This silence ends the first segment and the speech after it starts the next one. Both wait
    // for the same pass, so the first line is stored before the second one fails.
    add(stream, tone(0.0f, 0.5));
    add(stream, tone(0.1f, 0.6));
    EXPECT_THROW(transcribe(stream), std::runtime_error);
    // The pointer still comes from the earlier successful call. The failed call gave none back,
    // yet the records behind the old one have been rebuilt.
    ASSERT_EQ(transcript->line_count, 1u) << "the listed line that was never stored gives no record";
    EXPECT_STREQ(transcript->lines[0].text, "hello world");
    EXPECT_EQ(transcript->lines[0].is_complete, 1) << "the records show the line stored before the failure";

    transcriber->failing_line = UINT64_MAX;
    // The failed line's segment is still open, so this audio extends it, and half a second is
    // enough for an unforced pass.
    add(stream, tone(0.1f, 0.5));
    transcript = transcribe(stream);
    ASSERT_EQ(transcript->line_count, 2u) << "the stream keeps working";
    // The line keeps the id it had when its transcription failed; the retry does not take another
    // one.
    EXPECT_EQ(transcript->lines[1].id, first + 1);
    EXPECT_EQ(transcript->lines[1].is_new, 1);
    EXPECT_EQ(texts(transcript), (std::vector<std::string>{"hello world", "hello world"}));
}

// Each pass feeds the samples the model has not seen in whole 1280-sample chunks (16 feature
// frames each; a non-final encode holds the last 4 back).
TEST_F(TranscriberTest, APassFeedsOnlyNewWholeChunksOfItsLine)
{
    const std::vector<float> audio = tone(0.1f, 0.5);
    // This refers to the transcriber's live state, so each check below sees the effect of the call
    // just before it.
    const LumoStreamingState &state = transcriber->streaming_state();
    EXPECT_EQ(transcriber->transcribe_segment_with_streaming_model(audio.data(), 1000, 10, false), "")
        << "no chunk yet: an empty text, not an absent one";
    EXPECT_EQ(state.total_features, 0);
    // The count passed in is the whole line so far, not an addition. 3000 / 1280 gives 2 whole
    // chunks, and the remaining 440 samples wait for a later call.
    transcriber->transcribe_segment_with_streaming_model(audio.data(), 3000, 10, false);
    EXPECT_EQ(state.total_features, 32) << "2 chunks of 3000 samples";
    transcriber->transcribe_segment_with_streaming_model(audio.data(), 4000, 10, false);
    EXPECT_EQ(state.total_features, 48) << "1 more chunk, samples 2560 to 3839";
    // 48 feature frames less the 4 held back by a non-final encode leave 44.
    EXPECT_EQ(state.memory_len, 44);
    // 3840 samples are exactly the 3 chunks already fed. The text still comes back, decoded from
    // the memory that the earlier passes built.
    EXPECT_EQ(transcriber->transcribe_segment_with_streaming_model(audio.data(), 3840, 10, true), "hello world");
    EXPECT_EQ(state.memory_len, 44) << "a final pass with nothing new to feed runs no encoder";
    // A different line id makes the state start over, so the count is 2 * 16 = 32 and not 48 + 32.
    transcriber->transcribe_segment_with_streaming_model(audio.data(), 2560, 11, false);
    EXPECT_EQ(state.total_features, 32) << "another line starts from its first sample";
}

TEST_F(TranscriberTest, AlternatingStreamsRefeedTheirSegmentsAndKeepTheirTexts)
{
    const int32_t first = started();
    const int32_t second = started();
    for (int round = 0; round < 3; ++round) {
        for (const int32_t stream : {first, second}) {
            SCOPED_TRACE(stream);
            // The two levels lead to different texts, so a mix-up between the streams would show
            // in the final comparison. Each addition is 8000 samples, enough for a pass.
            add(stream, tone(stream == first ? 0.1f : 0.45f, 0.5));
            const transcript_t *transcript = transcribe(stream);
            ASSERT_EQ(transcript->line_count, 1u);
            const uint64_t samples = transcript->lines[0].audio_data_count;
            // Both streams share one model state, which follows a single line at a time. After
            // each switch the count must cover the line from its first sample: a line of 8000
            // samples has 6 whole chunks, or 96 frames.
            EXPECT_EQ(transcriber->streaming_state().total_features, int32_t(samples / 1280 * 16))
                << "the whole segment was fed again";
        }
    }
    // Nothing is pending here, so these calls return the stored texts, each stream its own
    // although the other one used the model in between.
    EXPECT_STREQ(transcribe(first, 0)->lines[0].text, "hello world");
    EXPECT_STREQ(transcribe(second, 0)->lines[0].text, "hello there caf\xC3\xA9");
}

TEST_F(TranscriberTest, KeyTermsBiasDecodingAndAnEmptyListClearsThem)
{
    // The terms are set on a transcriber that is already loaded and take effect without building
    // it again.
    transcriber->set_keyterms({"yellow"});
    int32_t stream = started();
    add(stream, tone(0.1f, 0.6));
    EXPECT_EQ(texts(transcribe(stream)), std::vector<std::string>{"yellow world"});
    transcriber->set_keyterms({});
    // Starting the stream again drops the earlier transcript, so the comparison below sees one
    // line and not the "yellow" one as well.
    transcriber->start_stream(stream);
    add(stream, tone(0.1f, 0.6));
    EXPECT_EQ(texts(transcribe(stream)), std::vector<std::string>{"hello world"});
}

TEST_F(TranscriberTest, TheModelPathIsCopied)
{
    std::string path = kValid;
    TranscriberOptions options = optionsFor(path);
    make(options);
    // The new content has the same length and overwrites the string in place, so a transcriber
    // that had kept the pointer would now read a row of x characters.
    path.assign(path.size(), 'x');
    EXPECT_EQ(std::string(transcriber->options().model_path), kValid);
    EXPECT_NE(transcriber->options().model_path, path.c_str());
}

TEST(TranscriberLoadTest, TheLoadChecksInOrderAndOnlyForExistence)
{
    const std::string file = kValid + "/tokenizer.bin";
    const std::string missing = kValid + "/no-such-folder";
    // mkdtemp() replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/lumo-empty-XXXXXX";
    const std::string empty = ::mkdtemp(pattern);
    struct Case {
        const char *name;
        std::string path;
        uint32_t arch;
        std::string failure;
    };
    // The first case is wrong in two ways, a bad architecture and a missing folder, and the
    // architecture must be the one reported. The third passes a regular file as the folder: the
    // existence check lets it through and the tokenizer lookup fails instead. The last expects a
    // path with one slash although the folder already ends in one.
    const Case cases[] = {
        {"architecture first", missing, 6, "Invalid model architecture: 6"},
        {"a missing folder", missing, 5, "Model directory does not exist at path '" + missing + "'"},
        {"a file passes the folder check", file, 5,
         "Required tokenizer file does not exist at path '" + file + "/tokenizer.bin'"},
        {"one slash before the tokenizer", empty + "/", 5,
         "Required tokenizer file does not exist at path '" + empty + "/tokenizer.bin'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranscriberOptions options = optionsFor(c.path);
        options.model_arch = c.arch;
        try {
            Transcriber transcriber(options);
            ADD_FAILURE() << "the load succeeded";
        } catch (const std::runtime_error &error) {
            // The whole text is compared, since the message is what tells which check ran first.
            EXPECT_EQ(error.what(), c.failure);
        }
    }
    const std::string slashed = kValid + "/";
    EXPECT_NO_THROW(Transcriber{optionsFor(slashed)}) << "a trailing slash names the same folder";

    TranscriberOptions none = optionsFor(missing);
    // With no model source the missing folder is not looked at, so the constructor succeeds and
    // there is no streaming model.
    none.model_source = LUMO_MODEL_SOURCE_NONE;
    Transcriber without(none);
    EXPECT_EQ(without.streaming_model(), nullptr);
    EXPECT_NO_THROW(without.set_keyterms({"yellow"})) << "terms without a model are kept, nothing is compiled";
    EXPECT_EQ(without.options().keyterms, std::vector<std::string>{"yellow"});
    ::rmdir(empty.c_str());
}

// What this build does not offer is refused at the load with a text that says so, never
// accepted and quietly left undone.
TEST(TranscriberLoadTest, OptionsForWhatThisBuildLeavesOutFailTheLoad)
{
    struct Case {
        const char *name;
        // Changes one option in an otherwise valid set, so the failure can come from that option
        // alone.
        std::function<void(TranscriberOptions &)> set;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"speaker identification", [](TranscriberOptions &o) { o.identify_speakers = true; },
         "Speaker identification is not supported by this build"},
        {"a spelling model", [](TranscriberOptions &o) { o.spelling_model_path = "spelling.ort"; },
         "The spelling model is not supported by this build"},
        {"key terms from a context", [](TranscriberOptions &o) { o.context = "Kowalski and Nowak"; },
         "Key terms from a context text are not supported by this build"},
        {"saving the input audio", [](TranscriberOptions &o) { o.save_input_wav_path = "/tmp/lumo-wav"; },
         "Saving the input audio is not supported by this build"},
        {"word timings", [](TranscriberOptions &o) { o.word_timestamps = true; },
         "Word timings are not supported by this build"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The options are built anew for each case, so a setting from one case does not carry over
        // to the next.
        TranscriberOptions options = optionsFor(kValid);
        c.set(options);
        try {
            Transcriber transcriber(options);
            ADD_FAILURE() << "the load succeeded";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(error.what(), c.failure);
        }
    }
}

TEST(TranscriberSanitizeTest, BytesThatBeginNoWholeSequenceBecomeQuestionMarks)
{
    // A broken sequence costs one question mark for each byte that cannot be used. In C3 28 the
    // second byte does not continue the first, so it survives as an ordinary character. The
    // cut-off E2 82 becomes two marks and F0 9F 98 three, while the complete four-byte sequence
    // passes unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xC3\x28", "?\x28"},
        {"a\xE2\x82", "a??"},
        {"\xFF", "?"},
        {"\x80x", "?x"},
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"\xF0\x9F\x98", "???"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Transcriber::sanitize_text(in.c_str()), out) << in;
}

} // namespace
