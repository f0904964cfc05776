// The analytics key and ingestion address from the environment, the preferences and the
// information list, in that order, with personal keys refused aloud.

#include "services/analytics/TelemetrySettings.h"

#include "base/Preferences.h"
#include "base/tests/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ravlo::analytics {
namespace {

// The whole line expected when the variable holds a personal key and the build names both
// prefixes. Tests compare it in full, so a change of wording in the settings code has to be made
// here too.
const QString kPersonalRefusedInVariable = QStringLiteral(
    "a personal API key of the analytics service (beginning with \"phx_\") in RAVLO_POSTHOG_KEY is refused: it "
    "grants full account access and must never ship; use the project key from the project settings, which begins "
    "with \"phc_\"");

// The build settings of a build that names the service's prefixes.
QJsonObject infoWith(QJsonObject more)
{
    // Added to the caller's entries, which arrive as a copy; insert replaces an entry already
    // stored under the same name.
    more.insert(QStringLiteral("PostHogPersonalKeyPrefix"), QStringLiteral("phx_"));
    more.insert(QStringLiteral("PostHogProjectKeyPrefix"), QStringLiteral("phc_"));
    return more;
}

// Gives each test its own log capture, temporary folder and preferences file. The rows of a table
// inside one test share them, so those loops have to reset what the row before left behind.
class TelemetrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies can use
        // `preferences` without checking it.
        ASSERT_TRUE(folder.isValid());
        preferences = std::make_unique<Preferences>(folder.filePath(QStringLiteral("preferences.json")));
    }

    TelemetrySettings::Sources sources(std::vector<std::pair<QString, QString>> variables, QJsonObject info,
                                       Edition::Kind edition = Edition::Kind::Standard) const
    {
        // Starts empty rather than from the process's environment, so a variable set on the
        // developer's machine cannot change a result.
        QProcessEnvironment environment;
        for (const auto &[name, value] : variables)
            environment.insert(name, value);
        return {environment, *preferences, info, edition};
    }

    // Only critical messages of the telemetry category count; a warning, or an error of another
    // category, does not show up here.
    std::vector<std::string> errors() const { return log.texts(QtCriticalMsg, "telemetry"); }

    ravlo::testing::LogCapture log;
    // Declared before `preferences` and so destroyed after it: the folder is removed once the
    // object working on a file in it is gone.
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
};

