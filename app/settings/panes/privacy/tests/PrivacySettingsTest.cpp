// The Privacy page: the switches bound to the settings record, the edition's diagnostics row,
// the retention period kept in the preferences and pushed to the engine, the deletion of every
// recording against an engine stand-in on the state's socket, and the acknowledgements sheet.
#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <engine/supervisor/EngineIdentity.h>
#include <launcher/fake/FakeLauncher.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsToggle.h>
#include <settings/panes/privacy/PrivacySettings.h>
#include <shell/acknowledgements/AcknowledgementsSource.h>
#include <shell/acknowledgements/AcknowledgementsView.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/CapsuleButton.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/controls/PillMenu.h>
#include <ui/widgets/text/TextBlock.h>

#include <testing/WaitUntil.h>

#include <QAction>
#include <QJsonDocument>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ravlo::settings {
namespace {

using ravlo::testing::EngineStandIn;

// The reader behind the fixture's acknowledgements source. It always reports that there is no
// document, so a sheet that loads through it ends in the phase `unwritten`, which the sheet test
// waits for.
class NoDocument final : public shell::DocumentReader {
public:
    std::optional<QByteArray> read() override { return std::nullopt; }
};

class PrivacySettingsTest : public ui::testing::UiTest {
protected:
    // Builds the state on fake components, in an order the pieces depend on: the preferences come
    // first because the fakes take a plain pointer to them, and the state then takes the
    // components moved out of the fakes. The fakes object itself ends with this method.
    void SetUp() override
    {
        UiTest::SetUp();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        EngineIdentity::shared().setPid(::getpid());
    }
    // The page goes first because it holds a reference to the state, and the state goes last of
    // the three. The engine identity is shared by the whole process, so its pid is cleared here or
    // it would carry over into the next test.
    void TearDown() override
    {
        page.reset();
        engine.reset();
        state.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        UiTest::TearDown();
    }

    void startEngine() { engine = std::make_unique<EngineStandIn>(state->supervisor().socketPath().toStdString()); }

    // Builds the page in place of any earlier one, which is destroyed first. Calling it a second
    // time in a test therefore shows what a new page picks up from the state and preferences that
    // stayed.
    void makePage(Edition::Kind edition = Edition::Kind::Standard)
    {
        page.reset();
        page = std::make_unique<PrivacySettings>(*state, acknowledgements, launcher, edition);
        // The height is asked for the same 600 that is set as the width, since the page's height
        // depends on its width.
        page->resize(600, page->heightForWidth(600));
    }

    // Chooses the menu item labelled `label`.
    void choose(const QString &label)
    {
        // Triggers the action directly, without opening the menu. A label that no item has
        // triggers nothing, so a misspelt one shows up only in the checks that follow the call.
        for (QAction *item : page->retentionMenu()->menu()->actions())
            if (item->text() == label)
                item->trigger();
    }

    QString deleteTitle() const { return page->deleteRow()->title(); }

