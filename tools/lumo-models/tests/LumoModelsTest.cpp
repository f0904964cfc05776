// The generated streaming test models load in ONNX Runtime, declare the tensors the transcriber
// library binds by name, and compute what README.md and expected.json say: the front end's
// levels and filters, the linear encoder and adapter, and the decoder's next-token table.

#include <onnxruntime_c_api.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kModels = LUMO_TEST_MODELS_DIR;

// The function table is fetched once, on the first call, and every runtime call in these tests
// goes through it. It belongs to the runtime, so nothing releases it.
const OrtApi *ortApi()
{
    static const OrtApi *api = OrtGetApiBase()->GetApi(23);
    return api;
}

// A status turned into its message (empty for success); the status is released.
std::string message(OrtStatus *status)
{
    // The C API reports success as a null status, which has no message and needs no release.
    if (!status)
        return {};
    // The text lives inside the status, so it is copied before the status is released.
    std::string text = ortApi()->GetErrorMessage(status);
    ortApi()->ReleaseStatus(status);
    // Callers test for success with an empty string, so a failure whose own message is empty must
    // still give some text.
    return text.empty() ? "error" : text;
}

// One tensor read back from the runtime, or handed to it.
struct Tensor {
    // The extents of the axes; the values lie in one flat row-major vector, so an element of a [1,
    // T, 4] tensor is at t * 4 + c.
    std::vector<int64_t> shape;
    std::vector<float> floats;
    std::vector<int64_t> ints;
    // Tells which of the two value vectors is in use: `ints` when true, `floats` when false. The
    // other one stays empty.
    bool isInt = false;

    static Tensor f(std::vector<int64_t> shape, std::vector<float> values)
    {
        return {std::move(shape), std::move(values), {}, false};
    }
    static Tensor i(std::vector<int64_t> shape, std::vector<int64_t> values)
    {
        return {std::move(shape), {}, std::move(values), true};
    }
};

// Owns the runtime environment that sessions are created in and the CPU memory description that
// input tensors are wrapped with. A failed creation is kept as text in status_, for a test to
// assert on, and not thrown.
class Environment {
public:
    Environment()
    {
        // The second object is made only if the first succeeded, so status_ holds the first
        // failure and is not overwritten by a later success.
        status_ = message(ortApi()->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "lumo-models-test", &env_));
        if (status_.empty())
            status_ = message(ortApi()->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &memory_));
    }
    ~Environment()
    {
        // Either pointer is still null when its creation failed or was skipped, hence the separate
        // checks.
        if (memory_)
            ortApi()->ReleaseMemoryInfo(memory_);
        if (env_)
            ortApi()->ReleaseEnv(env_);
    }
    OrtEnv *env() const { return env_; }
    OrtMemoryInfo *memory() const { return memory_; }
    const std::string &status() const { return status_; }

private:
    OrtEnv *env_ = nullptr;
    OrtMemoryInfo *memory_ = nullptr;
    std::string status_;
};

// Gives the one environment of the process, made on first use and kept until exit. The sessions in
// the tests are local objects, so they are gone before it is.
Environment &environment()
{
    static Environment instance;
    return instance;
}

// One model file in a session, made from its bytes with the options the library uses for ".ort"
// models (the bytes used in place); run() binds inputs by name and reads every declared output.
class Session {
public:
    // Loads the model and leaves any failure in error_, with session_ still null. Callers must
    // look at error() before they call names() or run(), which use session_ unchecked.
    explicit Session(const fs::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        OrtSessionOptions *options = nullptr;
        error_ = message(ortApi()->CreateSessionOptions(&options));
        if (!error_.empty())
            return;
        // With the bytes used directly, the session keeps pointing into the buffer it was given
        // instead of copying it, which is why bytes_ is a member and not a local.
        const std::vector<std::pair<const char *, const char *>> entries = {
            {"session.load_model_format", "ORT"},
            {"session.use_ort_model_bytes_directly", "1"},
            {"session.use_env_allocators", "1"},
            {"session.disable_prepacking", "1"}};
        error_ = message(ortApi()->SetSessionGraphOptimizationLevel(options, ORT_ENABLE_EXTENDED));
        // Messages are appended, so a refused setting is not hidden by a later accepted one; the
        // session is created only if the whole list went through.
        for (const auto &[key, value] : entries)
            error_ += message(ortApi()->AddSessionConfigEntry(options, key, value));
        error_ += message(ortApi()->DisableCpuMemArena(options));
        error_ += message(ortApi()->SetIntraOpNumThreads(options, 1));
        if (error_.empty())
            error_ = message(ortApi()->CreateSessionFromArray(environment().env(), bytes_.data(), bytes_.size(),
                                                              options, &session_));
        // The session keeps its own copy of the options, so they can go whether or not it was
        // created.
        ortApi()->ReleaseSessionOptions(options);
    }
    // The destructor's body runs before the members are destroyed, so the session is released
    // while bytes_, which it still reads from, is alive.
    ~Session()
    {
        if (session_)
            ortApi()->ReleaseSession(session_);
    }
    // A copy would release the same session twice and leave it pointing into the other object's
    // bytes.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const std::string &error() const { return error_; }

