#pragma once

#include "base/tests/RecordingTelemetry.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsToggle.h>
#include <settings/panes/general/GeneralSettings.h>
#include <settings/panes/general/LoginItem.h>

#include <launcher/fake/FakeLauncher.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/text/TextBlock.h>

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ravlo::settings::testing {

// The General page over a state on fakes, with a recording launcher and telemetry, the XDG config
// home in a temporary folder (so the login item is the test's own) and a run that knows no login
// item state yet. The page is laid out and shown, as the frame shows it. A test that sets
// `updates` before making the page gives it that updater.
class GeneralPageFixture : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        LoginItem::setLastKnown(std::nullopt);
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, telemetry, std::move(fakes.components));
    }

    void TearDown() override
    {
        page.reset();
        state.reset();
        LoginItem::setLastKnown(std::nullopt);
        if (hadConfigHome_)
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
        else
            qunsetenv("XDG_CONFIG_HOME");
        UiTest::TearDown();
    }

    QString configHome() const { return folder.filePath("config-home"); }
    QString entryPath() const { return configHome() + QStringLiteral("/autostart/ravlo.desktop"); }

    // A new page (replacing the last one), shown unless asked not to: showing it reads the
    // login item.
    GeneralSettings &makePage(bool shown = true)
    {
        page.reset();
        page = std::make_unique<GeneralSettings>(
            *state, launcher, telemetry, [this](const QString &scene) { scenes << scene; },
            GeneralSettings::ControlSlot(), GeneralSettings::ControlSlot(), info, updates);
        page->resize(700, page->heightForWidth(700));
        if (shown)
            showPage();
        return *page;
    }

    void showPage()
    {
        page->show();
        settle();
    }

    SettingsToggle *toggle(const QString &title) const
    {
        SettingsRow *row = page->row(title);
        return row ? qobject_cast<SettingsToggle *>(row->control()) : nullptr;
    }

    SettingsAction *action(const QString &title) const { return qobject_cast<SettingsAction *>(page->row(title)); }

    // Clicks the button of the action row `title`.
    void press(const QString &title) const
    {
        SettingsAction *row = action(title);
        ASSERT_NE(row, nullptr) << title.toStdString();
        row->button()->click();
    }

    template <typename Field> void write(Field Settings::*field, Field value)
    {
        Settings settings = state->settings();
        settings.*field = value;
        state->setSettings(settings);
    }

    QTemporaryDir folder;
    ravlo::testing::RecordingTelemetry telemetry;
    FakeLauncher launcher;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<GeneralSettings> page;
    QStringList scenes;              // the windows the page opened
    UpdateChecks *updates = nullptr; // the page's updater, none by default
    QJsonObject info{{"RAVLOSupportAddress", "help@example.org"}, {"CFBundleShortVersionString", "1.4.2"}};

private:
    QByteArray savedConfigHome_;
    bool hadConfigHome_ = false;
};

} // namespace ravlo::settings::testing
