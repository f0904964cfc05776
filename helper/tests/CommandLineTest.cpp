// The engine's command line: the socket path and the handover descriptor, and what is refused.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ravlo::helper {
namespace {

// Each row goes through the same parse call that main() makes with its arguments after the program
// name, so no process or socket is needed.
TEST(CommandLineTest, TakesTheSocketAndTheHandoverAndRefusesTheRest)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string socketPath; // empty: refused with `error`
        // Compared for accepted rows only; there nullopt means the option was not given, which
        // differs from descriptor 0.
        std::optional<int> handoverFd;
        std::string error;
    };
    // Both "--name value" and "--name=value" are covered, in either order, with and without "-m
    // rv". 99999999999 is above 2147483647, the largest 32-bit int, so it must be refused rather
    // than wrapped into some other descriptor.
    const std::vector<Case> cases = {
        {{"-m", "rv", "daemon", "--socket", "/d/s.sock"}, "/d/s.sock", std::nullopt, ""},
        {{"daemon", "--socket=/d/s.sock"}, "/d/s.sock", std::nullopt, ""},
        {{"-m", "rv", "daemon", "--socket", "/d/s.sock", "--handover-fd", "7"}, "/d/s.sock", 7, ""},
        {{"daemon", "--handover-fd=12", "--socket", "/d/s.sock"}, "/d/s.sock", 12, ""},
        {{"daemon", "--socket", "/d/s.sock", "--handover-fd"}, "", std::nullopt, "the handover descriptor is missing"},
        {{"daemon", "--socket", "/d/s.sock", "--handover-fd", "-1"},
         "",
         std::nullopt,
         "the handover descriptor \"-1\" is not a descriptor number"},
        {{"daemon", "--socket", "/d/s.sock", "--handover-fd=7x"},
         "",
         std::nullopt,
         "the handover descriptor \"7x\" is not a descriptor number"},
        {{"daemon", "--socket", "/d/s.sock", "--handover-fd", "99999999999"},
         "",
         std::nullopt,
         "the handover descriptor \"99999999999\" is not a descriptor number"},
        {{"daemon", "--socket", "/d/s.sock", "--handover-fd="},
         "",
         std::nullopt,
         "the handover descriptor \"\" is not a descriptor number"},
        {{"-m", "rv", "serve"}, "", std::nullopt, "the command \"daemon\" is missing"},
        {{"-m", "other", "daemon"}, "", std::nullopt, "unknown module \"other\""},
        {{"daemon", "--handover-fd", "7"}, "", std::nullopt, "the socket path is missing"},
        {{"daemon", "--socket", "/d/s.sock", "--verbose"}, "", std::nullopt, "unknown argument \"--verbose\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // Fresh for each row, so a message left by an earlier refusal cannot satisfy a later one.
        std::string error;
        const std::optional<CommandLine> line = CommandLine::parse(c.arguments, error);
        if (c.socketPath.empty()) {
            EXPECT_FALSE(line.has_value());
            // The whole text is compared, so rewording a message in the parser means changing its
            // row here.
            EXPECT_EQ(error, c.error);
            // A refused row has no value to dereference below.
            continue;
        }
        // ASSERT rather than EXPECT: it leaves the test here, before an empty optional is
        // dereferenced.
        ASSERT_TRUE(line.has_value()) << error;
        EXPECT_EQ(line->socketPath, c.socketPath);
        EXPECT_EQ(line->handoverFd, c.handoverFd);
    }
}

} // namespace
} // namespace ravlo::helper
