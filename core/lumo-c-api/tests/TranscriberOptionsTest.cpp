// The options of a load: names matched case-insensitively, values parsed by their parsers and
// refused outside their ranges, lists replaced by a later option, defaults kept otherwise.

#include "transcriber-options.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each call starts from a freshly built record, so a field that no pair names still holds its
// default when the test looks at it. An exception from the parser passes through to the caller.
TranscriberOptions applied(const OptionPairs &pairs)
{
    // Filled in place, because the parser writes into the caller's record instead of returning
    // one.
    TranscriberOptions options;
    parse_transcriber_options(pairs, options);
    return options;
}

// The text parse_transcriber_options raises for `pairs`, or "" when it raises nothing.
std::string refusal(const OptionPairs &pairs)
{
    // Only the text is kept, so tests compare messages and not exception types. Catching by the
    // base class covers whatever standard exception a value parser throws. The record being filled
    // is lost with the exception.
    try {
        applied(pairs);
    } catch (const std::exception &error) {
        return error.what();
    }
    return "";
}

// Lower-casing happens in parse_option_vector alone; parse_transcriber_options looks names up
// exactly as it gets them. The first part therefore runs both steps in sequence, and the table
// below passes names that are already lower-case.
TEST(TranscriberOptionsTest, NamesAreMatchedInLowerCaseAndValuesSetTheirFields)
{
    const lumo_option_t given[] = {{"Vad_Threshold", "0.3"}, {"VAD_HOP_SIZE", "512.5"}};
    const OptionPairs pairs = parse_option_vector(given, 2);
    EXPECT_EQ(pairs, (OptionPairs{{"vad_threshold", "0.3"}, {"vad_hop_size", "512.5"}}));
    // An integer option stops reading at the decimal point, so "512.5" gives a hop of 512 and is
    // not refused.
    const TranscriberOptions options = applied(pairs);
    EXPECT_FLOAT_EQ(options.vad_threshold, 0.3f);
    EXPECT_EQ(options.vad_hop_size, 512);

    // One load and a predicate over the record it produces, so a case can check several fields at
    // once.
    struct Case {
        const char *name;
        OptionPairs pairs;
        std::function<bool(const TranscriberOptions &)> holds;
    };
    const std::vector<Case> cases = {
        {"skip_transcription with false still selects no model",
         {{"skip_transcription", "false"}},
         [](const TranscriberOptions &o) { return o.model_source == LUMO_MODEL_SOURCE_NONE; }},
        {"key terms split, trimmed, empty pieces dropped",
         {{"keyterms", "alpha,, beta ,\t gamma \t"}},
         [](const TranscriberOptions &o) {
             // The text splits at its commas into "alpha", "", " beta " and "\t gamma \t".
             // Trimming spaces and tabs leaves the empty second piece empty, so it is dropped and
             // three terms remain in their given order.
             return o.keyterms == std::vector<std::string>{"alpha", "beta", "gamma"};
         }},
        {"a second keyterms replaces the first",
         {{"keyterms", "one,two"}, {"keyterms", "three"}},
         [](const TranscriberOptions &o) { return o.keyterms == std::vector<std::string>{"three"}; }},
        {"ort_provider and ort_providers write one field, the later wins",
         {{"ort_providers", "cpu"}, {"ort_provider", "CPU,cpu"}},
         [](const TranscriberOptions &o) {
             // The earlier "cpu" is replaced, not extended. The two entries both come from
             // "CPU,cpu", which shows that provider names are lower-cased and that repeats are
             // kept.
             return o.ort_providers == std::vector<std::string>{"cpu", "cpu"};
         }},
        {"a number reads its numeric prefix",
         {{"transcription_interval", "0.25s"}},
         [](const TranscriberOptions &o) { return o.transcription_interval == 0.25f; }},
        {"booleans in any case, and 1",
         {{"use_speculative_decoding", "FALSE"}, {"log_ort_run", "1"}},
         [](const TranscriberOptions &o) { return !o.use_speculative_decoding && o.log_ort_run; }},
        {"strings are kept as given",
         {{"save_input_wav_path", " /tmp/x "}},
         [](const TranscriberOptions &o) { return o.save_input_wav_path == " /tmp/x "; }},
    };
    for (const Case &c : cases) {
        // Adds the case's name to a failure message, since the failing line is the same for every
        // case.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.holds(applied(c.pairs)));
    }
}

// With no pairs no setter runs, so these are the initial values written in TranscriberOptions.
// Changing a default there means changing it here as well.
TEST(TranscriberOptionsTest, AnEmptyListKeepsEveryDefault)
{
    const TranscriberOptions options = applied({});
    EXPECT_EQ(options.model_source, LUMO_MODEL_SOURCE_FILES);
    EXPECT_FLOAT_EQ(options.transcription_interval, 0.5f);
    EXPECT_FLOAT_EQ(options.vad_threshold, 0.5f);
    EXPECT_FLOAT_EQ(options.vad_window_duration, 0.5f);
    EXPECT_EQ(options.vad_hop_size, 512);
    EXPECT_EQ(options.vad_look_behind_sample_count, 8192u);
    EXPECT_FLOAT_EQ(options.vad_max_segment_duration, 15.0f);
    EXPECT_FLOAT_EQ(options.max_tokens_per_second, 6.5f);
    EXPECT_TRUE(options.use_speculative_decoding);
    EXPECT_TRUE(options.decode_incomplete_lines);
    EXPECT_TRUE(options.keyterms.empty());
    EXPECT_FLOAT_EQ(options.keyterm_boost, 2.0f);
    EXPECT_EQ(options.context_max_terms, 0);
    EXPECT_FLOAT_EQ(options.diarization_cluster_window_sec, 120.0f);
    EXPECT_FALSE(options.log_ort_run);
    EXPECT_TRUE(options.ort_providers.empty());
    EXPECT_TRUE(options.return_audio_data);
    EXPECT_FALSE(options.word_timestamps);
    // A null array is accepted here because the count is tested before the pointer; with a count
    // of 1 the same pointer is refused.
    EXPECT_TRUE(parse_option_vector(nullptr, 0).empty()) << "a count of 0 reads nothing";
}

