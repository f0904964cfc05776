// The library log line: its four fields, the file name without directories, and the empty
// line after a message that ends in a newline of its own.

#include "debug-utils.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string this_thread_text()
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::this_thread::get_id();
    return out.str();
}

TEST(LumoLogTest, FileNameWithoutPath)
{
    struct Case {
        const char *path;
        const char *name;
    };
    const Case cases[] = {
        {"/src/core/lumo-utils/debug-utils.cpp", "debug-utils.cpp"},
        {"C:\\src\\file.cpp", "file.cpp"},
        {"mixed\\dir/file.cpp", "file.cpp"},
        {"dir/sub\\file.cpp", "sub\\file.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(_lumo_filename_without_path(c.path), c.name) << c.path;
}

TEST(LumoLogTest, WritesOneLineWithThreadFileLineAndFunction)
{
    testing::internal::CaptureStderr();
    lumo_log("/a/b/model.cpp", 42, "load", "Loaded %d of %s", 3, "tokens");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Thread " + this_thread_text() + ":model.cpp:42:load(): Loaded 3 of tokens\n");
}

TEST(LumoLogTest, MacroNamesTheCallingFunctionAndAMessageNewlineLeavesAnEmptyLine)
{
    testing::internal::CaptureStderr();
    const int line = __LINE__ + 1;
    LUMO_LOG("ends in a newline\n");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Thread " + this_thread_text() + ":DebugUtilsTest.cpp:" + std::to_string(line) + ":" + __func__ +
                           "(): ends in a newline\n\n");
}

TEST(LumoLogTest, BacktraceCountsItsFramesAndNumbersThemFromZero)
{
    testing::internal::CaptureStderr();
    log_backtrace();
    const std::string written = testing::internal::GetCapturedStderr();
    std::istringstream lines(written);
    std::string first;
    std::getline(lines, first);
    const std::string marker = "log_backtrace(): Backtrace (";
    const auto at = first.find(marker);
    ASSERT_NE(at, std::string::npos) << first;
    const int frames = std::stoi(first.substr(at + marker.size()));
    ASSERT_GT(frames, 0);
    EXPECT_LE(frames, 100);
    int numbered = 0;
    for (std::string line; std::getline(lines, line); ++numbered)
        EXPECT_NE(line.find("(): " + std::to_string(numbered) + ": "), std::string::npos) << line;
    EXPECT_EQ(numbered, frames);
    // The logger itself (the innermost frame but for a sanitizer's) is an exported C++ function:
    // demangled, with its address. main is a C name that does not demangle: its line is the
    // whole symbol text.
    EXPECT_NE(written.find(": log_backtrace() [0x"), std::string::npos) << written;
    EXPECT_NE(written.find("(main+0x"), std::string::npos) << written;
}

TEST(FloatVectorStatsTest, Summary)
{
    struct Case {
        std::vector<float> values;
        const char *text;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f, 4.0f},
         "float_vector_stats(size=4, min=1.000000, max=4.000000, mean=2.500000, std=1.118034)"},
        {{-0.5f}, "float_vector_stats(size=1, min=-0.500000, max=-0.500000, mean=-0.500000, std=0.000000)"},
        {{}, "float_vector_stats(size=0)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(float_vector_stats_to_string(c.values), c.text);
}

} // namespace
