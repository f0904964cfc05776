// Tests that need what the harness provides, run by HarnessMissingTest.cpp in a process of
// their own with the environment it chooses. Built with the tests, never run by ctest itself.

#include "testing/RequireService.h"

#include <optional>

TEST(Probe, NeedsAService)
{
    RAVLO_REQUIRE_SERVICE("RAVLO_PROBE_SERVICE");
    SUCCEED();
}

TEST(Probe, NeedsAPackage)
{
    if (const char *problem = std::getenv("RAVLO_PROBE_PROBLEM"))
        RAVLO_HARNESS_MISSING(std::string(problem));
    SUCCEED();
}