// Unknown names, values their parsers refuse, and values outside their ranges (a hop of 0
// would divide by zero, "-1" as a count would become the largest size) fail with a text that
// names them.
TEST(TranscriberOptionsTest, BadOptionsAreRefusedWithTheirText)
{
    struct Case {
        OptionPairs pairs;
        std::string text; // the whole text, or its start when it ends in "..."
    };
    // Endings left as "..." belong to the value parsers or the provider parser, whose full wording
    // is not pinned here. A bare "..." accepts whatever text comes with the refusal. The limit
    // case uses 9600001, one above the largest accepted count of 9600000.
    const std::vector<Case> cases = {
        {{{"no_such_option", "7"}}, "Unknown transcriber option: 'no_such_option', value=7"},
        {{{"vad_hop_size", "x512"}}, "Invalid int32_t string: 'x512': ..."},
        {{{"vad_threshold", "abc"}}, "Invalid float string: 'abc': ..."},
        {{{"return_audio_data", "yes"}}, "Invalid boolean string: 'yes'"},
        {{{"vad_hop_size", "0"}}, "Invalid value for transcriber option 'vad_hop_size': 0 (must be greater than 0)"},
        {{{"vad_hop_size", "-512"}},
         "Invalid value for transcriber option 'vad_hop_size': -512 (must be greater than 0)"},
        {{{"vad_look_behind_sample_count", "-1"}},
         "Invalid value for transcriber option 'vad_look_behind_sample_count': -1 (must not be negative)"},
        {{{"vad_look_behind_sample_count", "9600001"}},
         "Invalid value for transcriber option 'vad_look_behind_sample_count': 9600001 (must be at most ten minutes "
         "of samples at 16 kHz (9600000))"},
        {{{"vad_window_duration", "0"}},
         "Invalid value for transcriber option 'vad_window_duration': 0 (must be greater than 0)"},
        {{{"vad_window_duration", "nan"}},
         "Invalid value for transcriber option 'vad_window_duration': nan (must be a finite number)"},
        {{{"vad_max_segment_duration", "-1"}},
         "Invalid value for transcriber option 'vad_max_segment_duration': -1 (must be greater than 0)"},
        {{{"vad_threshold", "1.5"}},
         "Invalid value for transcriber option 'vad_threshold': 1.5 (must lie between 0 and 1)"},
        {{{"max_tokens_per_second", "0"}},
         "Invalid value for transcriber option 'max_tokens_per_second': 0 (must be greater than 0)"},
        {{{"transcription_interval", "-0.5"}},
         "Invalid value for transcriber option 'transcription_interval': -0.5 (must not be negative)"},
        {{{"context_max_terms", "-3"}},
         "Invalid value for transcriber option 'context_max_terms': -3 (must not be negative)"},
        {{{"keyterm_boost", "inf"}},
         "Invalid value for transcriber option 'keyterm_boost': inf (must be a finite number)"},
        {{{"ort_providers", "cpu,,coreml"}}, "..."},
        {{{"vad_hop_size", "256"}, {"bogus", "1"}}, "Unknown transcriber option: 'bogus', value=1"},
    };
    for (const Case &c : cases) {
        // The last pair is the one expected to fail: in the two-pair case vad_hop_size=256 is
        // valid and is applied before 'bogus' stops the load.
        SCOPED_TRACE(c.pairs.back().first + "=" + c.pairs.back().second);
        const std::string got = refusal(c.pairs);
        // An empty text means the options were accepted. ASSERT leaves the whole test at that
        // point, so the cases after it do not run.
        ASSERT_FALSE(got.empty()) << "refused";
        // The length is checked first because size() is unsigned and subtracting 3 from a shorter
        // text would wrap. For a bare "..." both prefixes have length 0 and compare equal.
        if (c.text.size() >= 3 && c.text.compare(c.text.size() - 3, 3, "...") == 0)
            EXPECT_EQ(got.substr(0, c.text.size() - 3), c.text.substr(0, c.text.size() - 3));
        else
            EXPECT_EQ(got, c.text);
    }
}

// Null names, null values and a null array with a non-zero count are reported as exceptions before
// a string is built from the null pointer.
TEST(TranscriberOptionsTest, RecordsWithoutANameOrValueAreRefused)
{
    // The valid first record does not save the call: the null name at index 1 throws, and the
    // caller gets no partial list.
    const lumo_option_t noName[] = {{"vad_threshold", "0.4"}, {nullptr, "1"}};
    EXPECT_THROW(parse_option_vector(noName, 2), std::runtime_error);
    const lumo_option_t noValue[] = {{"vad_threshold", nullptr}};
    EXPECT_THROW(parse_option_vector(noValue, 1), std::runtime_error);
    EXPECT_THROW(parse_option_vector(nullptr, 1), std::runtime_error);
}

} // namespace
