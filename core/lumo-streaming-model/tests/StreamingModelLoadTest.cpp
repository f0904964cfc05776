// Loading the streaming model from a folder and from memory: the steps run in order, each
// failure stops the load with its messages and leaves the sessions made before it; the split
// front end's weights; the exchange of the decoder; a fresh state.

#include "StreamingTestModels.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

using namespace lumo_test;

// Which of the five sessions exist, in load order.
std::array<bool, 5> sessions(const LumoStreamingModel &model)
{
    // The sessions are made in this order, so a load that stops part way shows as a run of true
    // values followed by false ones.
    return {model.frontend_session != nullptr, model.encoder_session != nullptr, model.adapter_session != nullptr,
            model.cross_kv_session != nullptr, model.decoder_kv_session != nullptr};
}

// One way for a load to fail, with what must be left behind: the result, the messages in order and
// the sessions made before the failure. The name also serves as the gtest name.
struct LoadFailure {
    const char *name;
    const char *variant;      // copied into a scratch folder
    const char *removed_file; // then removed from it, or null
    int result;
    std::vector<std::string> messages; // "{dir}" stands for the scratch folder
    std::array<bool, 5> sessions;
};

// Names the case in test listings (its bytes would otherwise be printed).
void PrintTo(const LoadFailure &value, std::ostream *out)
{
    *out << value.name;
}

class StreamingModelLoadFailureTest : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(StreamingModelLoadFailureTest, StopsAtTheFailedStepWithItsMessages)
{
    const auto &failure = GetParam();
    ScratchFolder folder;
    // The variant is copied first, because removing a file from the shared folder would break the
    // other tests.
    folder.copy_variant(failure.variant);
    if (failure.removed_file)
        std::filesystem::remove(folder.file(failure.removed_file));

    LumoStreamingModel model(false, {}, "");
    CapturedLog log;
    const int result = model.load(folder.str().c_str(), folder.file("tokenizer.bin").c_str(), 2);
    const std::string text = log.text();

    // The load gives -1 here even where the failed step itself gave 1. The step's own code appears
    // in the log, as in "Error: 1" for a missing configuration.
    EXPECT_EQ(result, failure.result);
    std::vector<std::string> messages;
    for (auto message : failure.messages) {
        // The scratch path is known only at run time, so the table holds a placeholder; its five
        // characters are replaced by the real folder.
        if (const auto at = message.find("{dir}"); at != std::string::npos)
            message.replace(at, 5, folder.str());
        messages.push_back(message);
    }
    EXPECT_TRUE(holds_in_order(text, messages));
    EXPECT_EQ(sessions(model), failure.sessions);
    // The tokenizer comes after the sessions, so none of these failures may leave one behind.
    EXPECT_EQ(model.tokenizer, nullptr);
}