    // Lists the input or output names in the order the model declares them. The tests compare that
    // order, and run() uses the output list to decide what to fetch.
    std::vector<std::string> names(bool inputs) const
    {
        std::vector<std::string> result;
        OrtAllocator *allocator = nullptr;
        // This is the runtime's shared default allocator, which is not ours to release. message()
        // is called in this function for releasing the status; its text is dropped.
        message(ortApi()->GetAllocatorWithDefaultOptions(&allocator));
        size_t count = 0;
        if (inputs)
            message(ortApi()->SessionGetInputCount(session_, &count));
        else
            message(ortApi()->SessionGetOutputCount(session_, &count));
        for (size_t i = 0; i < count; ++i) {
            char *name = nullptr;
            if (inputs)
                message(ortApi()->SessionGetInputName(session_, i, allocator, &name));
            else
                message(ortApi()->SessionGetOutputName(session_, i, allocator, &name));
            result.emplace_back(name ? name : "");
            // The runtime allocated the name with this allocator, so it must go back to the same
            // one after it has been copied.
            allocator->Free(allocator, name);
        }
        return result;
    }

    // Runs with the given inputs; returns every output by name, or the runtime's error.
    std::map<std::string, Tensor> run(std::map<std::string, Tensor> inputs, std::string *error = nullptr) const
    {
        // The values made below wrap the vectors inside `inputs` without copying them, and the
        // name pointers point at its keys. `inputs` is therefore this function's own copy and must
        // stay untouched until Run has returned.
        std::vector<OrtValue *> values;
        std::vector<const char *> inputNames;
        for (auto &[name, tensor] : inputs) {
            OrtValue *value = nullptr;
            void *data = tensor.isInt ? static_cast<void *>(tensor.ints.data()) : tensor.floats.data();
            const size_t bytes =
                tensor.isInt ? tensor.ints.size() * sizeof(int64_t) : tensor.floats.size() * sizeof(float);
            EXPECT_EQ(
                message(ortApi()->CreateTensorWithDataAsOrtValue(
                    environment().memory(), data, bytes, tensor.shape.data(), tensor.shape.size(),
                    tensor.isInt ? ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64 : ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &value)),
                "");
            values.push_back(value);
            inputNames.push_back(name.c_str());
        }
        // Must outlive outputNames, which holds pointers into these strings.
        const std::vector<std::string> outputs = names(false);
        std::vector<const char *> outputNames;
        for (const std::string &name : outputs)
            outputNames.push_back(name.c_str());
        // A null entry asks the runtime to allocate that output itself; the caller then owns the
        // value and releases it.
        std::vector<OrtValue *> results(outputs.size(), nullptr);
        const std::string status =
            message(ortApi()->Run(session_, nullptr, inputNames.data(), values.data(), values.size(),
                                  outputNames.data(), outputNames.size(), results.data()));
        // Releases the wrappers; the buffers behind them still belong to `inputs`.
        for (OrtValue *value : values)
            ortApi()->ReleaseValue(value);
        // A caller that passes `error` judges a failed run itself. Without it the failure is
        // recorded against the test, and execution goes on with whatever outputs exist.
        if (error)
            *error = status;
        else
            EXPECT_EQ(status, "");
        std::map<std::string, Tensor> read;
        for (size_t i = 0; i < results.size(); ++i) {
            // After a failed run the entries can still be null, so the returned map may lack some
            // outputs or be empty.
            if (!results[i])
                continue;
            OrtTensorTypeAndShapeInfo *info = nullptr;
            message(ortApi()->GetTensorTypeAndShape(results[i], &info));
            size_t dims = 0;
            ONNXTensorElementDataType type{};
            message(ortApi()->GetDimensionsCount(info, &dims));
            message(ortApi()->GetTensorElementType(info, &type));
            Tensor tensor;
            tensor.shape.resize(dims);
            message(ortApi()->GetDimensions(info, tensor.shape.data(), dims));
            size_t count = 0;
            // The product of the extents: {1, 3, 4} gives 12, and a shape with a zero extent such
            // as {2, 1, 2, 0, 4} gives 0, which reads back as an empty vector.
            message(ortApi()->GetTensorShapeElementCount(info, &count));
            ortApi()->ReleaseTensorTypeAndShapeInfo(info);
            void *data = nullptr;
            message(ortApi()->GetTensorMutableData(results[i], &data));
            // The outputs must be int64 or 32-bit float: whatever is not int64 is read as float.
            tensor.isInt = type == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
            if (tensor.isInt)
                tensor.ints.assign(static_cast<int64_t *>(data), static_cast<int64_t *>(data) + count);
            else
                tensor.floats.assign(static_cast<float *>(data), static_cast<float *>(data) + count);
            // The values were copied into the tensor, so the runtime's value can be released right
            // after.
            read[outputs[i]] = std::move(tensor);
            ortApi()->ReleaseValue(results[i]);
        }
        return read;
    }

private:
    // The model file's contents, which the session reads in place for as long as it lives.
    std::vector<char> bytes_;
    OrtSession *session_ = nullptr;
    std::string error_;
};

