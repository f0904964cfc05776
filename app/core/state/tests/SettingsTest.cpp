/*
 * Pins the JSON form of Settings in both directions: the exact text that toJson() gives, and what
 * fromJson() makes of good, bad, missing and unknown keys. Most comparisons start from one of two
 * records, the defaults or one with no field at its default, so a field lost on the way shows as a
 * difference. Reading is forgiving key by key, while a value that is not an object gives no record
 * at all. The names of the injection strategies are checked both ways at the end.
 */
#include "core/state/Settings.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <optional>
#include <ostream>

namespace ravlo {

// Failure messages show the record as its document.
void PrintTo(const Settings &settings, std::ostream *out)
{
    *out << QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace ravlo

using ravlo::KeyModifiers;
using ravlo::Modifier;
using ravlo::Settings;
using ravlo::Trigger;
using Strategy = ravlo::TextInjector::Strategy;

namespace {

// A record in which every field differs from its default.
Settings everyFieldChanged()
{
    // A field added to Settings must be changed here too; left at its default, it could be dropped
    // by toJson() or fromJson() without the round trip noticing.
    Settings s;
    // A key with modifiers takes the object form: code 40, mode "toggle" and both modifiers
    // combined into the one number 9, as the written document below shows.
    s.trigger =
        Trigger{Trigger::Keys{40, KeyModifiers{KeyModifiers::control, KeyModifiers::command}}, Trigger::Mode::toggle};
    s.injection = Strategy::paste;
    s.playSounds = false;
    s.showHUD = false;
    s.applyVoiceCommands = false;
    s.autoStopOnSilence = false;
    s.launchAtLogin = true;
    s.retainAudio = false;
    s.learnFromCorrections = false;
    s.removeUnusedModels = true;
    s.shareDiagnostics = false;
    s.hasCompletedOnboarding = true;
    // The two times differ from each other as well as from the default 300, so swapping the two
    // keys would be caught.
    s.idleSecondsPluggedIn = 60;
    s.idleSecondsOnBattery = 900;
    s.showInDock = false;
    return s;
}

// Bad JSON marks the test as failed but does not stop it, since ASSERT cannot be used in a
// function that returns a value. The caller then goes on with an empty object, which reads as the
// defaults.
QJsonObject parse(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

} // namespace

TEST(Settings, DefaultsAreWrittenAsTheFullCompactDocument)
{
    // Comparing text is stable because QJsonObject keeps its keys sorted, whatever order they were
    // inserted in. A new key belongs at its sorted place here, not at the end.
    EXPECT_EQ(QJsonDocument(Settings{}.toJson()).toJson(QJsonDocument::Compact).toStdString(),
              R"({"applyVoiceCommands":true,"autoStopOnSilence":true,"hasCompletedOnboarding":false,)"
              R"("idleSecondsOnBattery":300,"idleSecondsPluggedIn":300,"injection":"automatic",)"
              R"("launchAtLogin":false,"learnFromCorrections":true,"playSounds":true,"removeUnusedModels":false,)"
              R"("retainAudio":true,"shareDiagnostics":true,"showHUD":true,"showInDock":true,"trigger":"fn_hold"})");
}

TEST(Settings, EveryKeyIsWrittenWithItsValue)
{
    // No value here equals its counterpart in the defaults document, so a key written with a fixed
    // value fails one of the two tests.
    EXPECT_EQ(QJsonDocument(everyFieldChanged().toJson()).toJson(QJsonDocument::Compact).toStdString(),
              R"({"applyVoiceCommands":false,"autoStopOnSilence":false,"hasCompletedOnboarding":true,)"
              R"("idleSecondsOnBattery":900,"idleSecondsPluggedIn":60,"injection":"paste",)"
              R"("launchAtLogin":true,"learnFromCorrections":false,"playSounds":false,"removeUnusedModels":true,)"
              R"("retainAudio":false,"shareDiagnostics":false,"showHUD":false,"showInDock":false,)"
              R"("trigger":{"code":40,"mode":"toggle","modifiers":9}})");
}

TEST(Settings, RoundTripKeepsEveryField)
{
    for (const Settings &settings : {Settings{}, everyFieldChanged()}) {
        SCOPED_TRACE(testing::PrintToString(settings));
        // fromJson() gives an optional, and comparing it with a plain record also fails when it is
        // empty.
        EXPECT_EQ(Settings::fromJson(settings.toJson()), settings);
    }
}

TEST(Settings, AOneKeyDocumentChangesOnlyThatField)
{
    Settings expected;
    expected.playSounds = false;
    EXPECT_EQ(Settings::fromJson(parse(R"({"playSounds":false})")), expected);
    // An empty object is a valid document with every key missing: it gives the defaults, not none.
    EXPECT_EQ(Settings::fromJson(parse(R"({})")), Settings{});
    // Unknown keys are ignored and names are case-sensitive, so "PlaySounds" does not turn the
    // sounds back on.
    EXPECT_EQ(Settings::fromJson(parse(R"({"playSounds":false,"volume":11,"PlaySounds":true})")), expected);
}

// Each case breaks one key of a document that sets every field away from its default: that
// field takes its default and all others keep the document's values.
TEST(Settings, ABadKeyCostsOnlyItsOwnField)
{
    struct Case {
        const char *key;
        std::optional<QJsonValue> bad; // none: the key is missing
        // Puts the one field that the broken key belongs to back to its default in the expected
        // record.
        std::function<void(Settings &)> resetField;
    };
    // The lambdas below hold this by reference, so it has to outlive the cases. Taking the
    // defaults from here saves repeating them, and the cases stay right if a default changes.
    const Settings defaults;
    const auto trigger = [&](Settings &s) { s.trigger = defaults.trigger; };
    const auto injection = [&](Settings &s) { s.injection = defaults.injection; };
    const auto playSounds = [&](Settings &s) { s.playSounds = defaults.playSounds; };
    const auto pluggedIn = [&](Settings &s) { s.idleSecondsPluggedIn = defaults.idleSecondsPluggedIn; };
    const auto onBattery = [&](Settings &s) { s.idleSecondsOnBattery = defaults.idleSecondsOnBattery; };
    const auto showInDock = [&](Settings &s) { s.showInDock = defaults.showInDock; };
    const auto onboarding = [&](Settings &s) { s.hasCompletedOnboarding = defaults.hasCompletedOnboarding; };
    const auto launchAtLogin = [&](Settings &s) { s.launchAtLogin = defaults.launchAtLogin; };
    // Mostly near misses, because values are not converted: the text "120" is no number, 0 and 1
    // are no booleans, and "Paste" is not "paste". 120.5 is not rounded, and 2 to the power of 40
    // does not fit a 32-bit int, so it gives the default rather than a clipped number.
    const std::vector<Case> cases{
        {"trigger", std::nullopt, trigger},
        {"trigger", QJsonValue(QJsonValue::Null), trigger},
        {"trigger", QJsonValue(3), trigger},
        {"trigger", QJsonObject{{"mode", "hold"}}, trigger},
        {"trigger", QJsonValue("custom"), trigger},
        {"trigger", QJsonArray{"fn_hold"}, trigger},
        {"injection", std::nullopt, injection},
        {"injection", QJsonValue("typing"), injection},
        {"injection", QJsonValue("Paste"), injection},
        {"injection", QJsonValue(2), injection},
        {"injection", QJsonValue(QJsonValue::Null), injection},
        {"playSounds", std::nullopt, playSounds},
        {"playSounds", QJsonValue("false"), playSounds},
        {"playSounds", QJsonValue(0), playSounds},
        {"playSounds", QJsonValue(QJsonValue::Null), playSounds},
        {"idleSecondsPluggedIn", std::nullopt, pluggedIn},
        {"idleSecondsPluggedIn", QJsonValue("120"), pluggedIn},
        {"idleSecondsPluggedIn", QJsonValue(120.5), pluggedIn},
        {"idleSecondsPluggedIn", QJsonValue(true), pluggedIn},
        {"idleSecondsPluggedIn", QJsonValue(QJsonValue::Null), pluggedIn},
        {"idleSecondsPluggedIn", QJsonValue(qint64(1) << 40), pluggedIn},
        {"idleSecondsOnBattery", QJsonValue(0.25), onBattery},
        {"idleSecondsOnBattery", QJsonObject{{"seconds", 60}}, onBattery},
        {"showInDock", QJsonValue(QJsonValue::Null), showInDock},
        {"showInDock", QJsonValue("no"), showInDock},
        {"hasCompletedOnboarding", QJsonValue(1), onboarding},
        {"launchAtLogin", QJsonArray{true}, launchAtLogin},
    };
    const Settings stored = everyFieldChanged();
    for (const Case &c : cases) {
        // Starts from a whole document for each case, so the damage of one case does not carry
        // over to the next.
        QJsonObject document = stored.toJson();
        if (c.bad)
            document.insert(QLatin1String(c.key), *c.bad);
        else
            document.remove(QLatin1String(c.key));
        SCOPED_TRACE(QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString());
        // With "injection" set to 2, for example, the expected record has the automatic strategy
        // but still 60 and 900 idle seconds. A reader that gave up on the whole document would
        // return 300 for both.
        Settings expected = stored;
        c.resetField(expected);
        EXPECT_EQ(Settings::fromJson(document), expected);
    }
}

TEST(Settings, ReadsGoodValuesOfEveryKind)
{
    struct Case {
        const char *document;
        std::function<void(Settings &)> apply;
    };
    // These values sit close to the rejected ones: 120.0 is a whole number despite its decimal
    // point, and 0 is a real setting, not a missing one. "automatic" is the default already, so
    // its case changes nothing.
    const std::vector<Case> cases{
        {R"({"injection":"accessibility"})", [](Settings &s) { s.injection = Strategy::accessibility; }},
        {R"({"injection":"paste"})", [](Settings &s) { s.injection = Strategy::paste; }},
        {R"({"injection":"automatic"})", [](Settings &) {}},
        {R"({"idleSecondsPluggedIn":120.0})", [](Settings &s) { s.idleSecondsPluggedIn = 120; }},
        {R"({"idleSecondsOnBattery":0})", [](Settings &s) { s.idleSecondsOnBattery = 0; }},
        {R"({"trigger":"ropt_hold"})", [](Settings &s) { s.trigger = Trigger::rightOptionHold; }},
        {R"({"trigger":{"modifier":"lopt","mode":"double_tap"}})",
         [](Settings &s) {
             // A trigger on a lone modifier has an object form of its own, with "modifier" in
             // place of "code" and "modifiers".
             s.trigger = Trigger{Modifier::leftOption, Trigger::Mode::doubleTap};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        Settings expected;
        c.apply(expected);
        EXPECT_EQ(Settings::fromJson(parse(c.document)), expected);
    }
}

TEST(Settings, ADocumentThatIsNotAnObjectCannotBeRead)
{
    // The third value is a string that holds a valid document; it is not parsed a second time.
    const std::vector<QJsonValue> documents{
        QJsonArray{QJsonObject{{"playSounds", false}}},
        QJsonValue(3),
        QJsonValue(R"({"playSounds":false})"),
        QJsonValue(true),
        QJsonValue(QJsonValue::Null),
        QJsonValue(QJsonValue::Undefined),
    };
    for (const QJsonValue &document : documents) {
        // Wrapped because a bare value cannot be the top of a document. Qt drops a key whose value
        // is undefined, so the last case is traced as an empty object.
        SCOPED_TRACE(QJsonDocument(QJsonObject{{"document", document}}).toJson(QJsonDocument::Compact).toStdString());
        // None is distinct from the defaults here, so a caller can tell an unreadable record from
        // an empty one.
        EXPECT_EQ(Settings::fromJson(document), std::nullopt);
    }
}

TEST(InjectionStrategy, Names)
{
    const std::vector<std::pair<Strategy, const char *>> names{
        {Strategy::automatic, "automatic"}, {Strategy::accessibility, "accessibility"}, {Strategy::paste, "paste"}};
    for (const auto &[strategy, name] : names) {
        SCOPED_TRACE(name);
        // Found without the ravlo prefix through the namespace of its argument. The function on
        // the next line takes plain text, which gives no such hint, so it needs the prefix.
        EXPECT_EQ(rawValue(strategy).toStdString(), name);
        EXPECT_EQ(ravlo::injectionStrategyFromRawValue(name), strategy);
    }
    EXPECT_EQ(ravlo::injectionStrategyFromRawValue(""), std::nullopt);
}
