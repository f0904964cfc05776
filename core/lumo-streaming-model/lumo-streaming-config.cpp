// The configuration scanner of the streaming model and the two members that use it.
//
// "streaming_config.json" is not parsed as JSON: each of the fourteen keys is searched on its own
// as the text "\"<key>\":" (nothing between the closing quote and the colon), and the first
// occurrence anywhere in the text counts, nested or not. After the colon, spaces and tabs are
// skipped (line breaks are not), one optional '-' is taken and the decimal digits that follow make
// the value; anything else (a quoted number, true, a '+') gives 0, and a fraction is cut off. A
// missing key gives 0; a max_seq_len below 1 gives 448.
//
// A number that does not fit a signed 32-bit integer makes the configuration invalid, and so
// does a size the model uses to shape its tensors and buffers when it is not positive.

#include "lumo-streaming-model.h"

#include "debug-utils.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

constexpr int32_t kDefaultMaxSeqLen = 448;

// Reads the integer after "\"key\":" into *value (0 when the key is missing). False when the
// digits do not fit a signed 32-bit integer; *value is then 0.
bool scan_integer(const std::string &text, const char *key, int32_t *value)
{
    *value = 0;
    const std::string needle = std::string("\"") + key + "\":";
    auto at = text.find(needle);
    if (at == std::string::npos)
        return true;
    at += needle.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative)
        ++at;
    // The magnitude of INT32_MIN is one more than INT32_MAX.
    const int64_t limit =
        negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit)
            return false;
    }
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// Stores all fourteen fields into *config; false when a number did not fit.
bool parse_config_json(const std::string &text, LumoStreamingConfig *config)
{
    bool fits = true;
    const auto scan = [&](const char *key, int32_t *field) { fits = scan_integer(text, key, field) && fits; };
    scan("encoder_dim", &config->encoder_dim);
    scan("decoder_dim", &config->decoder_dim);
    scan("depth", &config->depth);
    scan("nheads", &config->nheads);
    scan("head_dim", &config->head_dim);
    scan("vocab_size", &config->vocab_size);
    scan("bos_id", &config->bos_id);
    scan("eos_id", &config->eos_id);
    scan("frame_len", &config->frame_len);
    scan("total_lookahead", &config->total_lookahead);
    scan("d_model_frontend", &config->d_model_frontend);
    scan("c1", &config->c1);
    scan("c2", &config->c2);
    scan("max_seq_len", &config->max_seq_len);
    if (config->max_seq_len < 1)
        config->max_seq_len = kDefaultMaxSeqLen;
    return fits;
}

} // namespace

// Every size the model shapes a tensor or a buffer with is positive, and the look-ahead is not
// negative. frame_len and c2 are kept but not used, so they are not judged.
bool lumo_streaming_config_is_valid(const LumoStreamingConfig &config)
{
    return config.encoder_dim >= 1 && config.decoder_dim >= 1 && config.depth >= 1 && config.nheads >= 1 &&
           config.head_dim >= 1 && config.vocab_size >= 1 && config.d_model_frontend >= 1 && config.c1 >= 1 &&
           config.total_lookahead >= 0 && config.max_seq_len >= 1;
}

int LumoStreamingModel::load_config(const char *path)
{
    std::string text;
    if (path) {
        std::ifstream file(path, std::ios::binary);
        if (file)
            text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    if (text.empty()) {
        LUMO_LOG("Failed to read config file: %s", path ? path : "(null)");
        return 1;
    }
    return load_config_from_string(text);
}

int LumoStreamingModel::load_config_from_string(const std::string &text)
{
    const bool fits = parse_config_json(text, &config);
    if (!fits || !lumo_streaming_config_is_valid(config)) {
        LUMO_LOG("Failed to parse streaming config JSON\n");
        return 1;
    }
    return 0;
}
