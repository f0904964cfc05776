/*
 * Turns the name/value records of a load into fields of a TranscriberOptions. parse_option_vector
 * copies the caller's records into owned pairs with lower-cased names; parse_transcriber_options
 * then finds each name in one table and runs its setter, which parses the text and writes the
 * field, after a range check where the option has one. The table's keys are lower-case and the
 * lookup is exact, so names have to pass through the first step before the second. Bad input is
 * reported by exceptions.
 */
#include "transcriber-options.h"

#include "ort-utils.h"

#include "string-utils.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

// Longest audio a count of samples may stand for: ten minutes at 16 kHz. A larger count is a
// mistake (as "-1" is, which the unsigned conversion turns into the largest size).
constexpr size_t kMaxSampleCount = size_t(16000) * 600;

// Quotes the text as the caller gave it, not the parsed number, so the message shows what has to
// be corrected. Being noreturn, it lets the checks below fall straight through to the accepted
// case.
[[noreturn]] void refuse(const std::string &name, const std::string &value, const char *rule)
{
    throw std::runtime_error("Invalid value for transcriber option '" + name + "': " + value + " (" + rule + ")");
}

// Infinity and NaN are stopped here, before any range check. NaN compares false with everything,
// so a test such as `parsed <= 0` would let it through.
float finiteFloat(const std::string &name, const std::string &value)
{
    const float parsed = float_from_string(value);
    if (!std::isfinite(parsed))
        refuse(name, value, "must be a finite number");
    return parsed;
}

// For options where zero makes no sense, such as a window length. The finite check comes first, so
// "nan" is refused with that rule and not accepted by the comparison.
float positiveFloat(const std::string &name, const std::string &value)
{
    const float parsed = finiteFloat(name, value);
    if (parsed <= 0)
        refuse(name, value, "must be greater than 0");
    return parsed;
}

// Zero is accepted, unlike in positiveFloat; diarization_analyze_cadence even has 0 as its
// default.
float nonNegativeFloat(const std::string &name, const std::string &value)
{
    const float parsed = finiteFloat(name, value);
    if (parsed < 0)
        refuse(name, value, "must not be negative");
    return parsed;
}

// A count given as text: a number that does not start with a minus sign, at most `most`.
size_t sampleCount(const std::string &name, const std::string &value)
{
    // The sign has to be looked for in the text, because after an unsigned conversion "-1" is just
    // a huge number. Leading whitespace is skipped so that " -1" gets the same message as "-1".
    const size_t first = value.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && value[first] == '-')
        refuse(name, value, "must not be negative");
    const size_t parsed = size_t_from_string(value);
    // The limit itself is allowed: 16000 * 600 = 9600000 passes and 9600001 is refused. The number
    // is also written out in the message, so the two must change together.
    if (parsed > kMaxSampleCount)
        refuse(name, value, "must be at most ten minutes of samples at 16 kHz (9600000)");
    return parsed;
}

using Setter = std::function<void(const std::string &name, const std::string &value, TranscriberOptions &)>;

