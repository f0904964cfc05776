// The desktop portal's settings on a stand-in portal on the session bus (scripts/test starts
// one): the contract every appearance backend keeps, what is read at start from portals with
// and without ReadOne, and the paths where nothing can be read.

#include "AppearanceContract.h"
#include "PortalStandIn.h"
#include "WarningLines.h"

#include "appearance/linux/PortalAppearance.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ravlo {
namespace {

using testing::PortalStandIn;

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

const char *describe(PortalStandIn::Methods methods)
{
    return methods == PortalStandIn::Methods::ReadOnly ? "a portal with only Read" : "a portal with ReadOne";
}

// The backend has its answers to what it asked at start.
bool settled(PortalAppearance &appearance)
{
    // A call still unanswered is taken to have a watcher among the backend's children, so none
    // left means the answers were handled; a backend that made no call counts as settled at once.
    return waitUntil([&] { return appearance.findChildren<QDBusPendingCallWatcher *>().isEmpty(); });
}

class PortalAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    }

    // A portal with these settings on the session bus, or a failed test.
    static std::unique_ptr<PortalStandIn> startPortal(PortalStandIn::Methods methods, const QVariant &colorScheme,
                                                      const QVariant &animations)
    {
        auto portal = std::make_unique<PortalStandIn>(methods);
        // Both settings are in place before start() takes the portal's name, so the first read can
        // already find them.
        portal->set(kAppearance, kColorScheme, colorScheme);
        portal->set(kInterface, kAnimations, animations);
        if (const auto problem = portal->start()) {
            // ASSERT macros can't be used in a function that returns a value, so the failure is
            // recorded here and the null result lets the caller stop.
            ADD_FAILURE() << problem->toStdString();
            return nullptr;
        }
        return portal;
    }
};

TEST_F(PortalAppearanceTest, KeepsTheAppearanceContract)
{
    // The portal of one round gives up the bus name when it is destroyed at the end of the body,
    // which lets the next round's portal own it.
    for (const auto methods : {PortalStandIn::Methods::ReadOneAndRead, PortalStandIn::Methods::ReadOnly}) {
        SCOPED_TRACE(describe(methods));
        const auto portal = startPortal(methods, uint(0), true);
        ASSERT_TRUE(portal);
        PortalAppearance appearance(QDBusConnection::sessionBus(), nullptr);
        // Once the portal has answered, the backend's watch of its signal is in place.
        ASSERT_TRUE(settled(appearance));
        testing::checkAppearanceContract({
            appearance,
            [&](bool dark) { portal->change(kAppearance, kColorScheme, uint(dark ? 1 : 2)); },
            [&](bool reduce) { portal->change(kInterface, kAnimations, !reduce); },
            [&] {
                // Other settings of the portal: a different key in a watched namespace, or the key
                // color-scheme under a namespace where it doesn't count.
                portal->change(kAppearance, QStringLiteral("contrast"), uint(0));
                portal->change(QStringLiteral("org.kde.kdeglobals.General"), kColorScheme, uint(2));
                portal->change(kInterface, kColorScheme, uint(2));
                portal->change(kInterface, QStringLiteral("enable-hot-corners"), true);
                // The right settings with the wrong D-Bus types: a string and a signed int where
                // color-scheme is unsigned, and a number where enable-animations is a boolean.
                portal->change(kAppearance, kColorScheme, QStringLiteral("prefer-light"));
                portal->change(kAppearance, kColorScheme, int(2));
                portal->change(kInterface, kAnimations, uint(1));
                // Valid values come last. Messages from one connection arrive in the order sent,
                // so once dark and reduced motion are seen, the changes above have already been
                // handled.
                portal->change(kAppearance, kColorScheme, uint(1));
                portal->change(kInterface, kAnimations, false);
            },
            [](const std::function<bool()> &done) { return waitUntil(done); },
        });
    }
}