// Parses the file anew on each call. A missing or malformed file makes the parser throw, which
// fails the test that asked.
json expected()
{
    std::ifstream in(kModels / "expected.json");
    return json::parse(in);
}

// The front end's carried state between chunks.
struct FrontState {
    // Samples that did not fill a frame of 80, so at most 79 are waiting. They sit at the start of
    // the buffer, and sampleLen says how many count.
    std::vector<float> samples = std::vector<float>(79, 0.0f);
    int64_t sampleLen = 0;
    // The last 4 levels, newest last: a sum over 5 frames needs 4 from before the chunk. Zeros at
    // the start act as silence before the segment.
    std::vector<float> conv1 = std::vector<float>(4, 0.0f);
    // Two rows of 4 stored one after the other: levels at indices 0 to 3, first box sums at 4 to
    // 7, newest last in each row.
    std::vector<float> conv2 = std::vector<float>(8, 0.0f);
    // Frames produced since the segment began; it numbers the next frame, which the second feature
    // channel reports.
    int64_t frameCount = 0;
};

// Pairs the state with the tensor names the front end declares. The chunk may have any length,
// since its extent is taken from the vector.
std::map<std::string, Tensor> frontInputs(const FrontState &state, const std::vector<float> &chunk)
{
    return {{"audio_chunk", Tensor::f({1, static_cast<int64_t>(chunk.size())}, chunk)},
            {"sample_buffer", Tensor::f({1, 79}, state.samples)},
            {"sample_len", Tensor::i({1}, {state.sampleLen})},
            {"conv1_buffer", Tensor::f({1, 1, 4}, state.conv1)},
            {"conv2_buffer", Tensor::f({1, 2, 4}, state.conv2)},
            {"frame_count", Tensor::i({1}, {state.frameCount})}};
}

// Runs the front end over the chunk, carrying the state; returns the new features [T x 4].
Tensor feed(const Session &front, FrontState &state, const std::vector<float> &chunk,
            std::map<std::string, Tensor> extra = {})
{
    auto inputs = frontInputs(state, chunk);
    // merge() skips names that are already present, so `extra` can add inputs such as box_weights
    // but cannot replace the state.
    inputs.merge(extra);
    auto out = front.run(std::move(inputs));
    state.samples = out["sample_buffer_out"].floats;
    // If the run failed the output is missing, and at(0) throws on the empty vector, which ends
    // the test here and not at some later comparison.
    state.sampleLen = out["sample_len_out"].ints.at(0);
    state.conv1 = out["conv1_buffer_out"].floats;
    state.conv2 = out["conv2_buffer_out"].floats;
    state.frameCount = out["frame_count_out"].ints.at(0);
    return out["features"];
}