// Built on the first call and then shared; C++ makes that initialisation happen once even with
// several threads. A new option needs one row here, with its key in lower case, or the lookup will
// not find it.
const std::map<std::string, Setter> &setters()
{
    // Setters that can refuse a range take the option's name for the message; the others leave it
    // unnamed. skip_transcription ignores its value as well, so even "false" selects no model.
    // ort_provider and ort_providers fill the same field, so the later pair wins.
    static const std::map<std::string, Setter> table = {
        {"skip_transcription", [](const std::string &, const std::string &,
                                  TranscriberOptions &o) { o.model_source = LUMO_MODEL_SOURCE_NONE; }},
        {"transcription_interval", [](const std::string &n, const std::string &v,
                                      TranscriberOptions &o) { o.transcription_interval = nonNegativeFloat(n, v); }},
        {"vad_threshold",
         [](const std::string &n, const std::string &v, TranscriberOptions &o) {
             // Both ends are allowed, so 0 and 1 pass and 1.5 is refused. The field is assigned
             // only after the checks and keeps its former value on a refusal.
             const float threshold = finiteFloat(n, v);
             if (threshold < 0 || threshold > 1)
                 refuse(n, v, "must lie between 0 and 1");
             o.vad_threshold = threshold;
         }},
        {"vad_window_duration", [](const std::string &n, const std::string &v,
                                   TranscriberOptions &o) { o.vad_window_duration = positiveFloat(n, v); }},
        {"vad_hop_size",
         [](const std::string &n, const std::string &v, TranscriberOptions &o) {
             // Parsed as a signed number so that "-512" arrives here as negative and gets the
             // range message. Zero is refused too, since the hop is used as a divisor.
             const int32_t hop = int32_from_string(v);
             if (hop <= 0)
                 refuse(n, v, "must be greater than 0");
             o.vad_hop_size = hop;
         }},
        {"vad_look_behind_sample_count",
         [](const std::string &n, const std::string &v, TranscriberOptions &o) {
             o.vad_look_behind_sample_count = sampleCount(n, v);
         }},
        {"vad_max_segment_duration", [](const std::string &n, const std::string &v,
                                        TranscriberOptions &o) { o.vad_max_segment_duration = positiveFloat(n, v); }},
        {"max_tokens_per_second", [](const std::string &n, const std::string &v,
                                     TranscriberOptions &o) { o.max_tokens_per_second = positiveFloat(n, v); }},
        {"use_speculative_decoding", [](const std::string &, const std::string &v,
                                        TranscriberOptions &o) { o.use_speculative_decoding = bool_from_string(v); }},
        {"decode_incomplete_lines", [](const std::string &, const std::string &v,
                                       TranscriberOptions &o) { o.decode_incomplete_lines = bool_from_string(v); }},
        {"keyterms",
         [](const std::string &, const std::string &v, TranscriberOptions &o) { o.keyterms = parse_keyterms(v); }},
        {"keyterm_boost", [](const std::string &n, const std::string &v,
                             TranscriberOptions &o) { o.keyterm_boost = finiteFloat(n, v); }},
        {"context", [](const std::string &, const std::string &v, TranscriberOptions &o) { o.context = v; }},
        {"context_max_terms",
         [](const std::string &n, const std::string &v, TranscriberOptions &o) {
             // Zero stays valid because it is the default; only negative counts are refused.
             const int32_t terms = int32_from_string(v);
             if (terms < 0)
                 refuse(n, v, "must not be negative");
             o.context_max_terms = terms;
         }},
        {"identify_speakers", [](const std::string &, const std::string &v,
                                 TranscriberOptions &o) { o.identify_speakers = bool_from_string(v); }},
        {"diarization_cluster_cadence",
         [](const std::string &n, const std::string &v, TranscriberOptions &o) {
             o.diarization_cluster_cadence = nonNegativeFloat(n, v);
         }},
        {"diarization_analyze_cadence",
         [](const std::string &n, const std::string &v, TranscriberOptions &o) {
             o.diarization_analyze_cadence = nonNegativeFloat(n, v);
         }},
        {"diarization_cluster_window_sec",
         [](const std::string &n, const std::string &v, TranscriberOptions &o) {
             // Must be above zero, while the two cadences before it may be zero.
             o.diarization_cluster_window_sec = positiveFloat(n, v);
         }},
        {"diarization_model_dir",
         [](const std::string &, const std::string &v, TranscriberOptions &o) { o.diarization_model_dir = v; }},
        {"return_audio_data", [](const std::string &, const std::string &v,
                                 TranscriberOptions &o) { o.return_audio_data = bool_from_string(v); }},
        {"log_output_text", [](const std::string &, const std::string &v,
                               TranscriberOptions &o) { o.log_output_text = bool_from_string(v); }},
        {"word_timestamps", [](const std::string &, const std::string &v,
                               TranscriberOptions &o) { o.word_timestamps = bool_from_string(v); }},
        {"spelling_model_path",
         [](const std::string &, const std::string &v, TranscriberOptions &o) { o.spelling_model_path = v; }},
        {"ort_providers", [](const std::string &, const std::string &v,
                             TranscriberOptions &o) { o.ort_providers = ort_parse_provider_names(v); }},
        {"ort_provider", [](const std::string &, const std::string &v,
                            TranscriberOptions &o) { o.ort_providers = ort_parse_provider_names(v); }},
        {"coreml_cache_dir",
         [](const std::string &, const std::string &v, TranscriberOptions &o) { o.coreml_cache_dir = v; }},
        {"save_input_wav_path",
         [](const std::string &, const std::string &v, TranscriberOptions &o) { o.save_input_wav_path = v; }},
        {"log_ort_run",
         [](const std::string &, const std::string &v, TranscriberOptions &o) { o.log_ort_run = bool_from_string(v); }},
    };
    return table;
}

} // namespace

// Throws at the first bad record, so the caller receives either a pair for every record or
// nothing.
OptionPairs parse_option_vector(const lumo_option_t *options, uint64_t options_count)
{
    OptionPairs pairs;
    // Tested before the pointer, which makes a null array with a count of 0 a valid empty list.
    if (options_count == 0)
        return pairs;
    if (!options)
        throw std::runtime_error("Options are null but options_count is " + std::to_string(options_count));
    // Each record gives exactly one pair, so this single allocation is enough for the loop.
    pairs.reserve(options_count);
    for (uint64_t i = 0; i < options_count; ++i) {
        // Both null checks must come before the pair is built, because making a std::string from a
        // null pointer is undefined behaviour.
        if (!options[i].name)
            throw std::runtime_error("Option name is null at index " + std::to_string(i));
        if (!options[i].value)
            throw std::runtime_error("Option value is null at index " + std::to_string(i));
        // Only the name changes case; paths and key terms in the value keep theirs. Both are
        // copied, so the caller's records need not outlive the call.
        pairs.emplace_back(to_lowercase(options[i].name), options[i].value);
    }
    return pairs;
}

// Writes straight into `options` as it goes, without rolling back. With vad_hop_size=256 followed
// by an unknown name, the call throws and the hop is already 256, so a caller should drop the
// record after a failure.
void parse_transcriber_options(const OptionPairs &pairs, TranscriberOptions &options)
{
    for (const auto &[name, value] : pairs) {
        const auto setter = setters().find(name);
        if (setter == setters().end())
            throw std::runtime_error("Unknown transcriber option: '" + name + "', value=" + value);
        // The name goes along because one checking helper serves several options and needs it for
        // its message.
        setter->second(name, value, options);
    }
}

// Order and repeats are kept: "one, one" gives two equal terms. A value with nothing but commas,
// spaces and tabs gives an empty list.
std::vector<std::string> parse_keyterms(const std::string &value)
{
    std::vector<std::string> terms;
    for (const std::string &piece : split(value, ",")) {
        // Only the ends are trimmed, so a term of several words keeps its inner blanks: " new york
        // " becomes "new york".
        std::string term = trim(piece, " \t");
        if (!term.empty())
            terms.push_back(std::move(term));
    }
    return terms;
}