// The cases follow the load order, and the run of true values grows with them. The truncated
// decoder's file does open, so no message about opening is expected. The weight of the wrong type
// is found after the front end's session exists, which is why the first value is true there.
INSTANTIATE_TEST_SUITE_P(
    Steps, StreamingModelLoadFailureTest,
    ::testing::Values(
        LoadFailure{
            "config_missing",
            "valid",
            "streaming_config.json",
            -1,
            {":load_config(): Failed to read config file: {dir}/streaming_config.json\n", ":load(): Error: 1\n"},
            {false, false, false, false, false}},
        LoadFailure{"config_invalid",
                    "bad-config",
                    nullptr,
                    -1,
                    {":load_config_from_string(): Failed to parse streaming config JSON\n", ":load(): Error: 1\n"},
                    {false, false, false, false, false}},
        LoadFailure{"frontend_missing",
                    "valid",
                    "frontend.ort",
                    -1,
                    {"Failed to open memory map file {dir}/frontend.ort", "Error: -1\n"},
                    {false, false, false, false, false}},
        LoadFailure{"encoder_missing",
                    "valid",
                    "encoder.ort",
                    -1,
                    {"Failed to open memory map file {dir}/encoder.ort", "Error: -1\n"},
                    {true, false, false, false, false}},
        LoadFailure{"adapter_missing",
                    "valid",
                    "adapter.ort",
                    -1,
                    {"Failed to open memory map file {dir}/adapter.ort", "Error: -1\n"},
                    {true, true, false, false, false}},
        LoadFailure{"cross_kv_missing",
                    "missing-cross-kv",
                    nullptr,
                    -1,
                    {"Failed to open memory map file {dir}/cross_kv.ort", "Error: -1\n"},
                    {true, true, true, false, false}},
        LoadFailure{"decoder_missing",
                    "valid",
                    "decoder_kv.ort",
                    -1,
                    {"Failed to open memory map file {dir}/decoder_kv.ort", "Error: -1\n"},
                    {true, true, true, true, false}},
        LoadFailure{"decoder_truncated", "truncated", nullptr, -1, {"Error: -1\n"}, {true, true, true, true, false}},
        LoadFailure{"split_weight_not_float",
                    "split-int64-weight",
                    nullptr,
                    -1,
                    {":collect_frontend_split_weights(): frontend split weight frame_hop is not float32\n",
                     ":load(): Error: 1\n"},
                    {true, false, false, false, false}}),
    [](const ::testing::TestParamInfo<LoadFailure> &info) { return std::string(info.param.name); });

TEST(StreamingModelLoadTest, NullFolderIsRefused)
{
    LumoStreamingModel model(false, {}, "");
    CapturedLog log;
    // A null folder is a refused argument and gives 1, while a step that fails gives -1.
    EXPECT_EQ(model.load(nullptr, "tokenizer.bin", 2), 1);
    EXPECT_NE(log.text().find(":load(): Model directory is null\n\n"), std::string::npos);
}

TEST(StreamingModelLoadTest, MissingTokenizerRaisesOutOfLoad)
{
    LumoStreamingModel model(false, {}, "");
    const std::string folder = variant_dir("valid");
    CapturedLog log;
    EXPECT_THROW(
        {
            try {
                // A missing tokenizer is not turned into a result code: the exception passes
                // through load(), so callers have to be ready for it.
                model.load(folder.c_str(), (folder + "/no-tokenizer.bin").c_str(), 2);
            } catch (const std::runtime_error &error) {
                EXPECT_TRUE(std::string(error.what()).starts_with("Failed to open tokenizer file at "));
                // The inner handler checks the message and throws again, because EXPECT_THROW
                // looks at the type alone and has to see the exception itself.
                throw;
            }
        },
        std::runtime_error);
}

TEST(StreamingModelLoadTest, ValidFolderLoadsEveryPart)
{
    const auto model = load_variant("valid");
    EXPECT_EQ(sessions(*model), (std::array<bool, 5>{true, true, true, true, true}));
    ASSERT_NE(model->tokenizer, nullptr);
    // This folder has a front end in one piece, so no separate weights are collected.
    EXPECT_TRUE(model->frontend_split_weights.empty());
    const auto &c = expected()["config"];
    const auto &m = model->config;
    // The values are compared with the generator's own record, so the test follows the models when
    // they are generated anew.
    EXPECT_EQ(m.encoder_dim, c["encoder_dim"].get<int>());
    EXPECT_EQ(m.decoder_dim, c["decoder_dim"].get<int>());
    EXPECT_EQ(m.depth, c["depth"].get<int>());
    EXPECT_EQ(m.nheads, c["nheads"].get<int>());
    EXPECT_EQ(m.head_dim, c["head_dim"].get<int>());
    EXPECT_EQ(m.vocab_size, c["vocab_size"].get<int>());
    EXPECT_EQ(m.total_lookahead, c["total_lookahead"].get<int>());
    EXPECT_EQ(m.max_seq_len, c["max_seq_len"].get<int>());
    // The mapped files stay with the model for as long as their sessions.
    EXPECT_NE(model->decoder_kv_data, nullptr);
    // The recorded size must match the file, which shows that the whole decoder was mapped.
    EXPECT_EQ(model->decoder_kv_size, std::filesystem::file_size(variant_dir("valid") + "/decoder_kv.ort"));
    EXPECT_EQ(model->text_to_tokens(" hello world"), (std::vector<int>{word("hello"), word("world")}));
}

