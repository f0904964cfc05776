#pragma once

// The record that configures a transcriber, and the parsing of the name/value options a load
// passes into it.

#include "lumo.h"

#include "file-information-map.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Where a transcriber's models come from.
enum : int32_t {
    LUMO_MODEL_SOURCE_FILES = 0,        // a model folder
    LUMO_MODEL_SOURCE_MEMORY = 1,       // one caller buffer per model
    LUMO_MODEL_SOURCE_MEMORY_FILES = 2, // caller buffers by file name
    LUMO_MODEL_SOURCE_NONE = 3,         // no model at all
};

// How a transcriber is built and behaves; a plain value that owns its strings, lists and file
// map, never the caller memory its pointer fields refer to.
struct TranscriberOptions {
    int32_t model_source = LUMO_MODEL_SOURCE_FILES;
    const char *model_path = nullptr; // not owned
    uint32_t model_arch = LUMO_MODEL_ARCH_MEDIUM_STREAMING;
    FileInformationMap model_files;
    const uint8_t *encoder_model_data = nullptr;
    size_t encoder_model_data_size = 0;
    const uint8_t *decoder_model_data = nullptr;
    size_t decoder_model_data_size = 0;
    const uint8_t *tokenizer_data = nullptr;
    size_t tokenizer_data_size = 0;
    std::string spelling_model_path;
    const uint8_t *spelling_model_data = nullptr;
    size_t spelling_model_data_size = 0;
    bool identify_speakers = false;
    std::string diarization_model_dir;
    std::string segmentation_model_path;
    const uint8_t *segmentation_model_data = nullptr;
    size_t segmentation_model_data_size = 0;
    std::string embedding_model_path;
    const uint8_t *embedding_model_data = nullptr;
    size_t embedding_model_data_size = 0;
    float transcription_interval = 0.5f; // seconds
    float vad_threshold = 0.5f;
    float vad_window_duration = 0.5f; // seconds
    int32_t vad_hop_size = 512;       // samples
    size_t vad_look_behind_sample_count = 8192;
    float vad_max_segment_duration = 15.0f; // seconds
    float max_tokens_per_second = 6.5f;
    bool use_speculative_decoding = true;
    bool decode_incomplete_lines = true;
    std::vector<std::string> keyterms;
    float keyterm_boost = 2.0f;
    std::string context;
    int32_t context_max_terms = 0;
    float diarization_cluster_cadence = 2.0f;      // seconds
    float diarization_analyze_cadence = 0.0f;      // seconds
    float diarization_cluster_window_sec = 120.0f; // seconds
    std::string save_input_wav_path;
    bool log_ort_run = false;
    std::vector<std::string> ort_providers;
    std::string coreml_cache_dir;
    bool return_audio_data = true;
    bool log_output_text = false;
    bool word_timestamps = false;
};

// Option pairs as a load passes them: (lower-cased name, value), in order.
using OptionPairs = std::vector<std::pair<std::string, std::string>>;

// One pair per record, the name lower-cased. A count of 0 reads nothing of `options`. A null
// name or value raises "Option name is null" or "Option value is null" with its index.
OptionPairs parse_option_vector(const lumo_option_t *options, uint64_t options_count);

// Applies `pairs` in order to `options` (a later pair overrides an earlier one of the same
// name; lists and strings are replaced). Raises a std::runtime_error on the first unknown name
// ("Unknown transcriber option: '<name>', value=<value>"), value its parser refuses, or value
// outside the option's range ("Invalid value for transcriber option '<name>': <value> (<what
// it must be>)"). "log_api_calls" is not an option of the record: the C interface takes it
// out before.
void parse_transcriber_options(const OptionPairs &pairs, TranscriberOptions &options);

// The key terms of a "keyterms" value: split at commas, trimmed of spaces and tabs, the empty
// pieces dropped.
std::vector<std::string> parse_keyterms(const std::string &value);
