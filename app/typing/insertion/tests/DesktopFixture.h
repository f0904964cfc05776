#pragma once

// The fixture of the insertion tests on the X display: one desktop for a whole test suite (the
// text target on the accessibility bus and the layers around it, made once, since the target
// takes a while to come up), in an application on the X display (the clipboard needs it,
// whatever the test runner set).

#include "testing/RequireService.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::testing {

inline void ensureXApplication()
{
    static int argc = 1;
    static char name[] = "typing_x11_tests";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    new QGuiApplication(argc, argv);
}

// `Desktop` is made at the suite's first test and kept until its end; its `started` says the
// target came up.
template <typename Desktop, typename Base = ::testing::Test> class DesktopTest : public Base {
protected:
    static void TearDownTestSuite() { desktop_.reset(); }

    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        ensureXApplication();
        if (!desktop_)
            desktop_ = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop_->started) << "the text target did not come up on the accessibility bus";
    }

    Desktop &d() { return *desktop_; }

    static inline std::unique_ptr<Desktop> desktop_;
};

} // namespace ravlo::testing
