#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// For tests that need a service scripts/test starts (an X display, the session bus, the sound
// server...): when the environment variable that names the service is unset, the test is
// skipped in a developer's plain ctest run, but fails under scripts/test (which sets
// RAVLO_TEST_HARNESS), where a missing service is a fault of the harness.
//
//     RAVLO_REQUIRE_SERVICE("DISPLAY");
#define RAVLO_REQUIRE_SERVICE(variable)                                                                                \
    do {                                                                                                               \
        const char *ravloValue = std::getenv(variable);                                                                \
        if (!ravloValue || !*ravloValue) {                                                                             \
            if (std::getenv("RAVLO_TEST_HARNESS"))                                                                     \
                FAIL() << variable << " is not set although scripts/test should have started its service";             \
            GTEST_SKIP() << variable << " is not set: run this test through scripts/test";                             \
        }                                                                                                              \
    } while (false)
