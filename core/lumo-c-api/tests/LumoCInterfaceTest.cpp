// The C interface against the generated test models: handles, result texts, the library's log
// lines on standard error, and the load's failures in their order with their texts.

#include "lumo.h"

#include "LumoTestLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both strings are initialised in the order written, so the second can build on the first. They
// last for the whole run, which lets the tests keep pointers from c_str().
const std::string kModels = LUMO_TEST_MODELS_DIR;
const std::string kValid = kModels + "/valid";

// Returns the load's raw result, negative on failure, and the caller must free a valid handle. The
// vector is passed on by reference, so the library receives the address of the caller's own array;
// the logging test relies on this.
int32_t loadValid(const std::vector<lumo_option_t> &options = {})
{
    return lumo_load_transcriber_from_files(kValid.c_str(), LUMO_MODEL_ARCH_MEDIUM_STREAMING,
                                            options.empty() ? nullptr : options.data(), options.size(), 30000);
}

TEST(LumoCInterfaceTest, HandlesCountUpAndAreNeverReused)
{
    StderrCapture log;
    const int32_t first = loadValid();
    ASSERT_GE(first, 0) << log.text();
    const int32_t second = loadValid();
    EXPECT_EQ(second, first + 1);
    const lumo_option_t unknown[] = {{"no_such_option", "1"}};
    // This load fails between two good ones: with first = 0 and second = 1, the next good load
    // must give 2, so neither the failure nor the free may shift the count.
    EXPECT_EQ(lumo_load_transcriber_from_files(kValid.c_str(), 5, unknown, 1, 30000), -1);
    lumo_free_transcriber(first);
    const int32_t third = loadValid();
    EXPECT_EQ(third, first + 2) << "a failed load takes no handle, a freed one is not given again";
    lumo_free_transcriber(second);
    lumo_free_transcriber(third);
    lumo_free_transcriber(third); // unknown now: nothing happens
    lumo_free_transcriber(-1);
}

TEST(LumoCInterfaceTest, EveryCodeHasItsText)
{
    // 4 and -5 lie just past either end of the known codes, and INT32_MIN is the extreme, so the
    // fallback text is checked on both sides.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "Success"},
        {-1, "Unknown error"},
        {-2, "Invalid handle"},
        {-3, "Invalid argument"},
        {-4, "A streaming generation is in progress"},
        {1, "No complete sentence is buffered yet"},
        {2, "End of stream"},
        {3, "Streaming generation was cancelled"},
        {4, "Unknown error"},
        {-5, "Unknown error"},
        {INT32_MIN, "Unknown error"},
    };
    // The expected text is a std::string, so the comparison is by characters and not by address.
    for (const auto &[code, text] : cases)
        EXPECT_EQ(lumo_error_to_string(code), text) << code;
}