// The features README.md gives for a segment's samples, frame after frame.
std::vector<std::vector<float>> referenceFeatures(const std::vector<float> &samples)
{
    std::vector<float> level, box1;
    std::vector<std::vector<float>> rows;
    // Counts whole frames of 80 samples and drops the rest: 1000 samples give 12 frames, and the
    // last 40 samples add nothing.
    for (size_t f = 0; (f + 1) * 80 <= samples.size(); ++f) {
        float sum = 0;
        for (size_t i = 0; i < 80; ++i)
            sum += std::fabs(samples[f * 80 + i]);
        level.push_back(sum / 80);
        float b1 = 0, b2 = 0;
        // Sums the current frame and up to four before it. The sum is shorter at the start, which
        // equals a carried state of zeros: at a constant level of 0.5, b1 is 0.5, 1, 1.5, 2 and
        // then stays at 2.5.
        for (size_t k = 0; k < 5 && k <= f; ++k)
            b1 += level[f - k];
        // Stored before the second sum, which reads box1[f] at k = 0. At a constant level of 0.5,
        // frame 1 gets b2 = (0.5 + 0.5) + (0.5 + 1) = 2.5.
        box1.push_back(b1);
        for (size_t k = 0; k < 5 && k <= f; ++k)
            b2 += level[f - k] + box1[f - k];
        rows.push_back({level[f], static_cast<float>(f), b1, b2});
    }
    return rows;
}

std::vector<float> constantAudio(size_t count, float value)
{
    return std::vector<float>(count, value);
}

// Alternating signs: the level is the magnitude, the mean is zero.
std::vector<float> alternatingAudio(size_t count, float value)
{
    std::vector<float> samples(count);
    // The magnitude ripples from 1.00 to 1.06 times `value`, so neighbouring samples differ and a
    // frame's level comes out near 1.03 times `value`: 0.45 gives about 0.46.
    for (size_t i = 0; i < count; ++i)
        samples[i] = (i % 2 ? -value : value) * (1.0f + static_cast<float>(i % 7) / 100.0f);
    return samples;
}

// On a tie the lowest index wins, as max_element returns the first of equal maxima. `count` must
// be above zero.
int argmax(const float *row, int count)
{
    return static_cast<int>(std::max_element(row, row + count) - row);
}

// The whole model over one segment: memory, cross keys and values, and decoder runs that
// carry the self-attention caches.
class Pipeline {
public:
    // Opens all five models from one folder. Nothing is reported here; ready() has to be asked
    // before segment() or decode().
    explicit Pipeline(const fs::path &folder)
        : front_(folder / "frontend.ort"), encoder_(folder / "encoder.ort"), adapter_(folder / "adapter.ort"),
          crossKv_(folder / "cross_kv.ort"), decoder_(folder / "decoder_kv.ort")
    {}

    bool ready() const
    {
        return front_.error().empty() && encoder_.error().empty() && adapter_.error().empty() &&
               crossKv_.error().empty() && decoder_.error().empty();
    }

    // Features, encoder and adapter over the whole segment at once; then the cross keys/values.
    void segment(const std::vector<float> &samples)
    {
        // A fresh state makes each segment independent of the one before it.
        FrontState state;
        Tensor features = feed(front_, state, samples);
        auto encoded = encoder_.run({{"features", features}})["encoded"];
        // The position offset is 0 because the whole segment goes through the adapter in one run,
        // so its first frame is position 0.
        memory_ = adapter_.run({{"encoded", encoded}, {"pos_offset", Tensor::i({1}, {0})}})["memory"];
        auto kv = crossKv_.run({{"memory", memory_}});
        kCross_ = kv["k_cross"];
        vCross_ = kv["v_cross"];
        // An empty cache: axis 3 counts the decoded positions and starts at 0. Resetting it here
        // means that decoding after segment() begins anew, so the first decode() should start with
        // the start token.
        kSelf_ = Tensor::f({2, 1, 2, 0, 4}, {});
        vSelf_ = kSelf_;
    }

