// The Dictation page: the voice status read from replies, the help texts, the controls bound to
// the settings record and the preference, and the voice check's requests with an engine
// stand-in on the state's socket.
#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <engine/supervisor/EngineIdentity.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsToggle.h>
#include <settings/panes/dictation/DictationSettings.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/controls/PillMenu.h>
#include <ui/widgets/text/TextBlock.h>

#include <testing/WaitUntil.h>

#include <QAbstractButton>
#include <QAction>
#include <QJsonDocument>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ravlo::settings {
namespace {

using ravlo::testing::EngineStandIn;

// Nothing here checks that decoding worked, so the literals passed in must be valid JSON objects.
JSONValue::Object replyOf(const char *json)
{
    return JSONValue::decodeObject(QByteArray(json)).value();
}

// Covers an empty reply, complete replies, fractions cut toward zero (2.9 gives 2, -3.7 gives -3),
// values of the wrong JSON kind, and numbers at and beyond the 64-bit range.
TEST(DictationVoiceStatus, ReadsEveryFieldWithItsDefault)
{
    const struct {
        const char *reply;
        VoiceStatus status;
    } cases[] = {
        {R"({})", {true, false, false, 0, 0}},
        {R"({"enabled":true,"enrolled":true,"active":false,"clips":4,"required":20})", {true, true, false, 4, 20}},
        {R"({"enabled":false,"enrolled":true,"active":true,"clips":12,"required":10})", {false, true, true, 12, 10}},
        {R"({"clips":2.9,"required":-3.7})", {true, false, false, 2, -3}},
        {R"({"enabled":"yes","enrolled":1,"active":null,"clips":"4","required":[20]})", {true, false, false, 0, 0}},
        // A number whose whole part a 64-bit integer cannot hold takes the default.
        {R"({"clips":1e300,"required":-1e19})", {true, false, false, 0, 0}},
        {R"({"clips":9007199254740992,"required":-9223372036854775808})",
         {true, false, false, 9007199254740992, std::numeric_limits<qint64>::min()}},
    };
    // The reply text is printed with a failure, since the rows share one assertion.
    for (const auto &c : cases)
        EXPECT_EQ(VoiceStatus::from(replyOf(c.reply)), c.status) << c.reply;
}

// The rows pit the rules against each other: a status that is off but also active must read as
// off, 12 clips of 10 must be capped, and a requirement of 0 must leave out the count. An active
// status needs no count at all.
TEST(DictationVoiceStatus, HelpFollowsTheFirstRuleThatApplies)
{
    const QString leftOut = QStringLiteral("Someone talking nearby is left out");
    const QString learning = QStringLiteral("Learning your voice from your dictations");
    const struct {
        std::optional<VoiceStatus> status;
        QString help;
    } cases[] = {
        {std::nullopt, leftOut},
        {VoiceStatus{false, true, true, 4, 20}, QStringLiteral("Off: every voice is written")},
        {VoiceStatus{true, false, false, 3, 10}, learning + QStringLiteral(" (3 of 10)")},
        {VoiceStatus{true, true, false, 12, 10}, learning + QStringLiteral(" (10 of 10)")},
        {VoiceStatus{true, true, false, 4, 20}, learning + QStringLiteral(" (4 of 20)")},
        {VoiceStatus{true, false, false, 5, 0}, learning},
        {VoiceStatus{true, false, false, 0, 1}, learning + QStringLiteral(" (0 of 1)")},
        {VoiceStatus::from(replyOf("{}")), learning},
        {VoiceStatus{true, false, true, 0, 0}, leftOut},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoiceStatus::help(c.status), c.help);
}

// Gives each test a real AppState built on fake components and a temporary folder. The engine and
// the page are left to the test, so a test that never calls startEngine runs with the engine down.
class DictationSettingsTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Created before the components, which receive a raw pointer to it, and not reset in
        // TearDown, so it outlives the state.
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        EngineIdentity::shared().setPid(::getpid());
    }
    void TearDown() override
    {
        // The page goes first because it holds a reference to the state. The identity is shared by
        // the whole process, so it is cleared for the tests that follow.
        page.reset();
        engine.reset();
        state.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        UiTest::TearDown();
    }

    // An engine on the state's socket, answering `status` to "speaker_status".
    void startEngine(const std::string &status)
    {
        // The path comes from the state's supervisor, so the state must exist first. The canned
        // answer can be replaced later by another reply call for the same command.
        engine = std::make_unique<EngineStandIn>(state->supervisor().socketPath().toStdString());
        engine->reply(QStringLiteral("speaker_status"), status);
    }

    // The page, shown (which reads the voice status once).
    void showPage()
    {
        // Assigning a new page also destroys the one from an earlier call, which lets a test show
        // the page several times in a loop.
        page = std::make_unique<DictationSettings>(*state);
        page->resize(600, page->heightForWidth(600));
        page->show();
    }

    // Shows the page and waits for its first read to be applied.
    void showPageWithVoice()
    {
        showPage();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return page->voice().has_value(); }));
    }

    std::vector<QString> ops() const { return engine->ops(); }
    QString voiceHelp() const { return page->voiceRow()->helpText()->text(); }
    // Asks for the row's own hidden flag rather than isVisible, which would be false for every row
    // while the page itself is not shown.
    bool forgetShown() const { return !page->forgetRow()->isHidden(); }

    // Members are destroyed in reverse order, so the folder is removed after everything that was
    // built on it.
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<EngineStandIn> engine;
    std::unique_ptr<DictationSettings> page;
};