TEST(StreamingModelLoadTest, FreshStateIsZeroedForTheConfiguration)
{
    const auto model = load_variant("valid");
    // create_state() hands over ownership, so the pointer goes straight into a unique_ptr.
    std::unique_ptr<LumoStreamingState> state(model->create_state());
    EXPECT_EQ(state->sample_buffer, std::vector<float>(79, 0.0f));
    // Both convolution buffers hold four past values per channel and start as zeros. Their widths
    // come from the configuration, which is why a state has to be reset for its own model.
    EXPECT_EQ(state->conv1_buffer, std::vector<float>(model->config.d_model_frontend * 4, 0.0f));
    EXPECT_EQ(state->conv2_buffer, std::vector<float>(model->config.c1 * 4, 0.0f));
    // Adding up the eight counters checks them in one expression.
    EXPECT_EQ(state->sample_len + state->frame_count + state->total_features + state->encoder_frames_emitted +
                  state->pos_offset + state->memory_len + state->self_len + state->cross_len,
              0);
    EXPECT_TRUE(state->features.empty() && state->memory.empty() && state->k_self.empty() && state->v_self.empty() &&
                state->k_cross.empty() && state->v_cross.empty());
    EXPECT_FALSE(state->cross_kv_valid);

    // reset brings a used state back to the same condition.
    ASSERT_EQ(feed(*model, *state, audio(0.2f, 20)), 0);
    ASSERT_EQ(model->encode(state.get(), true, nullptr), 0);
    state->reset(model->config);
    EXPECT_EQ(state->total_features, 0);
    EXPECT_EQ(state->memory_len, 0);
    EXPECT_TRUE(state->features.empty() && state->memory.empty());
    EXPECT_EQ(state->sample_buffer, std::vector<float>(79, 0.0f));
}

// The transcript of a segment of `level` through the whole model.
std::vector<int> transcribe(LumoStreamingModel &model, float level, int frames)
{
    LumoStreamingState state;
    state.reset(model.config);
    EXPECT_EQ(feed(model, state, audio(level, frames)), 0);
    // The final flag brings the whole segment into the memory, so `frames` of audio give just as
    // many memory frames.
    EXPECT_EQ(model.encode(&state, true, nullptr), 0);
    model.decoder_reset(&state);
    int *tokens = nullptr;
    int count = 0;
    EXPECT_EQ(model.decode_full(&state, nullptr, 0, &tokens, &count, nullptr), 0);
    // An empty result is a null pointer with a count of 0, which makes a valid empty range.
    std::vector<int> result(tokens, tokens + count);
    std::free(tokens);
    return result;
}

TEST(StreamingModelLoadTest, SplitFrontEndTakesItsWeightsFromTheWeightsModel)
{
    const auto split = load_variant("split");
    ASSERT_EQ(split->frontend_split_weights.size(), 1u);
    const auto &weight = split->frontend_split_weights[0];
    EXPECT_EQ(weight.name, "box_weights");
    EXPECT_EQ(weight.shape, (std::vector<int64_t>{5}));
    // The five weights of 1.0 come from the weights file and are kept as floats beside the
    // session.
    EXPECT_EQ(weight.data, std::vector<float>(5, 1.0f));

    const auto valid = load_variant("valid");
    LumoStreamingState split_state;
    LumoStreamingState valid_state;
    split_state.reset(split->config);
    valid_state.reset(valid->config);
    const auto samples = audio(0.45f, 24);
    ASSERT_EQ(feed(*split, split_state, samples), 0);
    ASSERT_EQ(feed(*valid, valid_state, samples), 0);
    // The features are compared exactly, since splitting moves the weights elsewhere but must not
    // change the arithmetic.
    EXPECT_EQ(split_state.features, valid_state.features);
    // The carried buffer is compared as well; a difference there would not show until the next
    // chunk.
    EXPECT_EQ(split_state.conv2_buffer, valid_state.conv2_buffer);
    // Level 0.45 selects route 2, so the split front end is also followed through to the tokens.
    EXPECT_EQ(transcribe(*split, 0.45f, 100), greedy_tokens(2));
}