    // One decoder run over the tokens; returns the argmax of each logits row.
    std::vector<int> decode(const std::vector<int64_t> &tokens, std::map<std::string, Tensor> *outputs = nullptr)
    {
        auto out = decoder_.run({{"token", Tensor::i({1, static_cast<int64_t>(tokens.size())}, tokens)},
                                 {"k_self", kSelf_},
                                 {"v_self", vSelf_},
                                 {"out_k_cross", kCross_},
                                 {"out_v_cross", vCross_}});
        // The returned caches hold the old positions plus the new ones and become the next call's
        // input. Calling decode({bos}) and then decode({t}) leaves axis 3 at 2, the same as one
        // call with both tokens.
        kSelf_ = out["out_k_self"];
        vSelf_ = out["out_v_self"];
        const Tensor &logits = out["logits"];
        const int vocab = static_cast<int>(logits.shape.at(2));
        std::vector<int> picked;
        // The logits are [1, tokens, vocab], so row r starts at r * vocab and holds the prediction
        // for the token that follows tokens[r].
        for (size_t row = 0; row < tokens.size(); ++row)
            picked.push_back(argmax(logits.floats.data() + row * vocab, vocab));
        // Done last, because `logits` refers into `out` until the rows have been read.
        if (outputs)
            *outputs = std::move(out);
        return picked;
    }

    const Tensor &memory() const { return memory_; }
    const Tensor &kCross() const { return kCross_; }
    const Tensor &kSelf() const { return kSelf_; }

private:
    Session front_, encoder_, adapter_, crossKv_, decoder_;
    Tensor memory_, kCross_, vCross_, kSelf_, vSelf_;
};