// Enrolled but not yet active: the forget row must show, and the help must count 4 of 20.
constexpr char kLearning[] = R"({"ok":true,"enabled":true,"enrolled":true,"active":false,"clips":4,"required":20})";

// Runs without an engine, since the method belongs to the settings record; the voice read that
// showing the page starts has no bearing on it.
TEST_F(DictationSettingsTest, TheMethodMenuWritesTheRecordAndItsHelpFollows)
{
    showPage();
    ui::PillMenu &menu = *page->methodMenu();
    EXPECT_EQ(menu.currentLabel(), QStringLiteral("Automatic"));
    EXPECT_EQ(page->methodRow()->helpText()->text(), QStringLiteral("Direct where possible, paste elsewhere."));
    const QList<QAction *> items = menu.menu()->actions();
    // Must hold before the loop, which indexes the actions directly.
    ASSERT_EQ(items.size(), 3);
    // Automatic is the starting value, so it is tried last; each trigger is then a real change,
    // and the final row proves a way back.
    const struct {
        int item;
        TextInjector::Strategy strategy;
        QString label;
        QString help;
    } cases[] = {
        {2, TextInjector::Strategy::paste, QStringLiteral("Paste"),
         QStringLiteral("Works everywhere, via the clipboard.")},
        {1, TextInjector::Strategy::accessibility, QStringLiteral("Direct insertion"),
         QStringLiteral("Skips the clipboard. Some apps refuse it.")},
        {0, TextInjector::Strategy::automatic, QStringLiteral("Automatic"),
         QStringLiteral("Direct where possible, paste elsewhere.")},
    };
    for (const auto &c : cases) {
        items[c.item]->trigger();
        EXPECT_EQ(state->settings().injection, c.strategy);
        EXPECT_EQ(menu.currentLabel(), c.label);
        EXPECT_EQ(page->methodRow()->helpText()->text(), c.help);
    }
}

// For each switch, checks both directions: a click reaches the record, and a write to the record
// reaches the switch. The voice switch is left out because it is bound to the engine.
TEST_F(DictationSettingsTest, EachSwitchWritesItsFieldAndFollowsTheRecord)
{
    showPage();
    const struct {
        SettingsToggle *toggle;
        bool Settings::*field;
    } cases[] = {
        {page->autoStopToggle(), &Settings::autoStopOnSilence},
        {page->voiceCommandsToggle(), &Settings::applyVoiceCommands},
        {page->learnToggle(), &Settings::learnFromCorrections},
    };
    for (const auto &c : cases) {
        const Settings before = state->settings();
        // The expectation below is built for a switch going from on to off, so a field that
        // started off would make the case meaningless.
        ASSERT_TRUE(c.toggle->isOn());
        ui::testing::click(*c.toggle);
        // Comparing the whole record, not just the field, shows that the click kept the other
        // values.
        Settings expected = before;
        expected.*c.field = false;
        EXPECT_EQ(state->settings(), expected) << "only its own field changes";
        EXPECT_FALSE(c.toggle->isOn());

        // Written through the state as another part of the program would do. The check follows
        // without waiting, so the update must arrive within the setSettings call.
        Settings elsewhere = state->settings();
        elsewhere.*c.field = true;
        state->setSettings(elsewhere);
        EXPECT_TRUE(c.toggle->isOn()) << "a change elsewhere shows at once";
    }
}

