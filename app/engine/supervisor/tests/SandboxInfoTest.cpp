#include "engine/supervisor/SandboxInfo.h"

#include <gtest/gtest.h>

#include <optional>

namespace ravlo {
namespace {

struct InfoCase {
    const char *report;
    std::optional<pid_t> pid;
};

// bubblewrap writes {"child-pid": N} followed by other members; the reader polls the pipe and
// asks after every read, so incomplete and hostile reports must give nothing.
TEST(SandboxInfoTest, ReadsTheChildPidOfAWholeReportAndNothingElse)
{
    const InfoCase cases[] = {
        {R"({"child-pid": 4711})", 4711},
        {"{\n    \"child-pid\": 12,\n    \"cgroup-namespace\": 4026531835,\n    \"net-namespace\": 4026532008\n}\n",
         12},
        {R"({"child-pid": 2147483647})", 2147483647},
        {R"({"child-pid": 1.0})", 1},
        {R"({"child-pid": 4711)", std::nullopt}, // not complete yet
        {"", std::nullopt},
        {R"({"child-pid": 0})", std::nullopt},
        {R"({"child-pid": -5})", std::nullopt},
        {R"({"child-pid": 2147483648})", std::nullopt},
        {R"({"child-pid": 1e300})", std::nullopt},
        {R"({"child-pid": 12.5})", std::nullopt},
        {R"({"child-pid": "12"})", std::nullopt},
        {R"({"child-pid": true})", std::nullopt},
        {R"({"child-pid": null})", std::nullopt},
        {R"({"cgroup-namespace": 12})", std::nullopt},
        {R"([{"child-pid": 12}])", std::nullopt},
        {"12", std::nullopt},
    };
    for (const InfoCase &c : cases)
        EXPECT_EQ(childPidFromInfo(QByteArray(c.report)), c.pid) << c.report;
}

} // namespace
} // namespace ravlo