    // Declared first and so destroyed last: the preferences file lies in this folder and the fakes
    // are given it too.
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<EngineStandIn> engine;
    shell::AcknowledgementsSource acknowledgements{std::make_unique<NoDocument>(), QString()};
    FakeLauncher launcher;
    std::unique_ptr<PrivacySettings> page;
};

// Builds both editions in one test. The row exists in each of them with its own title and help
// text; only the switch depends on the edition.
TEST_F(PrivacySettingsTest, TheDiagnosticsRowFollowsTheEdition)
{
    makePage(Edition::Kind::Enterprise);
    EXPECT_EQ(page->diagnosticsToggle(), nullptr) << "no switch in the enterprise edition";
    EXPECT_EQ(page->diagnosticsRow()->title(), QStringLiteral("This build measures nothing"));
    EXPECT_EQ(page->diagnosticsRow()->helpText()->text(),
              QStringLiteral("No diagnostics, ever. There is nothing to switch off."));

    makePage(Edition::Kind::Standard);
    ASSERT_NE(page->diagnosticsToggle(), nullptr);
    EXPECT_EQ(page->diagnosticsRow()->title(), QStringLiteral("Share diagnostics"));
    EXPECT_EQ(page->diagnosticsRow()->helpText()->text(),
              QStringLiteral("Crash types and timings, linked to your account. Never content."));
}

// Checks both directions of the binding for each switch: a click writes the record, and a record
// written through the state moves the switch. The field is a pointer to member, so one loop body
// serves both cases.
TEST_F(PrivacySettingsTest, EachSwitchWritesItsFieldAndFollowsTheRecord)
{
    makePage();
    const struct {
        SettingsToggle *toggle;
        bool Settings::*field;
    } cases[] = {
        {page->keepToggle(), &Settings::retainAudio},
        {page->diagnosticsToggle(), &Settings::shareDiagnostics},
    };
    for (const auto &c : cases) {
        const Settings before = state->settings();
        // The click below turns the switch off, so the expected `false` holds only if it starts
        // on.
        ASSERT_TRUE(c.toggle->isOn());
        ui::testing::click(*c.toggle);
        Settings expected = before;
        expected.*c.field = false;
        // Compares the whole record, not just the field, so a switch that also wrote a
        // neighbouring field would fail here.
        EXPECT_EQ(state->settings(), expected) << "only its own field changes";

        Settings elsewhere = state->settings();
        elsewhere.*c.field = true;
        // Written through the state, not the switch. It also sets the field back to true before
        // the next case takes its copy of the record.
        state->setSettings(elsewhere);
        EXPECT_TRUE(c.toggle->isOn()) << "a change elsewhere shows at once";
    }
}

TEST_F(PrivacySettingsTest, TheRetentionIsStoredPushedAndShownAgain)
{
    startEngine();
    makePage();
    EXPECT_EQ(page->retentionDays(), 90) << "90 days at first";
    EXPECT_EQ(page->retentionMenu()->currentLabel(), QStringLiteral("90 days"));

    // Choosing what is already shown must do nothing at all: no push is queued and the key stays
    // absent, so the 90 days on show are still the default and not a stored choice.
    choose(QStringLiteral("90 days"));
    EXPECT_EQ(state->configPushes().pending(), 0) << "the same choice sends nothing";
    EXPECT_FALSE(preferences->contains(PreferenceKey::retentionDays));

    // Two choices with no wait between them. Both must reach the engine, 7 before 3650; sending
    // only the latest would fail the comparison below.
    choose(QStringLiteral("7 days"));
    choose(QStringLiteral("Never"));
    EXPECT_EQ(page->retentionDays(), 3650);
    EXPECT_EQ(page->retentionMenu()->currentLabel(), QStringLiteral("Never"));
    EXPECT_EQ(preferences->value(PreferenceKey::retentionDays), QJsonValue(3650));
    ASSERT_TRUE(waitUntil([&] { return state->configPushes().pending() == 0; }));
    std::vector<QByteArray> pushes;
    for (const QJsonObject &request : engine->requests()) {
        EXPECT_EQ(request.value(QStringLiteral("op")).toString(), QStringLiteral("config_set"));
        // Compact JSON turns each request's parameters into one line, so the comparison covers the
        // full nesting and would catch an extra key.
        pushes.push_back(
            QJsonDocument(request.value(QStringLiteral("params")).toObject()).toJson(QJsonDocument::Compact));
    }
    EXPECT_EQ(pushes, (std::vector<QByteArray>{R"({"config":{"storage":{"retention_days":7}}})",
                                               R"({"config":{"storage":{"retention_days":3650}}})"}))
        << "in the order chosen";

    // The state and preferences stay while the page is replaced, so the 3650 seen now was read
    // back from the stored value.
    makePage();
    EXPECT_EQ(page->retentionDays(), 3650) << "shown again when the page is built";
    EXPECT_EQ(page->retentionMenu()->currentLabel(), QStringLiteral("Never"));
}

TEST_F(PrivacySettingsTest, AStoredRetentionThatIsNoChoiceReadsAsNinetyDays)
{
    // Each value misses the menu's choices in its own way: 45 is a whole number that is not
    // offered, 7.5 would become 7 if cut to an integer, "7" is a string, -1 is negative, 1e300 is
    // beyond any int, and true is not a number.
    for (const QJsonValue &stored : {QJsonValue(45), QJsonValue(7.5), QJsonValue(QStringLiteral("7")), QJsonValue(-1),
                                     QJsonValue(1e300), QJsonValue(true)}) {
        preferences->setValue(PreferenceKey::retentionDays, stored);
        EXPECT_EQ(PrivacySettings::storedRetentionDays(*preferences), 90)
            << stored.toVariant().toString().toStdString();
    }
    // A value that is a choice comes back as it is, which shows that 90 is a fallback and not a
    // constant answer.
    preferences->setValue(PreferenceKey::retentionDays, 30);
    EXPECT_EQ(PrivacySettings::storedRetentionDays(*preferences), 30);
}

TEST_F(PrivacySettingsTest, ADeletionShowsHowManyRecordingsWent)
{
    startEngine();
    makePage();
    EXPECT_EQ(deleteTitle(), QStringLiteral("Delete all recordings now"));
    // Replies and the titles they lead to. A fraction is cut, so 3.9 shows 3; a missing count, a
    // string or a number too large for the counter shows 0, and the deletion still counts as a
    // success.
    const struct {
        std::string reply;
        QString title;
    } cases[] = {
        {R"({"ok":true,"removed":1})", QStringLiteral("Deleted 1 recordings")},
        {R"({"ok":true,"removed":12})", QStringLiteral("Deleted 12 recordings")},
        {R"({"ok":true})", QStringLiteral("Deleted 0 recordings")},
        {R"({"ok":true,"removed":3.9})", QStringLiteral("Deleted 3 recordings")},
        {R"({"ok":true,"removed":"5"})", QStringLiteral("Deleted 0 recordings")},
        {R"({"ok":true,"removed":1e300})", QStringLiteral("Deleted 0 recordings")},
    };
    // The reply is set before the click so that it is ready when the request arrives. A click
    // hands back no future, so this first deletion is followed through the title instead.
    engine->reply(QStringLiteral("prune_audio"), cases[0].reply);
    page->deleteRow()->button()->click();
    ASSERT_TRUE(waitUntil([&] { return deleteTitle() == cases[0].title; })) << "the button deletes";
    EXPECT_TRUE(page->deleteRow()->isActionEnabled()) << "and stays enabled";
    for (const auto &c : cases) {
        engine->reply(QStringLiteral("prune_audio"), c.reply);
        QFuture<void> deletion = page->deleteRecordings();
        // Waits on the future and not the title: the first case expects the title the click
        // already left, so the title alone could not tell that this deletion is done.
        ASSERT_TRUE(waitUntil([&] { return deletion.isFinished(); }));
        EXPECT_EQ(deleteTitle(), c.title) << c.reply;
    }
    engine->reply(QStringLiteral("prune_audio"), R"({"ok":false,"error":"disk full"})");
    // The future finishes for a refused request as well. The title to compare with is the one left
    // by the last case, 0 recordings.
    QFuture<void> refused = page->deleteRecordings();
    ASSERT_TRUE(waitUntil([&] { return refused.isFinished(); }));
    EXPECT_EQ(deleteTitle(), QStringLiteral("Deleted 0 recordings")) << "a failure keeps the last number";
    // Covers the requests from the click, the loop and the refused deletion; each must carry empty
    // parameters.
    for (const QJsonObject &request : engine->requests())
        EXPECT_TRUE(request.value(QStringLiteral("params")).toObject().isEmpty()) << "no period is sent";
}

// startEngine() is not called, so nothing answers. The future must finish all the same, and
// pruned() stays empty, which is different from a deletion that removed 0.
TEST_F(PrivacySettingsTest, WithTheEngineDownTheDeleteTitleStays)
{
    makePage();
    QFuture<void> deletion = page->deleteRecordings();
    ASSERT_TRUE(waitUntil([&] { return deletion.isFinished(); }));
    EXPECT_EQ(deleteTitle(), QStringLiteral("Delete all recordings now"));
    EXPECT_FALSE(page->pruned().has_value());
}

TEST_F(PrivacySettingsTest, TheAcknowledgementsSheetIsWindowModalOverTheMainWindow)
{
    QWidget mainWindow;
    auto *layout = new QVBoxLayout(&mainWindow);
    // The layout makes the page a child of the window, which destroys it at the end of the test,
    // before TearDown() resets the state it refers to. The fixture's own `page` stays null here.
    auto *privacy = new PrivacySettings(*state, acknowledgements, launcher, Edition::Kind::Standard);
    layout->addWidget(privacy);
    mainWindow.resize(700, 900);
    mainWindow.show();

    privacy->acknowledgementsRow()->button()->click();
    shell::AcknowledgementsView *sheet = privacy->acknowledgementsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &mainWindow);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    // Loading is awaited, since the phase need not be reached when the click returns. NoDocument
    // has nothing to give, hence `unwritten`.
    ASSERT_TRUE(waitUntil([&] { return sheet->phase() == shell::AcknowledgementsView::Phase::unwritten; }))
        << "a fresh sheet loads the document itself";

    // click() presses the button from code, so it works even while the modal sheet keeps the
    // pointer away from the window.
    privacy->acknowledgementsRow()->button()->click();
    EXPECT_EQ(privacy->acknowledgementsSheet(), sheet) << "one sheet at a time";

    sheet->doneButton()->click();
    // The page holds the sheet in a QPointer, which turns null when the sheet is destroyed, so the
    // deletion may come some turns of the event loop after the click.
    ASSERT_TRUE(waitUntil([&] { return privacy->acknowledgementsSheet() == nullptr; })) << "closed and gone";
}

} // namespace
} // namespace ravlo::settings