TEST_F(DictationSettingsTest, TheBrowserSwitchWritesOnlyThePreference)
{
    preferences->setValue(PreferenceKey::readBrowserFields, true);
    ravlo::testing::FakeComponents fakes(folder, preferences.get());
    // The state is rebuilt after the preference is stored, so the switch's start value can only
    // come from there. This has to happen before a page exists, because a page keeps a reference
    // to its state.
    state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
    showPage();
    ASSERT_TRUE(page->browserToggle()->isOn()) << "starts from the preference";

    int recordChanges = 0;
    // Counts change signals as well as comparing records, so a write of an identical record that
    // announced itself would also be caught.
    QObject::connect(state.get(), &AppState::settingsChanged, [&] { ++recordChanges; });
    const Settings before = state->settings();
    ui::testing::click(*page->browserToggle());
    EXPECT_FALSE(state->readBrowserFields());
    EXPECT_EQ(preferences->value(PreferenceKey::readBrowserFields), QJsonValue(false)) << "stored at once";
    EXPECT_EQ(state->settings(), before);
    EXPECT_EQ(recordChanges, 0) << "the settings record is not touched";
    EXPECT_FALSE(page->browserToggle()->isOn());

    // The other direction: a change made through the state moves the switch back on without a
    // click.
    state->setReadBrowserFields(true);
    EXPECT_TRUE(page->browserToggle()->isOn());
}

TEST_F(DictationSettingsTest, ShowsTheVoiceStatusReadWhenThePageIsShown)
{
    startEngine(kLearning);
    // Built by hand instead of through showPage, so that the look before any status can be checked
    // between construction and the first showing.
    page = std::make_unique<DictationSettings>(*state);
    EXPECT_TRUE(page->voiceToggle()->isOn()) << "before any status";
    EXPECT_EQ(voiceHelp(), QStringLiteral("Someone talking nearby is left out"));
    EXPECT_FALSE(forgetShown());
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->voice().has_value(); }));
    // Exactly one request: building the page and showing it must not each ask for the status.
    EXPECT_EQ(ops(), std::vector<QString>{QStringLiteral("speaker_status")});
    EXPECT_TRUE(page->voiceToggle()->isOn());
    EXPECT_EQ(voiceHelp(), QStringLiteral("Learning your voice from your dictations (4 of 20)"));
    EXPECT_TRUE(forgetShown());
    EXPECT_EQ(page->forgetRow()->button()->text(), QStringLiteral("Forget"));
}

// A flip is pushed as "config_set" and then read back with "speaker_status", whether the push
// succeeded or failed; the switch ends at what the engine holds.
TEST_F(DictationSettingsTest, AFlipSendsTheSettingThenReadsTheStatus)
{
    const struct {
        const char *name;
        std::string configReply;
    } cases[] = {
        {"taken", R"({"ok":true})"},
        {"refused", R"({"ok":false,"error":"the voice check is not built into this engine"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        startEngine(kLearning);
        engine->reply(QStringLiteral("config_set"), c.configReply);
        showPageWithVoice();

        ui::testing::click(*page->voiceToggle());
        // The first read came from showing the page; the second is sent only once the push has
        // been answered.
        ASSERT_TRUE(waitUntil([&] { return engine->count(QStringLiteral("speaker_status")) == 2; }));
        // The count shows only that the second request arrived. The click set the cached value to
        // false, and the canned status says true, so seeing true again proves that the second
        // answer was applied.
        ASSERT_TRUE(waitUntil([&] { return page->voice()->enabled; }));
        EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("speaker_status"), QStringLiteral("config_set"),
                                               QStringLiteral("speaker_status")}));
        // Index 1 is the config_set request, as the order checked above establishes.
        const QJsonObject push = engine->requests()[1].value(QStringLiteral("params")).toObject();
        EXPECT_EQ(QJsonDocument(push).toJson(QJsonDocument::Compact), R"({"config":{"speaker":{"enabled":false}}})");
        EXPECT_TRUE(page->voiceToggle()->isOn()) << "back to what the engine holds";
    }
}

