#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// For tests that need what scripts/test provides: the services it starts (an X display, the
// session bus, the sound server...) and the packages scripts/setup installs (the spelling
// dictionary...). When it is missing, the test is skipped in a developer's plain ctest run,
// but fails under scripts/test (which sets RAVLO_TEST_HARNESS), where a missing service or
// package is a fault of the harness.
//
//     RAVLO_REQUIRE_SERVICE("DISPLAY");
//
//     if (const auto problem = createSpelling()->loadProblem())
//         RAVLO_HARNESS_MISSING(problem->toStdString());

// Ends the test for want of `what` (a readable text: what is missing).
#define RAVLO_HARNESS_MISSING(what)                                                                                    \
    do {                                                                                                               \
        const std::string ravloMissing = (what);                                                                       \
        if (std::getenv("RAVLO_TEST_HARNESS"))                                                                         \
            FAIL() << ravloMissing << ", although scripts/test should have provided it";                               \
        GTEST_SKIP() << ravloMissing << ": run this test through scripts/test";                                        \
    } while (false)

// Ends the test unless the environment variable that names the service is set.
#define RAVLO_REQUIRE_SERVICE(variable)                                                                                \
    do {                                                                                                               \
        const char *ravloValue = std::getenv(variable);                                                                \
        if (!ravloValue || !*ravloValue)                                                                               \
            RAVLO_HARNESS_MISSING(std::string(variable) + " is not set");                                              \
    } while (false)