// Each failed load says why on standard error, in the order the load checks.
TEST(LumoCInterfaceTest, AFailedLoadSaysWhy)
{
    // A null path has two meanings: when the failure ends in "..." the folder comes from the
    // variants list below, otherwise null itself is passed to the load.
    struct Case {
        const char *name;
        const char *path; // null stays null
        uint32_t arch;
        std::vector<lumo_option_t> options;
        std::string failure; // after "Failed to load transcriber: ", or its start when it ends in "..."
    };
    // The case table stores only this string's pointer, so it must outlive the table.
    const std::string missing = kModels + "/no-such-folder";
    // The third row has both a null path and an unknown option and expects the option's message,
    // which pins the option check ahead of the path check.
    const std::vector<Case> cases = {
        {"a null path", nullptr, 5, {}, "Model path is null"},
        {"an architecture above 5", kValid.c_str(), 6, {}, "Invalid model architecture: 6"},
        {"options come before the models",
         nullptr,
         5,
         {{"no_such", "x"}},
         "Unknown transcriber option: 'no_such', value=x"},
        {"a missing folder", missing.c_str(), 5, {}, "Model directory does not exist at path '" + missing + "'"},
        {"a value out of range",
         kValid.c_str(),
         5,
         {{"vad_hop_size", "0"}},
         "Invalid value for transcriber option 'vad_hop_size': 0 (must be greater than 0)"},
        {"a bad log_api_calls value",
         kValid.c_str(),
         5,
         {{"log_api_calls", "maybe"}},
         "Invalid boolean string: 'maybe'"},
        {"a truncated model file", nullptr, 5, {}, "Failed to load Lumo streaming models from ..."},
        {"a missing model file", nullptr, 5, {}, "Failed to load Lumo streaming models from ..."},
        {"a malformed configuration", nullptr, 5, {}, "Failed to load Lumo streaming models from ..."},
    };
    // Rows ending in "..." take these in turn, so both lists must keep the same order and count;
    // one row more would read past the end.
    const std::vector<std::string> variants = {"truncated", "missing-cross-kv", "bad-config"};
    size_t variant = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path ? c.path : "";
        // The size test comes first because the subtraction would wrap on a text shorter than
        // three characters.
        const bool fromVariant = c.failure.size() > 3 && c.failure.compare(c.failure.size() - 3, 3, "...") == 0;
        if (fromVariant)
            path = kModels + "/" + variants[variant++];
        const char *given = c.path || fromVariant ? path.c_str() : nullptr;

        StderrCapture log;
        const int32_t handle = lumo_load_transcriber_from_files(
            given, c.arch, c.options.empty() ? nullptr : c.options.data(), c.options.size(), 30000);
        const std::string written = log.text();
        EXPECT_EQ(handle, -1);
        const std::string prefix = "Failed to load transcriber: ";
        const std::vector<std::string> lines = messages(written);
        bool found = false;
        // Other lines may be logged too, so those without the prefix are skipped; if several carry
        // it, the last decides.
        for (const std::string &line : lines) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            const std::string why = line.substr(prefix.size());
            // For a variant the three dots are cut off and the rest need only begin the reason, as
            // the text after it varies; other rows must match exactly.
            found = fromVariant ? why.rfind(c.failure.substr(0, c.failure.size() - 3), 0) == 0 : why == c.failure;
        }
        EXPECT_TRUE(found) << written;
        EXPECT_NE(written.find("\n\n"), std::string::npos) << "the failure line ends in an empty line";
    }
}

TEST(LumoCInterfaceTest, CallLoggingFollowsTheLastLoadThatSetIt)
{
    StderrCapture log;
    // The mixed case checks that names and boolean values ignore case, while the log must show
    // them as given. The vector must stay unchanged until its address is printed into the expected
    // line.
    const std::vector<lumo_option_t> on = {{"LOG_API_CALLS", "True"}, {"vad_threshold", "0.4"}};
    const int32_t handle = loadValid(on);
    ASSERT_GE(handle, 0) << log.text();
    lumo_free_transcriber(handle);
    // This load also leaves call logging off for tests that run later in the same process.
    const std::vector<lumo_option_t> off = {{"log_api_calls", "false"}};
    const int32_t quiet = loadValid(off);
    lumo_free_transcriber(quiet);
    const std::vector<std::string> lines = messages(log.text());

    // A path too long for this buffer would be cut short and the comparison would fail.
    char call[512];
    std::snprintf(call, sizeof call,
                  "lumo_load_transcriber_from_files(path=%s, model_arch=5, options=%p, options_count=2, "
                  "lumo_version=30000)",
                  kValid.c_str(), static_cast<const void *>(on.data()));
    EXPECT_TRUE(contains(lines, call));
    EXPECT_TRUE(contains(lines, "  option[0] = LOG_API_CALLS=True"));
    EXPECT_TRUE(contains(lines, "  option[1] = vad_threshold=0.4"));
    EXPECT_TRUE(contains(lines, "lumo_free_transcriber(transcriber_handle=" + std::to_string(handle) + ")"));
    EXPECT_FALSE(contains(lines, "lumo_free_transcriber(transcriber_handle=" + std::to_string(quiet) + ")"))
        << "a load that turns the logging off is itself not logged, nor what follows";
}

} // namespace