TEST(StreamingModelLoadTest, ModelWithoutItsWeightsFileIsNotSplit)
{
    ScratchFolder folder;
    folder.copy_variant("valid");
    // The folder now holds both forms of the front end but no weights file. The load must fall
    // back to frontend.ort, as half of a split front end is of no use.
    std::filesystem::copy(variant_dir("split") + "/frontend.model.ort", folder.file("frontend.model.ort"));
    // A folder of that name does not make the front end split either.
    std::filesystem::create_directory(folder.file("frontend.weights.ort"));
    LumoStreamingModel model(false, {}, "");
    ASSERT_EQ(model.load(folder.str().c_str(), folder.file("tokenizer.bin").c_str(), 2), 0);
    EXPECT_TRUE(model.frontend_split_weights.empty());
    // Level 0.2 selects route 1. The right transcript shows that a working front end was loaded,
    // beyond the empty weights list.
    EXPECT_EQ(transcribe(model, 0.2f, 100), greedy_tokens(1));
}

// Holds the files of a variant as bytes and passes them to load_from_memory as raw pointers. The
// tests declare it before the model, so the buffers outlive the model they were given to.
struct ModelBytes {
    explicit ModelBytes(const std::string &variant)
    {
        const std::string dir = variant_dir(variant);
        // The weights file decides which front end is read, so one constructor serves split and
        // unsplit variants.
        const bool split = std::filesystem::exists(dir + "/frontend.weights.ort");
        frontend = read_bytes(dir + (split ? "/frontend.model.ort" : "/frontend.ort"));
        if (split)
            weights = read_bytes(dir + "/frontend.weights.ort");
        encoder = read_bytes(dir + "/encoder.ort");
        adapter = read_bytes(dir + "/adapter.ort");
        cross_kv = read_bytes(dir + "/cross_kv.ort");
        decoder = read_bytes(dir + "/decoder_kv.ort");
        tokenizer = read_bytes(dir + "/tokenizer.bin");
    }

    int load(LumoStreamingModel &model, const LumoStreamingConfig &config, bool with_weights = true)
    {
        // An unsplit variant passes a null pointer and a size of 0 for the weights, which selects
        // the front end in one piece.
        return model.load_from_memory(frontend.data(), frontend.size(), encoder.data(), encoder.size(), adapter.data(),
                                      adapter.size(), cross_kv.data(), cross_kv.size(), decoder.data(), decoder.size(),
                                      tokenizer.data(), tokenizer.size(), config, 2,
                                      with_weights && !weights.empty() ? weights.data() : nullptr, weights.size());
    }

    std::vector<uint8_t> frontend, weights, encoder, adapter, cross_kv, decoder, tokenizer;
};

TEST(StreamingModelLoadTest, LoadsFromMemoryUnsplitAndSplit)
{
    const auto reference = load_variant("valid");

    ModelBytes unsplit("valid");
    LumoStreamingModel from_memory(false, {}, "");
    // There is no configuration file among the bytes, so the configuration is passed in, here from
    // the model loaded from the folder.
    ASSERT_EQ(unsplit.load(from_memory, reference->config), 0);
    EXPECT_TRUE(from_memory.frontend_split_weights.empty());
    // No file was mapped for this model, so the mapping pointer stays null although the decoder
    // works.
    EXPECT_EQ(from_memory.decoder_kv_data, nullptr);
    EXPECT_EQ(transcribe(from_memory, 0.2f, 100), greedy_tokens(1));

    ModelBytes split("split");
    LumoStreamingModel split_from_memory(false, {}, "");
    ASSERT_EQ(split.load(split_from_memory, reference->config), 0);
    ASSERT_EQ(split_from_memory.frontend_split_weights.size(), 1u);
    // Assigning the same number of zeros overwrites the storage in place. A model that still read
    // this buffer would compute with zeros and miss the transcript below.
    split.weights.assign(split.weights.size(), 0); // the weights were copied at load
    EXPECT_EQ(transcribe(split_from_memory, 0.45f, 100), greedy_tokens(2));
}