TEST(LumoModels, EveryModelDeclaresTheTensorsTheLibraryBinds)
{
    // Checked first so that a broken runtime shows up as itself and not as a failure of each
    // model.
    ASSERT_EQ(environment().status(), "");
    const std::vector<std::string> frontIn = {"audio_chunk",  "sample_buffer", "sample_len",
                                              "conv1_buffer", "conv2_buffer",  "frame_count"};
    const std::vector<std::string> frontOut = {"features",         "sample_buffer_out", "sample_len_out",
                                               "conv1_buffer_out", "conv2_buffer_out",  "frame_count_out"};
    const std::vector<std::string> decoderIn = {"token", "k_self", "v_self", "out_k_cross", "out_v_cross"};
    // In the split form the box filter's weights come in as one more input, declared last.
    std::vector<std::string> frontSplitIn = frontIn;
    frontSplitIn.push_back("box_weights");
    struct Case {
        const char *file;
        std::vector<std::string> inputs, outputs;
    };
    // The weights models take no inputs and just hand out constants. The malformed encoders are
    // listed too, because they differ from the valid one in their output shapes and not in their
    // names.
    const std::vector<Case> cases = {
        {"valid/frontend.ort", frontIn, frontOut},
        {"valid/encoder.ort", {"features"}, {"encoded"}},
        {"valid/adapter.ort", {"encoded", "pos_offset"}, {"memory"}},
        {"valid/cross_kv.ort", {"memory"}, {"k_cross", "v_cross"}},
        {"valid/decoder_kv.ort", decoderIn, {"logits", "out_k_self", "out_v_self"}},
        {"valid/decoder_kv_with_attention.ort",
         decoderIn,
         {"logits", "out_k_self", "out_v_self", "cross_attentions.0", "cross_attentions.1"}},
        {"split/frontend.model.ort", frontSplitIn, frontOut},
        {"split/frontend.weights.ort", {}, {"box_weights"}},
        {"split-int64-weight/frontend.weights.ort", {}, {"box_weights", "frame_hop"}},
        {"mismatched-sizes/encoder.ort", {"features"}, {"encoded"}},
        {"encoder-drops-frame/encoder.ort", {"features"}, {"encoded"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Session session(kModels / c.file);
        // Fatal, because names() must not be called on a session that was not created.
        ASSERT_EQ(session.error(), "");
        EXPECT_EQ(session.names(true), c.inputs);
        EXPECT_EQ(session.names(false), c.outputs);
    }
}

TEST(LumoModels, VariantsHoldTheFilesExpectedJsonLists)
{
    const json facts = expected();
    // Walks the variants named in expected.json; a folder that the file does not name is not
    // looked at.
    for (const auto &[name, variant] : facts["variants"].items()) {
        SCOPED_TRACE(name);
        std::vector<std::string> files;
        for (const auto &entry : fs::directory_iterator(kModels / name))
            files.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so both lists are sorted before they are
        // compared.
        std::sort(files.begin(), files.end());
        std::vector<std::string> listed = variant["files"].get<std::vector<std::string>>();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(files, listed);
    }
}

TEST(LumoModels, FrontEndCarriesSamplesAndFilterStateAcrossChunks)
{
    Session front(kModels / "valid/frontend.ort");
    ASSERT_EQ(front.error(), "");
    // 1280 samples are exactly 16 frames, so nothing is left over for the second call.
    std::vector<float> samples = alternatingAudio(1280, 0.25f);
    const std::vector<float> second = constantAudio(300, -0.5f);
    FrontState state;
    Tensor first = feed(front, state, samples);
    EXPECT_EQ(first.shape, (std::vector<int64_t>{1, 16, 4}));
    // 300 samples: 3 whole frames, 60 samples carried on to the next call.
    Tensor next = feed(front, state, second);
    EXPECT_EQ(next.shape, (std::vector<int64_t>{1, 3, 4}));
    EXPECT_EQ(state.sampleLen, 60);
    // 16 frames from the first chunk and 3 from the second.
    EXPECT_EQ(state.frameCount, 19);
    // Index 59 is the last of the 60 waiting samples, and the buffer beyond them is zero.
    EXPECT_FLOAT_EQ(state.samples[59], -0.5f);
    EXPECT_FLOAT_EQ(state.samples[60], 0.0f);
    // The 60 waiting samples and these 20 make exactly one more frame and empty the buffer.
    Tensor last = feed(front, state, constantAudio(20, -0.5f));
    EXPECT_EQ(last.shape, (std::vector<int64_t>{1, 1, 4}));
    EXPECT_EQ(state.sampleLen, 0);

    // Rebuilds the same audio as one piece of 1280 + 300 + 20 = 1600 samples, or 20 frames. The
    // chunked features must match those computed without any chunk borders.
    samples.insert(samples.end(), second.begin(), second.end());
    samples.insert(samples.end(), 20, -0.5f);
    const auto reference = referenceFeatures(samples);
    ASSERT_EQ(reference.size(), 20u);
    std::vector<float> got = first.floats;
    got.insert(got.end(), next.floats.begin(), next.floats.end());
    got.insert(got.end(), last.floats.begin(), last.floats.end());
    for (size_t f = 0; f < reference.size(); ++f)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(got[f * 4 + c], reference[f][c], 1e-5) << "frame " << f << " channel " << c;
    // The carried filter state: the last 4 levels, and the last 4 (level, first box sum) pairs.
    EXPECT_NEAR(state.conv1[3], reference[19][0], 1e-6);
    EXPECT_NEAR(state.conv2[3], reference[19][0], 1e-6);
    EXPECT_NEAR(state.conv2[7], reference[19][2], 1e-5);
}

TEST(LumoModels, SplitFrontEndComputesWhatTheWholeOneDoes)
{
    Session whole(kModels / "valid/frontend.ort");
    Session model(kModels / "split/frontend.model.ort");
    Session weights(kModels / "split/frontend.weights.ort");
    // The three messages are joined, so any one failing shows in a single assertion.
    ASSERT_EQ(whole.error() + model.error() + weights.error(), "");
    auto weight = weights.run({})["box_weights"];
    EXPECT_EQ(weight.shape, (std::vector<int64_t>{5}));
    // 12 frames and 40 samples over, so the leftover path runs in both models.
    const std::vector<float> samples = alternatingAudio(1000, 0.4f);
    FrontState a, b;
    // Exact equality, with no tolerance: handing the weights in from outside must not change the
    // arithmetic. Each model has its own state.
    EXPECT_EQ(feed(whole, a, samples).floats, feed(model, b, samples, {{"box_weights", weight}}).floats);
    EXPECT_EQ(a.conv2, b.conv2);
}

TEST(LumoModels, EncoderAdapterAndCrossKvAreTheDocumentedLinearMaps)
{
    Pipeline pipeline(kModels / "valid");
    ASSERT_TRUE(pipeline.ready());
    const std::vector<float> samples = constantAudio(800, 0.5f);
    pipeline.segment(samples);
    const auto features = referenceFeatures(samples);
    const Tensor &memory = pipeline.memory();
    ASSERT_EQ(memory.shape, (std::vector<int64_t>{1, 10, 6}));
    for (size_t f = 0; f < 10; ++f) {
        // Worked for frame 4 at level 0.5: b1 is 2.5 and b2 is 2.5 + 7.5 = 10, so the features are
        // (0.5, 4, 2.5, 10) and the memory is (0.5, 4, 4, 12.5, 0.5, 1).
        const auto &x = features[f];
        // e = (2 f0, f1, f2 + f3, 1 - f0); memory = (e0 / 2, e1, position, e2, e3, 1).
        const std::vector<float> want = {x[0], x[1], static_cast<float>(f), x[2] + x[3], 1 - x[0], 1};
        for (size_t c = 0; c < 6; ++c)
            EXPECT_NEAR(memory.floats[f * 6 + c], want[c], 1e-5) << "frame " << f << " channel " << c;
    }
    // Each head takes 4 of the 6 memory channels and wraps around: head 0 reads channels 0 to 3,
    // head 1 reads 4, 5, 0 and 1. The first axis adds its own index, so swapped layers would show.
    const Tensor &k = pipeline.kCross();
    ASSERT_EQ(k.shape, (std::vector<int64_t>{2, 1, 2, 10, 4}));
    // k[l, 0, h, j, d] = memory[j][(h * 4 + d) % 6] + l
    for (int l = 0; l < 2; ++l)
        for (int h = 0; h < 2; ++h)
            for (int j = 0; j < 10; ++j)
                for (int d = 0; d < 4; ++d)
                    EXPECT_NEAR(k.floats[((l * 2 + h) * 10 + j) * 4 + d], memory.floats[j * 6 + (h * 4 + d) % 6] + l,
                                1e-5);
}

// Each route of expected.json: a level in its band, greedy decoding token by token from the
// start token, and the end token (or the repeating token of the loop route).
TEST(LumoModels, GreedyDecodingFollowsTheRouteOfTheLevel)
{
    const json facts = expected();
    const int eos = facts["tokens"]["eos"];
    const int bos = facts["tokens"]["bos"];
    // Keyed by the route names of expected.json; a route with no entry here makes at() throw.
    const std::map<std::string, float> levels = {
        {"silence", 0.0f}, {"hello-world", 0.1f}, {"hello-there", 0.45f}, {"la-loop", 0.8f}};
    Pipeline pipeline(kModels / "valid");
    ASSERT_TRUE(pipeline.ready());
    for (const json &route : facts["routes"]) {
        const std::string name = route["name"];
        SCOPED_TRACE(name);
        pipeline.segment(alternatingAudio(1280, levels.at(name)));
        std::vector<int> got;
        int token = pipeline.decode({bos}).at(0);
        EXPECT_EQ(token, route["first_token"].get<int>());
        // A route without an end token is followed for 40 steps, past the largest limit (32).
        const bool ends = route["ends_with_eos"].get<bool>();
        // One step more than expected, so a decoder that misses the end token yields a list that
        // is too long and fails the comparison.
        const size_t steps = ends ? route["greedy_tokens"].size() + 1 : 40;
        // The end token is neither collected nor fed back to the decoder, so it takes up no cache
        // position.
        while (token != eos && got.size() < steps) {
            got.push_back(token);
            token = pipeline.decode({token}).at(0);
        }
        if (ends) {
            EXPECT_EQ(got, route["greedy_tokens"].get<std::vector<int>>());
            EXPECT_EQ(token, eos);
        } else {
            EXPECT_EQ(got, std::vector<int>(steps, route["loop_token"].get<int>()));
        }
        // One cache position per decoded token, each slot holding its token's id.
        EXPECT_EQ(pipeline.kSelf().shape.at(3), static_cast<int64_t>(got.size() + 1));
        // The last value in the flat cache belongs to the newest position. If the end token came
        // at once, the start token is the only one decoded.
        EXPECT_EQ(pipeline.kSelf().floats.back(), static_cast<float>(got.empty() ? bos : got.back()));
    }
}

TEST(LumoModels, OneRunOverCandidatesGivesOnePredictionPerToken)
{
    const json facts = expected();
    const int bos = facts["tokens"]["bos"], eos = facts["tokens"]["eos"];
    const int hello = facts["tokens"]["words"]["hello"], world = facts["tokens"]["words"]["world"];
    const int there = facts["tokens"]["words"]["there"];
    Pipeline pipeline(kModels / "valid");
    ASSERT_TRUE(pipeline.ready());
    pipeline.segment(alternatingAudio(1280, 0.1f));
    std::map<std::string, Tensor> outputs;
    // One run checks several guesses: each row predicts the token after its own input, so bos
    // gives hello, hello gives world and world gives the end token.
    EXPECT_EQ(pipeline.decode({bos, hello, world}, &outputs), (std::vector<int>{hello, world, eos}));
    EXPECT_EQ(outputs["logits"].shape, (std::vector<int64_t>{1, 3, facts["config"]["vocab_size"].get<int64_t>()}));
    EXPECT_EQ(outputs["out_k_self"].shape, (std::vector<int64_t>{2, 1, 2, 3, 4}));
    // After bos: the next token at 3.0, the alternative (yellow) at 1.5, the rest 0.
    const int yellow = facts["tokens"]["words"]["yellow"];
    const std::vector<float> &row = outputs["logits"].floats;
    // Row 0 starts at offset 0 of the flat logits, so a token id can index it directly.
    EXPECT_EQ(row[hello], facts["next_logit"].get<float>());
    EXPECT_EQ(row[yellow], facts["alternative_logit"].get<float>());
    EXPECT_EQ(std::count(row.begin(), row.begin() + facts["config"]["vocab_size"].get<int>(), 0.0f),
              facts["config"]["vocab_size"].get<int>() - 2);
    // The same candidates on louder audio: the first is accepted, the second is not.
    pipeline.segment(alternatingAudio(1280, 0.45f));
    // After hello the model now wants there, so world is the wrong guess. Its own row still gives
    // the end token, because a prediction depends on the token fed in and not on whether it was
    // accepted.
    EXPECT_EQ(pipeline.decode({bos, hello, world}), (std::vector<int>{hello, there, eos}));
    pipeline.segment(alternatingAudio(1280, 0.8f));
    const int la = facts["tokens"]["words"]["la"];
    EXPECT_EQ(pipeline.decode({bos, hello, world}), (std::vector<int>{la, la, la}));
}

TEST(LumoModels, MalformedVariantsAreMalformedTheWayTheirNamesSay)
{
    // Three frames of four channels, enough to tell a missing frame from a missing channel in the
    // shapes below.
    const std::vector<float> features(3 * 4, 0.5f);
    {
        // This model loads and runs without error; just its output is 3 channels wide where the
        // valid encoder gives 4.
        Session narrow(kModels / "mismatched-sizes/encoder.ort");
        ASSERT_EQ(narrow.error(), "");
        EXPECT_EQ(narrow.run({{"features", Tensor::f({1, 3, 4}, features)}})["encoded"].shape,
                  (std::vector<int64_t>{1, 3, 3}));
    }
    {
        // Also loads and runs, but returns 2 frames for the 3 it was given.
        Session short_(kModels / "encoder-drops-frame/encoder.ort");
        ASSERT_EQ(short_.error(), "");
        EXPECT_EQ(short_.run({{"features", Tensor::f({1, 3, 4}, features)}})["encoded"].shape,
                  (std::vector<int64_t>{1, 2, 4}));
    }
    {
        // A file cut to half its length, rounded down, must already fail while the session is
        // being created.
        Session truncated(kModels / "truncated/decoder_kv.ort");
        EXPECT_NE(truncated.error(), "");
        EXPECT_EQ(fs::file_size(kModels / "truncated/decoder_kv.ort"),
                  fs::file_size(kModels / "valid/decoder_kv.ort") / 2);
    }
    EXPECT_FALSE(fs::exists(kModels / "missing-cross-kv/cross_kv.ort"));
    // Returns the raw text and does not parse it, so the searches below depend on the exact
    // spacing in the generated files, such as the space before the colon after "depth".
    auto config = [](const char *variant) {
        std::ifstream in(kModels / variant / "streaming_config.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_NE(config("bad-config").find("\"depth\" :"), std::string::npos);
    EXPECT_NE(config("mismatched-vocab").find("\"vocab_size\": 300"), std::string::npos);
    EXPECT_NE(config("mismatched-memory").find("\"decoder_dim\": 8"), std::string::npos);
}

} // namespace
