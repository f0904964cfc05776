// The ONNX Runtime helpers over the real Silero model: sessions from mapped ".ort" files and from
// ONNX files, refusal of missing, empty and truncated model files without a crash, provider
// names and providers (CoreML and NNAPI refused on Linux), timed runs and shape queries.

#include "OrtTestSession.h"

#include "ort-utils.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the raw bytes, whitespace included. A file that cannot be opened gives an empty vector,
// not an error.
std::vector<char> fileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for the files a test writes, removed with the test.
class ScratchFolder {
public:
    // The process id and test name keep tests that run side by side apart. It can only be built
    // inside a running test, because it asks for the current test's name.
    ScratchFolder()
        : path_(fs::temp_directory_path() / ("lumo-ort-utils-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // Clears what an earlier process with the same id may have left, so the test starts with
        // an empty folder.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }

    // Writes the bytes under `name`, replacing an existing file. The stream is a temporary that
    // closes at the end of its statement, so the content is flushed before the path is returned
    // and opened.
    fs::path write(const std::string &name, const std::vector<char> &bytes) const
    {
        const fs::path file = path_ / name;
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    fs::path path_;
};

// Holds at most one session and its mapping: open() drops the previous pair before making the
// next, and TearDown drops the last. Tests can therefore call open() in a loop without cleaning
// up, but must not keep `session` or `data` across calls.
class OrtSessionFromPathTest : public OrtTestSession {
protected:
    // The session has to go before the base class releases the environment it was created in.
    void TearDown() override
    {
        release();
        OrtTestSession::TearDown();
    }

    // ort_session_from_path with the test's outputs; what it wrote to standard error is `log`.
    int open(const std::string &path)
    {
        // Also resets the outputs to null and 0, so a value left by the previous call cannot be
        // mistaken for a result of this one.
        release();
        // Only the call itself is captured, so `log` holds its text and nothing from the release
        // above.
        testing::internal::CaptureStderr();
        const int result = ort_session_from_path(api, env, options, path.c_str(), &session, &data, &size);
        log = testing::internal::GetCapturedStderr();
        return result;
    }

    // The session goes first because one made from a ".ort" file may still read the mapping. The
    // two are tested separately: a refused ".ort" file can leave a mapping without a session, and
    // an ONNX file gives a session without a mapping. Nulling the fields makes a second call
    // harmless.
    void release()
    {
        if (session)
            api->ReleaseSession(session);
        if (data)
            ::munmap(const_cast<char *>(data), size);
        session = nullptr;
        data = nullptr;
        size = 0;
    }

    OrtSession *session = nullptr;
    const char *data = nullptr;
    size_t size = 0;
    std::string log;
};

TEST_F(OrtSessionFromPathTest, MapsOrtFilesAndLetsTheRuntimeReadOthers)
{
    // Has to come before open(), since a session takes its options at creation.
    ort_configure_ort_file_session(api, options);
    ASSERT_EQ(open(RAVLO_SILERO_ORT), 0) << log;
    EXPECT_NE(session, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, fs::file_size(RAVLO_SILERO_ORT));
    const std::vector<char> bytes = fileBytes(RAVLO_SILERO_ORT);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data)) << "the mapping holds the file's bytes";
    EXPECT_EQ(log, "");

    // Fresh options are needed because the old ones fix the model format to ORT, which does not
    // fit the ONNX file opened next. The base class's TearDown releases the new ones.
    api->ReleaseSessionOptions(options);
    ASSERT_TRUE(ok(api->CreateSessionOptions(&options)));
    ASSERT_EQ(open(RAVLO_SILERO_ONNX), 0) << log;
    EXPECT_NE(session, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(OrtSessionFromPathTest, MissingFilesAreRefusedWithTheirPlainLine)
{
    struct Case {
        const char *path;
        const char *line;
    };
    // The ".ort" search is case-sensitive and matches anywhere: "a.ortx" takes the mapping route
    // and fails on opening the file, while "x.ORT" is treated as an ordinary path and fails the
    // existence check.
    const Case cases[] = {
        {"/nonexistent-lumo/x.onnx", "Model directory '/nonexistent-lumo/x.onnx' does not exist at "},
        {"/nonexistent-lumo/x.ort", "Failed to open memory map file /nonexistent-lumo/x.ort at "},
        {"/nonexistent-lumo/x.ORT", "Model directory '/nonexistent-lumo/x.ORT' does not exist at "},
        {"/nonexistent-lumo/a.ortx", "Failed to open memory map file /nonexistent-lumo/a.ortx at "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(open(c.path), -1) << c.path;
        // rfind with position 0 can only match at the start, so this asks whether the log begins
        // with the line. The text stops at "at " because a source position follows, checked
        // separately below.
        EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
        EXPECT_NE(log.find("ort-utils.cpp:"), std::string::npos) << log;
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(data, nullptr);
    }
}

// An empty or cut-short ".ort" file (an interrupted copy, a full disk) fails with -1 and a log
// line; it must never take the process down.
TEST_F(OrtSessionFromPathTest, EmptyAndTruncatedOrtFilesFailWithALogLine)
{
    ort_configure_ort_file_session(api, options);
    const std::vector<char> model = fileBytes(RAVLO_SILERO_ORT);
    // Keeps the lengths below meaningful: half the model is then above 100 bytes, and size() - 64
    // cannot wrap around.
    ASSERT_GT(model.size(), 1000u);
    const ScratchFolder folder;
    struct Case {
        size_t length;
        bool mapped; // whether the file is long enough to reach ONNX Runtime
    };
    // 7 and 8 are the border: 7 bytes are refused before mapping, and 8 is the shortest length
    // that gets mapped and reaches the runtime, which then rejects it.
    const Case cases[] = {
        {0, false}, {4, false}, {7, false}, {8, true}, {100, true}, {model.size() / 2, true}, {model.size() - 64, true},
    };
    for (const Case &c : cases) {
        const fs::path file =
            folder.write("cut-" + std::to_string(c.length) + ".ort",
                         std::vector<char>(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(c.length)));
        EXPECT_EQ(open(file.string()), -1) << c.length << " bytes";
        EXPECT_EQ(session, nullptr) << c.length << " bytes";
        // When the runtime rejects the bytes, the mapping has already passed to the caller, and
        // the next open() or TearDown unmaps it using `size`. A file refused for its length leaves
        // nothing to unmap.
        if (c.mapped) {
            EXPECT_NE(log.find("ORT Error: "), std::string::npos) << log;
            EXPECT_NE(data, nullptr) << "the mapping stays with the caller";
            EXPECT_EQ(size, c.length);
        } else {
            EXPECT_NE(log.find("not an ORT-format model: " + std::to_string(c.length) + " bytes, too short"),
                      std::string::npos)
                << log;
            EXPECT_EQ(data, nullptr);
        }
    }
}

TEST_F(OrtSessionFromPathTest, AFolderNamedLikeAnOrtFileIsRefused)
{
    const ScratchFolder folder;
    // The empty placeholder file serves only to learn the scratch folder's path through
    // parent_path(). The ".ort" in the new folder's name sends it down the mapping route, where
    // the check for a regular file stops it.
    const fs::path dir = folder.write("placeholder", {}).parent_path() / "models.ort";
    fs::create_directories(dir);
    EXPECT_EQ(open(dir.string()), -1);
    EXPECT_NE(log.find("not an ORT-format model"), std::string::npos) << log;
    EXPECT_NE(log.find("not a regular file"), std::string::npos) << log;
    EXPECT_EQ(data, nullptr);
}

TEST_F(OrtTestSession, SessionFromMemoryChecksItsArguments)
{
    const std::vector<char> model = fileBytes(RAVLO_SILERO_ORT);
    OrtSession *session = nullptr;
    struct Case {
        const OrtApi *api;
        const uint8_t *data;
        int result;
        const char *message;
    };
    const auto *bytes = reinterpret_cast<const uint8_t *>(model.data());
    // The refused calls come first and the successful one last, so only one session is created and
    // the single release at the end is enough. `model` outlives that session.
    const Case cases[] = {
        {nullptr, bytes, -1, "Error: ort_api is nullptr\n"},
        {api, nullptr, -1, "Error: data is nullptr\n"},
        {api, bytes, 0, ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ort_session_from_memory(c.api, env, options, c.data, model.size(), &session), c.result);
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.message) {
            EXPECT_NE(log.find("ort_session_from_memory(): "), std::string::npos) << log;
            // Compares only the tail of the log, since what stands before the message includes a
            // source position.
            EXPECT_EQ(log.substr(log.size() - std::string(c.message).size()), c.message) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
    ASSERT_NE(session, nullptr);
    api->ReleaseSession(session);
}

TEST(OrtProviderNamesTest, Normalised)
{
    struct Case {
        const char *text;
        std::vector<std::string> names;
    };
    // Blanks around a name are trimmed, letters lowered and a "Provider" or "ExecutionProvider"
    // ending dropped for the known names. "cuda" passes here because unknown names are refused
    // only when the providers are appended.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"cpu", {"cpu"}},
        {"CPU , CoreMLExecutionProvider", {"cpu", "coreml"}},
        {"CPUExecutionProvider", {"cpu"}},
        {"coreml", {"coreml"}},
        {"NNAPIProvider", {"nnapi"}},
        {"nnapiexecutionprovider,NNAPI", {"nnapi", "nnapi"}},
        {"CUDA", {"cuda"}},
        {"cpu,cpu", {"cpu", "cpu"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ort_parse_provider_names(c.text), c.names) << '"' << c.text << '"';
}

TEST(OrtProviderNamesTest, EmptyNamesAreRefused)
{
    // A comma always separates two names, so "," alone means two empty ones and is refused,
    // whereas wholly blank text in the test above is a valid empty list. Blanks between commas
    // count as empty too.
    for (const char *text : {"cpu,", ",cpu", "cpu,,coreml", "cpu, \t,coreml", ","}) {
        try {
            ort_parse_provider_names(text);
            // Reached only when the call above did not throw.
            ADD_FAILURE() << '"' << text << "\" was accepted";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "ort_providers contains an empty provider name") << text;
        }
    }
}

TEST_F(OrtTestSession, AppendsTheCpuProviderAndRefusesTheOthers)
{
    const OrtExecutionProviderOptions cache{"/tmp/lumo-coreml-cache"};
    struct Case {
        std::vector<std::string> providers;
        const OrtExecutionProviderOptions *providerOptions;
        const char *message; // null: success
    };
    // {"cpu", "coreml"} shows that a good first name does not hide a later failure, and {"nnapi",
    // "cpu"} that the first failure decides the message. "CPU" is unknown here because names are
    // matched exactly; lower-casing is the job of ort_parse_provider_names.
    const Case cases[] = {
        {{}, nullptr, nullptr},
        {{"cpu"}, nullptr, nullptr},
        {{"cpu", "cpu"}, nullptr, nullptr},
        {{"coreml"}, nullptr, "CoreML execution provider is not available on Linux"},
        {{"coreml"}, &cache, "CoreML execution provider is not available on Linux"},
        {{"cpu", "coreml"}, nullptr, "CoreML execution provider is not available on Linux"},
        {{"nnapi", "cpu"}, nullptr, "NNAPI execution provider is not available on this platform"},
        {{"cuda"}, nullptr, "Unknown ONNX Runtime execution provider: cuda"},
        {{"CPU"}, nullptr, "Unknown ONNX Runtime execution provider: CPU"},
    };
    for (const Case &c : cases) {
        // Appended providers stay in the options object, so each case gets its own and cannot be
        // affected by the one before.
        OrtSessionOptions *fresh = nullptr;
        ASSERT_TRUE(ok(api->CreateSessionOptions(&fresh)));
        OrtStatus *status = ort_append_execution_providers(api, fresh, c.providers, c.providerOptions);
        if (c.message) {
            ASSERT_NE(status, nullptr) << c.message;
            EXPECT_EQ(api->GetErrorCode(status), ORT_INVALID_ARGUMENT);
            // The text belongs to the status, so it is read before the release.
            EXPECT_STREQ(api->GetErrorMessage(status), c.message);
            api->ReleaseStatus(status);
        } else {
            EXPECT_TRUE(ok(status));
        }
        api->ReleaseSessionOptions(fresh);
    }
    // With a null function table or null options the result is null, which reads as success, even
    // for "coreml": the arguments are checked before any provider name.
    EXPECT_EQ(ort_append_execution_providers(nullptr, options, {"coreml"}, nullptr), nullptr);
    EXPECT_EQ(ort_append_execution_providers(api, nullptr, {"coreml"}, nullptr), nullptr);
}

TEST_F(OrtTestSession, ProviderNamesFromTheOptionTextReachTheProviders)
{
    // The text becomes {"cpu", "coreml"}: the first is appended and the second fails. Had "CPU"
    // kept its capitals, the message would be the one for an unknown provider.
    OrtStatus *status =
        ort_append_execution_providers(api, options, ort_parse_provider_names(" CPU, CoreML "), nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(api->GetErrorMessage(status), "CoreML execution provider is not available on Linux");
    api->ReleaseStatus(status);
}

TEST_F(OrtTestSession, SessionOptionHelpersLogNothingWhenTheRuntimeAccepts)
{
    // Only "" and "0" leave the normal threading; "1", "false", "00" and " 0" all switch to single
    // thread, as the value is not parsed. The loop works because the variable is read at every
    // call. What is checked is silence, not the thread counts.
    for (const char *value : {"", "0", "1", "false", "00", " 0"}) {
        ASSERT_EQ(::setenv("LUMO_ORT_SINGLE_THREAD", value, 1), 0);
        testing::internal::CaptureStderr();
        ort_maybe_force_single_thread(api, options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << value;
    }
    ::unsetenv("LUMO_ORT_SINGLE_THREAD");
    testing::internal::CaptureStderr();
    ort_configure_ort_file_session(api, options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const char *expected[][2] = {{"session.load_model_format", "ORT"},
                                 {"session.use_ort_model_bytes_directly", "1"},
                                 {"session.use_env_allocators", "1"},
                                 {"session.disable_prepacking", "1"}};
    for (const auto &[key, value] : expected) {
        char text[16] = {};
        // In: the buffer's size; out: the length of the value. It is set anew for each key because
        // the call overwrites it.
        size_t length = sizeof(text);
        ASSERT_TRUE(ok(api->GetSessionConfigEntry(options, key, text, &length))) << key;
        EXPECT_STREQ(text, value) << key;
    }
}

// Runs on the ONNX file, which the runtime reads itself, so `data` stays null and TearDown has a
// session to release but no mapping.
class OrtRunTest : public OrtTestSession {
protected:
    void SetUp() override
    {
        OrtTestSession::SetUp();
        ASSERT_EQ(ort_session_from_path(api, env, options, RAVLO_SILERO_ONNX, &session, &data, &size), 0);
        makeSileroInputs();
    }
    // Runs even if SetUp stopped early, hence the null check. The session goes before the base
    // class releases the inputs and the environment.
    void TearDown() override
    {
        if (session)
            api->ReleaseSession(session);
        OrtTestSession::TearDown();
    }

    OrtSession *session = nullptr;
    const char *data = nullptr;
    size_t size = 0;
};

TEST_F(OrtRunTest, TimedRunLogsItsLabelAndEveryInputShape)
{
    // Null entries ask the runtime to allocate the output tensors, which then belong to the test
    // and are released below.
    OrtValue *outputs[2] = {};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ok(ort_run(api, session, inputNames, inputs.data(), 3, outputNames, 2, outputs, "silero", true)));
    const std::string log = testing::internal::GetCapturedStderr();
    for (OrtValue *value : outputs) {
        ASSERT_NE(value, nullptr);
        api->ReleaseValue(value);
    }
    std::vector<std::string> messages;
    // Cuts the log into lines and keeps what follows the "(): " that ends each prefix, 4
    // characters long. Moving on past the newline relies on the last line ending in one.
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        messages.push_back(line.substr(line.find("(): ") + 4));
        EXPECT_NE(line.find(":ort-utils.cpp:"), std::string::npos) << line;
        at = end + 1;
    }
    // One heading plus one line for each of the three inputs.
    ASSERT_EQ(messages.size(), 4u) << log;
    EXPECT_EQ(messages[0].rfind("ORT Run silero took ", 0), 0u) << messages[0];
    // The time in between varies, so only the start and the last 15 characters, the length of " ms
    // for inputs:", are compared.
    EXPECT_EQ(messages[0].substr(messages[0].size() - 15), " ms for inputs:");
    EXPECT_EQ(messages[1], "input = [1, 576]");
    EXPECT_EQ(messages[2], "state = [2, 1, 128]");
    // The sample rate is a scalar, made with no dimensions, so its list is empty.
    EXPECT_EQ(messages[3], "sr = []");
}

TEST_F(OrtRunTest, RunStatusIsReturnedUnchanged)
{
    // The third name does not exist in the model, so Run itself fails and its status must come
    // through the same way with and without timing.
    const char *wrongNames[3] = {"input", "state", "no-such-input"};
    OrtValue *outputs[2] = {};
    for (const bool timing : {false, true}) {
        testing::internal::CaptureStderr();
        OrtStatus *status = ort_run(api, session, wrongNames, inputs.data(), 3, outputNames, 2, outputs, "x", timing);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(api->GetErrorCode(status), ORT_INVALID_ARGUMENT);
        api->ReleaseStatus(status);
        // The timing line depends on the flag alone and is written for a failed run as well.
        EXPECT_EQ(log.find("ORT Run x took ") != std::string::npos, timing) << log;
    }
    testing::internal::CaptureStderr();
    // With a count of 0 the null arrays are accepted, and the log is the heading alone, without
    // input lines.
    OrtStatus *status = ort_run(api, session, nullptr, nullptr, 0, outputNames, 2, outputs, "empty", true);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(status, nullptr) << "the model needs its inputs";
    api->ReleaseStatus(status);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("ORT Run empty took "), std::string::npos) << log;
}

TEST_F(OrtRunTest, ShapesAndTypes)
{
    // A session query gives the model's declared shape, here with a free middle dimension as -1;
    // the tensor the fixture passes for this input has 1 there.
    EXPECT_EQ(ort_get_input_shape(api, session, 1), (std::vector<int64_t>{2, -1, 128}));
    EXPECT_EQ(ort_get_input_type(api, session, 1), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    // An empty shape is the right answer for a scalar but also what a failed query returns; the
    // type tells them apart, INT64 here against UNDEFINED below.
    EXPECT_EQ(ort_get_input_shape(api, session, 2), std::vector<int64_t>{});
    EXPECT_EQ(ort_get_input_type(api, session, 2), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
    EXPECT_EQ(ort_get_output_type(api, session, 0), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    EXPECT_EQ(ort_get_value_shape(api, inputs[0]), (std::vector<int64_t>{1, 576}));
    EXPECT_EQ(ort_get_value_type(api, inputs[2]), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);

    // A query that fails is logged and answered with nothing.
    testing::internal::CaptureStderr();
    // The model has two outputs, so index 7 is out of range; each of the two queries logs one
    // line.
    EXPECT_EQ(ort_get_output_shape(api, session, 7), std::vector<int64_t>{});
    EXPECT_EQ(ort_get_output_type(api, session, 7), ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("(): ORT Error: "), std::string::npos) << log;
}

} // namespace
