// The reset of every setting, through its alert, with an engine stand-in on the state's socket:
// "Cancel" changes and sends nothing; "Reset" puts the settings back to their defaults, pushes the
// engine's copies of the rest times and of the removal of unused models, and leaves the login item.
#include "GeneralPageFixture.h"

#include "core/state/tests/EngineStandIn.h"

#include <core/state/ConfigPushes.h>
#include <engine/supervisor/EngineIdentity.h>

#include <testing/WaitUntil.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ravlo::settings {
namespace {

using ravlo::testing::EngineStandIn;

class GeneralResetTest : public testing::GeneralPageFixture {
protected:
    void SetUp() override
    {
        GeneralPageFixture::SetUp();
        engine = std::make_unique<EngineStandIn>(state->supervisor().socketPath().toStdString());
        EngineIdentity::shared().setPid(::getpid());
    }

    void TearDown() override
    {
        page.reset();
        engine.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        GeneralPageFixture::TearDown();
    }

    // Settings that differ from the defaults in every field the page and the engine care about.
    void changeEverything()
    {
        Settings settings = state->settings();
        settings.trigger = Trigger::controlOptionD;
        settings.showHUD = false;
        settings.playSounds = false;
        settings.showInDock = false;
        settings.idleSecondsPluggedIn = 30;
        settings.idleSecondsOnBattery = 14400;
        settings.removeUnusedModels = true;
        state->setSettings(settings);
    }

    // Raises the alert with the row's button and answers it with the button captioned `answer`.
    void answerAlert(const QString &answer)
    {
        press(QStringLiteral("Reset all settings"));
        ASSERT_TRUE(page->isConfirmingReset());
        QMessageBox *alert = page->resetAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Reset all settings?"));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("Every setting goes back to its default. Your dictation "
                                                           "history, learned words and voice enrolment are kept."));
        QStringList captions;
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : alert->buttons()) {
            captions << button->text();
            if (button->text() == answer)
                chosen = button;
        }
        captions.sort();
        EXPECT_EQ(captions, QStringList({QStringLiteral("Cancel"), QStringLiteral("Reset")}));
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        EXPECT_FALSE(page->isConfirmingReset());
        settle(); // the alert goes
        EXPECT_EQ(page->resetAlert(), nullptr);
    }

    // The "config" objects of the pushes received, in order.
    std::vector<QJsonObject> pushes() const
    {
        std::vector<QJsonObject> configs;
        for (const QJsonObject &request : engine->requests())
            if (request.value("op").toString() == QLatin1String(ConfigPushes::kCommand))
                configs.push_back(request.value("params").toObject().value("config").toObject());
        return configs;
    }

    std::unique_ptr<EngineStandIn> engine;
};

TEST_F(GeneralResetTest, CancelChangesNothingAndSendsNothing)
{
    changeEverything();
    const Settings before = state->settings();
    makePage();
    answerAlert(QStringLiteral("Cancel"));
    EXPECT_EQ(state->settings(), before);
    EXPECT_EQ(state->configPushes().pending(), 0); // a push would be queued at once
    EXPECT_FALSE(toggle(QStringLiteral("Play sounds"))->isOn());
}

TEST_F(GeneralResetTest, ResetRestoresTheDefaultsAndPushesTheEnginesCopiesOfThem)
{
    changeEverything();
    makePage();
    answerAlert(QStringLiteral("Reset"));

    EXPECT_EQ(state->settings(), Settings());
    for (const char *title : {"Floating indicator", "Play sounds", "Show in the taskbar"})
        EXPECT_TRUE(toggle(QString::fromUtf8(title))->isOn()) << title;
    EXPECT_EQ(page->row(QStringLiteral("Start dictation with"))->helpText()->text(),
              QStringLiteral("Hold to talk. Double-tap for hands-free."));

    ASSERT_TRUE(waitUntil([&] { return pushes().size() == 2 && state->configPushes().pending() == 0; }));
    const std::vector<QJsonObject> configs = pushes();
    EXPECT_EQ(configs[0],
              QJsonObject(
                  {{"lifecycle", QJsonObject({{"idle_seconds_plugged_in", 300}, {"idle_seconds_on_battery", 300}})}}));
    EXPECT_EQ(configs[1], QJsonObject({{"storage", QJsonObject({{"remove_unused_models", false}})}}));
}

TEST_F(GeneralResetTest, ResetLeavesTheLoginItemAndItsSwitch)
{
    makePage();
    SettingsToggle *launch = toggle(QStringLiteral("Launch at login"));
    launch->click();
    ASSERT_TRUE(waitUntil([&] { return state->settings().launchAtLogin; }));

    answerAlert(QStringLiteral("Reset"));
    EXPECT_FALSE(state->settings().launchAtLogin); // the record's copy is back to its default
    EXPECT_TRUE(QFileInfo::exists(entryPath()));
    EXPECT_TRUE(LoginItem::isEnabledAt(entryPath()));
    EXPECT_TRUE(page->launchesAtLogin());
    EXPECT_TRUE(launch->isOn());
}

} // namespace
} // namespace ravlo::settings