TEST_F(TelemetrySettingsTest, TheKeyIsTheFirstAcceptedOneOfTheVariableThePreferenceAndTheInformationList)
{
    struct Case {
        const char *what;
        std::vector<std::pair<QString, QString>> variables;
        QJsonValue preference; // undefined: not stored
        QJsonObject info;
        // No value means that no source gave an accepted key.
        std::optional<QString> key;
        // The full lines in the order they are logged, which is the order in which the sources are
        // tried.
        std::vector<std::string> errors;
    };
    const QString variable = QStringLiteral("RAVLO_POSTHOG_KEY");
    // Holds an acceptable key besides both prefixes, so a row that passes over the variable and
    // the preference ends at phc_info.
    const QJsonObject infoKey = infoWith({{"PostHogAPIKey", "phc_info"}});
    // Refusal moves on to the next source instead of ending the search: phx_personal in the
    // variable logs one line and yields phc_info, while phx_1, phx_2 and phx_3 log three lines and
    // yield nothing. What counts as personal comes from the information list, so without that
    // prefix phx_personal is returned like any other key.
    const std::vector<Case> cases{
        {"the variable first", {{variable, "phc_variable"}}, "phc_preference", infoKey, "phc_variable", {}},
        {"then the preference", {}, "phc_preference", infoKey, "phc_preference", {}},
        {"then the information list", {}, QJsonValue(), infoKey, "phc_info", {}},
        {"an empty variable is no key", {{variable, ""}}, "", infoKey, "phc_info", {}},
        {"a preference that is not text is no key", {}, 42, infoKey, "phc_info", {}},
        {"an information list value that is not text is no key",
         {},
         QJsonValue(),
         infoWith({{"PostHogAPIKey", true}}),
         std::nullopt,
         {}},
        {"a personal key is refused and the next source used",
         {{variable, "phx_personal"}},
         QJsonValue(),
         infoKey,
         "phc_info",
         {kPersonalRefusedInVariable.toStdString()}},
        {"personal keys everywhere: none",
         {{variable, "phx_1"}},
         "phx_2",
         infoWith({{"PostHogAPIKey", "phx_3"}}),
         std::nullopt,
         {kPersonalRefusedInVariable.toStdString(),
          "a personal API key of the analytics service (beginning with \"phx_\") in the preference posthog.key is "
          "refused: it grants full account access and must never ship; use the project key from the project "
          "settings, which begins with \"phc_\"",
          "a personal API key of the analytics service (beginning with \"phx_\") in the information list's "
          "PostHogAPIKey is refused: it grants full account access and must never ship; use the project key from "
          "the project settings, which begins with \"phc_\""}},
        {"without a personal prefix nothing is refused",
         {{variable, "phx_personal"}},
         QJsonValue(),
         QJsonObject{{"PostHogAPIKey", "phc_info"}},
         "phx_personal",
         {}},
        {"without a project prefix the line names none",
         {{variable, "phx_personal"}},
         QJsonValue(),
         QJsonObject{{"PostHogPersonalKeyPrefix", "phx_"}},
         std::nullopt,
         {"a personal API key of the analytics service (beginning with \"phx_\") in RAVLO_POSTHOG_KEY is refused: it "
          "grants full account access and must never ship; use the project key from the project settings"}},
        {"nothing anywhere", {}, QJsonValue(), infoWith({}), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The capture lasts for the whole test; without this, a refusal logged for one row would
        // be counted again in the next.
        log.messages.clear();
        // Written for every row, so that a key from an earlier one does not stay: a leftover
        // phc_preference would win over the phc_info that the third row expects.
        preferences->setValue(QStringLiteral("posthog.key"), c.preference);
        // Has to run before errors() is read, since the lookup itself logs the refusals.
        EXPECT_EQ(TelemetrySettings::apiKeyFrom(sources(c.variables, c.info)), c.key);
        EXPECT_EQ(errors(), c.errors);
    }
}

TEST_F(TelemetrySettingsTest, TheEnterpriseEditionHasNoKey)
{
    preferences->setValue(QStringLiteral("posthog.key"), QStringLiteral("phc_preference"));
    // All three sources hold a key that the standard edition accepts, where phc_variable would
    // win, so only the edition can account for the missing key. Nothing is logged either: the keys
    // are passed over, not refused.
    const auto given = sources({{QStringLiteral("RAVLO_POSTHOG_KEY"), QStringLiteral("phc_variable")}},
                               infoWith({{"PostHogAPIKey", "phc_info"}}), Edition::Kind::Enterprise);
    EXPECT_EQ(TelemetrySettings::apiKeyFrom(given), std::nullopt);
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(TelemetrySettingsTest, TheHostIsTheFirstGivenOneElseTheBuildsDefault)
{
    struct Case {
        const char *what;
        std::vector<std::pair<QString, QString>> variables;
        QJsonValue preference;
        QJsonObject info;
        std::optional<QString> host;
    };
    const QString variable = QStringLiteral("RAVLO_POSTHOG_HOST");
    // Holds both an address and the default, so the rows using it also show that the default does
    // not come before PostHogHost. The default is reached only in the row whose list has nothing
    // else.
    const QJsonObject info{{"PostHogHost", "https://info.example"}, {"PostHogDefaultHost", "https://default.example"}};
    // No row expects a refusal, so there is no column for errors: a text that is not empty is
    // returned unchanged, even "not an address".
    const std::vector<Case> cases{
        {"the variable first",
         {{variable, "https://variable.example"}},
         "https://preference.example",
         info,
         "https://variable.example"},
        {"then the preference", {}, "https://preference.example", info, "https://preference.example"},
        {"then the information list", {}, QJsonValue(), info, "https://info.example"},
        {"empty texts are passed over", {{variable, ""}}, "", info, "https://info.example"},
        {"a preference that is not text is passed over", {}, 7, info, "https://info.example"},
        {"then the build's default",
         {},
         QJsonValue(),
         QJsonObject{{"PostHogDefaultHost", "https://default.example"}},
         "https://default.example"},
        {"taken as it is: the client checks it", {{variable, "not an address"}}, QJsonValue(), info, "not an address"},
        {"a build without one has none", {}, QJsonValue(), QJsonObject{}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the host stored by the row before, which would otherwise come ahead of the
        // information list.
        preferences->setValue(QStringLiteral("posthog.host"), c.preference);
        EXPECT_EQ(TelemetrySettings::hostFrom(sources(c.variables, c.info)), c.host);
    }
}

} // namespace
} // namespace ravlo::analytics