// The switch moves at once; when neither the push nor the read is answered it keeps the
// position chosen until a later read.
TEST_F(DictationSettingsTest, AFlipShowsAtOnceAndStaysWhenTheEngineStops)
{
    startEngine(kLearning);
    showPageWithVoice();
    // Stopped only after a status has been read, so the flip has a cached value to change but no
    // engine to answer it.
    engine.reset();
    ui::testing::click(*page->voiceToggle());
    EXPECT_FALSE(page->voiceToggle()->isOn());
    EXPECT_EQ(voiceHelp(), QStringLiteral("Off: every voice is written"));
    // Waits for the unanswered push to be given up before checking that the chosen position
    // survives.
    ASSERT_TRUE(waitUntil([&] { return state->configPushes().pending() == 0; }));
    // The read that follows a push discards its future, so the test starts one of its own that it
    // can wait for.
    QFuture<void> read = page->loadVoice();
    ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
    EXPECT_FALSE(page->voiceToggle()->isOn());
    EXPECT_FALSE(page->voice()->enabled);
}

// The counterpart of the test above: no status was ever read, so a click has nothing to change and
// the switch goes back on. The failed read must not invent a status either.
TEST_F(DictationSettingsTest, WithTheEngineDownTheVoiceSwitchStaysOn)
{
    showPage();
    ui::testing::click(*page->voiceToggle());
    EXPECT_TRUE(page->voiceToggle()->isOn()) << "there is no status to change";
    ASSERT_TRUE(waitUntil([&] { return state->configPushes().pending() == 0; }));
    QFuture<void> read = page->loadVoice();
    ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
    EXPECT_TRUE(page->voiceToggle()->isOn());
    EXPECT_FALSE(page->voice().has_value());
    EXPECT_EQ(voiceHelp(), QStringLiteral("Someone talking nearby is left out"));
    EXPECT_FALSE(forgetShown());
}

TEST_F(DictationSettingsTest, ForgetAsksFirstThenResetsAndReadsTheStatus)
{
    startEngine(kLearning);
    showPageWithVoice();
    ASSERT_TRUE(forgetShown());
    // Goes through one whole confirmation: presses the row's button, checks the box's wording and
    // modality, and presses the button labelled `answer`. The ASSERTs inside leave only the
    // lambda.
    const auto confirm = [&](const QString &answer) {
        page->forgetRow()->button()->click();
        // Available straight after the click because the box is opened without blocking.
        QMessageBox *box = page->forgetConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Forget your voice?"));
        EXPECT_EQ(
            box->informativeText(),
            QStringLiteral("RAVLO writes every voice until it has learned yours again from your next dictations."));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // Found by its label, so the test does not depend on the order of the buttons.
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer)
                chosen = button;
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        // Deletion on close is deferred to the event loop, so the pointer does not become null
        // during the click itself.
        ASSERT_TRUE(waitUntil([&] { return page->forgetConfirmation() == nullptr; })) << "either answer closes it";
    };

    confirm(QStringLiteral("Cancel"));
    // Still just the read from showing the page, so the cancelled round sent neither a reset nor a
    // new read.
    EXPECT_EQ(ops(), std::vector<QString>{QStringLiteral("speaker_status")}) << "cancel sends nothing";
    EXPECT_TRUE(forgetShown());

    // Set before confirming, so that the read after the reset finds no enrolled voice. The reply
    // has no "required" key, which then counts as 0 and leaves the progress out of the help.
    engine->reply(QStringLiteral("speaker_status"), R"({"ok":true,"enabled":true,"enrolled":false})");
    confirm(QStringLiteral("Forget"));
    // The row disappears only when the second status has been applied, so this wait covers both
    // the reset and the read.
    ASSERT_TRUE(waitUntil([&] { return !forgetShown(); }));
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("speaker_status"), QStringLiteral("speaker_reset"),
                                           QStringLiteral("speaker_status")}));
    EXPECT_EQ(voiceHelp(), QStringLiteral("Learning your voice from your dictations"));
}

} // namespace
} // namespace ravlo::settings