// Both settings are read at start without waiting for the portal: light and every animation
// until its answers arrive, then the desktop's values, each signalled once if it changed.
TEST_F(PortalAppearanceTest, ReadsTheDesktopsLookAtStart)
{
    using Methods = PortalStandIn::Methods;
    struct Case {
        Methods methods;
        uint colorScheme;
        bool animations;
        bool dark, reduce;
    };
    // Of the values here 1 means dark, while 0 and 2 are both light. Animations are inverted: the
    // row with ReadOnly, 0, false expects light with reduced motion, so one signal from
    // reduceMotionChanged and none from darkChanged.
    const std::vector<Case> cases{
        {Methods::ReadOneAndRead, 1, false, true, true},  {Methods::ReadOnly, 1, false, true, true},
        {Methods::ReadOneAndRead, 2, true, false, false}, {Methods::ReadOnly, 0, false, false, true},
        {Methods::ReadOneAndRead, 0, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << describe(c.methods) << ", color-scheme " << c.colorScheme
                                          << ", enable-animations " << c.animations);
        const auto portal = startPortal(c.methods, c.colorScheme, c.animations);
        ASSERT_TRUE(portal);
        const testing::WarningLines warnings;
        PortalAppearance appearance(QDBusConnection::sessionBus(), nullptr);
        std::vector<bool> darkSignals, reduceSignals;
        // Answers are handled in the event loop, which next runs in settled(), so connecting after
        // construction misses no signal.
        QObject::connect(&appearance, &Appearance::darkChanged, [&](bool dark) { darkSignals.push_back(dark); });
        QObject::connect(&appearance, &Appearance::reduceMotionChanged,
                         [&](bool reduce) { reduceSignals.push_back(reduce); });
        // In the first case the portal already answers dark and reduced, so a constructor that
        // waited for it would fail here.
        EXPECT_FALSE(appearance.dark());
        EXPECT_FALSE(appearance.reduceMotion());

        ASSERT_TRUE(settled(appearance));
        EXPECT_EQ(appearance.dark(), c.dark);
        EXPECT_EQ(appearance.reduceMotion(), c.reduce);
        // A value equal to the default must give no signal; a changed one gives exactly one,
        // carrying true.
        EXPECT_EQ(darkSignals, c.dark ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(reduceSignals, c.reduce ? std::vector<bool>{true} : std::vector<bool>{});
        // A portal with only Read refuses ReadOne without recording the call, so calls() holds
        // just the two Read lines.
        const QString method = c.methods == Methods::ReadOnly ? QStringLiteral("Read ") : QStringLiteral("ReadOne ");
        EXPECT_EQ(portal->calls(),
                  QStringList({method + kAppearance + ' ' + kColorScheme, method + kInterface + ' ' + kAnimations}));
        // The refused ReadOne of an older portal is part of normal working and must leave no
        // warning.
        EXPECT_EQ(warnings.seen(), std::vector<QString>{});
    }
}

// Whatever cannot be read leaves the values as they are and is said once in the log.
TEST_F(PortalAppearanceTest, WhatCannotBeReadKeepsTheDefaultsAndIsLoggedOnce)
{
    const QString prefix = QStringLiteral("app: the desktop's appearance cannot be read: ");
    struct Case {
        const char *name;
        // Made when its case runs and not with the table, because two portals could not own the
        // same bus name at once.
        std::function<std::unique_ptr<PortalStandIn>()> portal;
        QDBusConnection bus;
        QString warning;
    };
    // Read without a type check, int 1 would mean dark and uint 0 animations off, so unchanged
    // defaults show that both values were refused.
    const std::vector<Case> cases{
        {"values of other types", [] { return startPortal(PortalStandIn::Methods::ReadOneAndRead, int(1), uint(0)); },
         QDBusConnection::sessionBus(), prefix + "org.freedesktop.appearance color-scheme has the type i, not u"},
        {"a portal without these settings",
         [] {
             auto portal = std::make_unique<PortalStandIn>();
             EXPECT_EQ(portal->start(), std::nullopt);
             return portal;
         },
         QDBusConnection::sessionBus(),
         prefix + "org.freedesktop.appearance color-scheme: Requested setting not found"},
        {"no portal", [] { return nullptr; }, QDBusConnection::sessionBus(),
         prefix + "org.freedesktop.appearance color-scheme: "
                  "The name org.freedesktop.portal.Desktop was not provided by any .service files"},
        {"no bus", [] { return nullptr; }, QDBusConnection(QStringLiteral("ravlo-no-bus")), prefix + "no session bus"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<PortalStandIn> portal = c.portal();
        const testing::WarningLines warnings;
        PortalAppearance appearance(c.bus, nullptr);
        int changes = 0;
        QObject::connect(&appearance, &Appearance::darkChanged, [&] { ++changes; });
        QObject::connect(&appearance, &Appearance::reduceMotionChanged, [&] { ++changes; });
        ASSERT_TRUE(settled(appearance));
        EXPECT_FALSE(appearance.dark());
        EXPECT_FALSE(appearance.reduceMotion());
        EXPECT_EQ(changes, 0);
        // Both settings fail in every case, yet one line is expected: that of color-scheme, or of
        // the missing bus.
        EXPECT_EQ(warnings.seen(), std::vector<QString>{c.warning});
    }
}

} // namespace
} // namespace ravlo
