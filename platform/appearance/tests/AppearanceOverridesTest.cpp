// RAVLO_APPEARANCE and RAVLO_REDUCE_MOTION fix the values of whichever backend is in use: a
// fixed value never follows the desktop and never signals, an open one does both, and a value
// the variables do not take is ignored with one warning.

#include "WarningLines.h"

#include "appearance/AppearanceOverrides.h"
#include "appearance/fake/FakeAppearance.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ravlo {
namespace {

void setOrUnset(const char *name, const char *value)
{
    if (*value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

TEST(AppearanceOverrides, FixTheValuesTheEnvironmentNames)
{
    struct Case {
        const char *appearance;   // RAVLO_APPEARANCE, "" for unset
        const char *reduceMotion; // RAVLO_REDUCE_MOTION, "" for unset
        std::optional<bool> dark, reduce;
        std::vector<QString> warnings;
    };
    const std::vector<Case> cases{
        {"", "", std::nullopt, std::nullopt, {}},
        {"dark", "", true, std::nullopt, {}},
        {"light", "1", false, true, {}},
        {"", "0", std::nullopt, false, {}},
        {"Dark", "", std::nullopt, std::nullopt, {"app: RAVLO_APPEARANCE=Dark is ignored: it takes dark or light"}},
        {"sepia",
         "yes",
         std::nullopt,
         std::nullopt,
         {"app: RAVLO_APPEARANCE=sepia is ignored: it takes dark or light",
          "app: RAVLO_REDUCE_MOTION=yes is ignored: it takes 1 or 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("RAVLO_APPEARANCE=") + c.appearance + " RAVLO_REDUCE_MOTION=" + c.reduceMotion);
        setOrUnset("RAVLO_APPEARANCE", c.appearance);
        setOrUnset("RAVLO_REDUCE_MOTION", c.reduceMotion);
        const testing::WarningLines warnings;
        auto *backend = new FakeAppearance;
        const std::unique_ptr<Appearance> appearance = withAppearanceOverrides(std::unique_ptr<Appearance>(backend));
        EXPECT_EQ(warnings.seen(), c.warnings);
        if (!c.dark && !c.reduce) {
            EXPECT_EQ(appearance.get(), backend) << "nothing to fix: the backend itself";
        }

        std::vector<bool> darkSignals, reduceSignals;
        QObject::connect(appearance.get(), &Appearance::darkChanged, [&](bool dark) { darkSignals.push_back(dark); });
        QObject::connect(appearance.get(), &Appearance::reduceMotionChanged,
                         [&](bool reduce) { reduceSignals.push_back(reduce); });
        // The desktop turns dark and still, then back.
        for (const bool desktop : {true, false}) {
            backend->setDark(desktop);
            backend->setReduceMotion(desktop);
            EXPECT_EQ(appearance->dark(), c.dark.value_or(desktop));
            EXPECT_EQ(appearance->reduceMotion(), c.reduce.value_or(desktop));
        }
        const std::vector<bool> followed{true, false};
        EXPECT_EQ(darkSignals, c.dark ? std::vector<bool>{} : followed);
        EXPECT_EQ(reduceSignals, c.reduce ? std::vector<bool>{} : followed);
    }
    qunsetenv("RAVLO_APPEARANCE");
    qunsetenv("RAVLO_REDUCE_MOTION");
}

} // namespace
} // namespace ravlo
