#pragma once

// The fixture of the tests of whole dictations: a DictationHarness on the built bundle, the
// text target and the speech tools, once the services of scripts/test are there.

#include "DictationHarness.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::testing {

class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
        testApplication();
        harness_ = std::make_unique<DictationHarness>(
            DictationTools{QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                           QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)});
    }

    DictationHarness &h() { return *harness_; }

    std::unique_ptr<DictationHarness> harness_;
};

} // namespace ravlo::testing