TEST(StreamingModelLoadTest, LoadFromMemoryRefusesAnInvalidConfiguration)
{
    ModelBytes bytes("valid");
    LumoStreamingConfig config = load_variant("valid")->config;
    // A depth of 0 makes the configuration invalid while the model bytes stay good, so the
    // configuration is the sole cause of the failure.
    config.depth = 0;
    LumoStreamingModel model(false, {}, "");
    CapturedLog log;
    EXPECT_EQ(bytes.load(model, config), -1);
    EXPECT_NE(log.text().find("Failed to parse streaming config JSON"), std::string::npos);
    // The configuration is checked before the first session is made, so nothing is left to
    // release.
    EXPECT_EQ(model.frontend_session, nullptr);
}

TEST(StreamingModelLoadTest, DecoderIsExchangedForTheOneWithAttentionOutputs)
{
    const auto model = load_variant("valid");
    ASSERT_EQ(model->replace_decoder_kv_from_path((variant_dir("valid") + "/decoder_kv_with_attention.ort").c_str()),
              0);
    // The exchanged decoder must give the same tokens as before; it differs by its additional
    // attention outputs.
    EXPECT_EQ(transcribe(*model, 0.2f, 100), greedy_tokens(1));
    // Three decoder runs (start token, then hello and world), one output per layer each.
    EXPECT_EQ(model->cross_attention_count, 3 * model->config.depth);
    EXPECT_EQ(model->cross_attention_heads, model->config.nheads);
    EXPECT_EQ(model->cross_attention_frames, 100);
    // One value for each run, layer, head and frame: 3 * 2 * 2 * 100 = 1200.
    EXPECT_EQ(model->cross_attentions.size(), static_cast<size_t>(3 * model->config.depth * 2 * 100));
    // The generated decoder spreads its attention evenly, so each of the 100 frames gets 1/100.
    EXPECT_FLOAT_EQ(model->cross_attentions.front(), 1.0f / 100);

    CapturedLog log;
    EXPECT_EQ(model->replace_decoder_kv_from_path((variant_dir("valid") + "/none.ort").c_str()), -1);
    EXPECT_TRUE(holds_in_order(log.text(), {"Failed to open memory map file", "Error: -1"}));
    // The previous decoder is released before the new one opens and is not brought back on
    // failure. After a failed exchange the model has no decoder until another exchange succeeds.
    EXPECT_EQ(model->decoder_kv_session, nullptr);
    EXPECT_EQ(model->decoder_kv_data, nullptr);
}

TEST(StreamingModelLoadTest, PlainDecoderLeavesTheAttentionCollectionAlone)
{
    const auto model = load_variant("valid");
    EXPECT_EQ(transcribe(*model, 0.2f, 100), greedy_tokens(1));
    // A decoder without attention outputs leaves the count at 0 and the collection empty, so
    // callers can tell that nothing was collected.
    EXPECT_EQ(model->cross_attention_count, 0);
    EXPECT_TRUE(model->cross_attentions.empty());
}

TEST(StreamingModelLoadTest, UnknownProviderIsLoggedAndTheModelStillLoads)
{
    CapturedLog log;
    LumoStreamingModel model(false, {"cuda"}, "");
    // The message is expected before load() is called, so the provider is examined by the
    // constructor.
    EXPECT_NE(log.text().find("ORT Error: Unknown ONNX Runtime execution provider: cuda"), std::string::npos);
    const std::string folder = variant_dir("valid");
    // The unknown provider is not fatal: the load still gives 0.
    EXPECT_EQ(model.load(folder.c_str(), (folder + "/tokenizer.bin").c_str(), 2), 0);
}

} // namespace
