/*
 * Runs one table of launch arguments and RAVLO_HOME values through the JourneyMode queries, so
 * each row fixes the switch, the journey file, the home and the data folder together. Both inputs
 * are passed as parameters, so no row has to change the process environment.
 */
#include "base/JourneyMode.h"
#include "base/Paths.h"

#include <gtest/gtest.h>

#include <optional>

namespace ravlo {
namespace {

TEST(JourneyModeTest, TheArgumentsAndTheEnvironmentNameTheModeTheFileAndTheHome)
{
    // Expected wherever journey mode is on but no home was found: a folder under the temporary
    // one, not the ordinary data folder.
    const QString temp = Paths::tempFolder() + QStringLiteral("/ravlo-journey-without-home");
    const struct {
        const char *name;
        QStringList arguments;
        QString ravloHome;
        bool on;
        // No value means that no file was named. The optional keeps that apart from a file name
        // that is itself empty, since QString compares null and empty as equal.
        std::optional<QString> spec;
        std::optional<QString> home;
        QString dataFolder;
    } cases[]{
        {"a journey with its home", {"--rv-journey", "j.json", "--rv-home", "/h"}, {}, true, "j.json", "/h", "/h"},
        {"a journey with neither home: the temporary folder until the refusal",
         {"--rv-journey", "j.json"}, {}, true, "j.json", std::nullopt, temp},
        {"an empty --rv-home gives way to RAVLO_HOME", {"--rv-journey", "j", "--rv-home", ""}, "/env", true, "j",
         "/env", "/env"},
        {"--rv-home last gives way to RAVLO_HOME", {"--rv-journey", "j", "--rv-home"}, "/env", true, "j", "/env",
         "/env"},
        {"an empty RAVLO_HOME is none", {"--rv-journey", "j"}, "", true, "j", std::nullopt, temp},
        {"the first --rv-home counts", {"--rv-home", "/one", "--rv-home", "/two", "--rv-journey", "j"}, {}, true, "j",
         "/one", "/one"},
        {"--rv-journey last: journey mode without a file", {"--rv-home", "/h", "--rv-journey"}, {}, true,
         std::nullopt, "/h", "/h"},
        {"an empty journey file is named all the same", {"--rv-journey", "", "--rv-home", "/h"}, {}, true, "", "/h",
         "/h"},
        {"RAVLO_HOME without --rv-journey: an ordinary launch", {}, "/env", false, std::nullopt, "/env",
         Paths::dataFolder()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JourneyMode::isOnFor(c.arguments), c.on);
        EXPECT_EQ(JourneyMode::requestedSpecFor(c.arguments), c.spec);
        EXPECT_EQ(JourneyMode::homeFor(c.arguments, c.ravloHome), c.home);
        // In the last row the home is still /env but the data folder is the ordinary one: a home
        // moves the data folder only in journey mode.
        EXPECT_EQ(JourneyMode::dataFolderFor(c.arguments, c.ravloHome), c.dataFolder);
    }
    EXPECT_STREQ(JourneyMode::kRefusal,
                 "rv-journey: no --rv-home folder given; refusing to run against the real one\n");
}

} // namespace
} // namespace ravlo
