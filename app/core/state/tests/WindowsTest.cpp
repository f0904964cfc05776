// Opening windows by name: the routing table, the move to General when the settings are asked
// for, and the hand-over to the installed window opener, on a state object over fakes.

#include "core/state/Windows.h"
#include "core/state/AppState.h"
#include "core/state/tests/FakeComponents.h"

#include "base/Preferences.h"

#include "clock/fake/ManualClock.h"
#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

using namespace ravlo;

namespace {

class WindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    WindowsTest()
    {
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
    }

    // The scenes the fallback was asked to open, in order.
    Windows::OpenScene fallback()
    {
        return [this](const QString &scene) { fallbackScenes.push_back(scene); };
    }

    QTemporaryDir folder;
    ManualClock clock;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::vector<QString> fallbackScenes;
};

} // namespace

TEST(WindowsRouting, NamesGiveTheirWindowAndPane)
{
    struct Row {
        const char *name;
        const char *scene;
        std::optional<Pane> pane;
    };
    const Row rows[] = {
        {"home", "settings", Pane::home},
        {"history", "settings", Pane::history},
        {"learned", "settings", Pane::words},
        {"commands", "settings", Pane::commands},
        {"settings", "settings", std::nullopt},
        {"words", "words", std::nullopt}, // a pane's case name is not a window name
        {"Home", "Home", std::nullopt},
        {"about", "about", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Windows::scene(row.name), QString(row.scene));
        EXPECT_EQ(Windows::pane(row.name), row.pane);
    }
}

TEST(PaneTable, TitlesNameThePanesInSidebarOrder)
{
    QStringList titles;
    for (const Pane pane : kAllPanes) {
        titles << paneTitle(pane);
        EXPECT_EQ(paneNamed(paneTitle(pane)), pane);
        EXPECT_EQ(paneSubtitle(pane).isEmpty(), isContentPane(pane)) << paneTitle(pane).toStdString();
    }
    EXPECT_EQ(titles, QStringList({"Home", "History", "Your words", "Commands", "General", "Dictation", "Model",
                                   "Privacy", "Account"}));
    EXPECT_EQ(paneSubtitle(Pane::privacy), "What stays on this computer. Nothing you say leaves it.");
    EXPECT_EQ(paneNamed("your words"), std::nullopt);
}

// Asking for the settings leaves a settings pane where it is and moves a content pane to
// General.
TEST_F(WindowsTest, ShowSettingsMovesOnlyFromAContentPane)
{
    EXPECT_EQ(state->mainPane(), Pane::home); // a new state starts at Home
    for (const Pane pane : kAllPanes) {
        SCOPED_TRACE(paneTitle(pane).toStdString());
        state->setMainPane(pane);
        Windows::showSettings(*state);
        EXPECT_EQ(state->mainPane(), isContentPane(pane) ? Pane::general : pane);
    }
}

// Without an opener the fallback opens the name's window; with one, the opener gets the name
// and the fallback is not used. The pane is chosen first either way.
TEST_F(WindowsTest, ShowSelectsThePaneThenOpensThroughTheOpenerOrTheFallback)
{
    struct Row {
        const char *name;
        Pane before;
        Pane after;
        const char *scene;
    };
    const Row rows[] = {
        {"learned", Pane::model, Pane::words, "settings"},
        {"history", Pane::home, Pane::history, "settings"},
        {"settings", Pane::home, Pane::general, "settings"},
        {"settings", Pane::commands, Pane::general, "settings"},
        {"settings", Pane::model, Pane::model, "settings"},
        {"acknowledgements", Pane::history, Pane::history, "acknowledgements"},
    };
    for (const bool withOpener : {false, true}) {
        std::vector<QString> opened;
        if (withOpener)
            state->setWindowOpener([&](const QString &name) { opened.push_back(name); });
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (withOpener ? " through the opener" : " through the fallback"));
            fallbackScenes.clear();
            opened.clear();
            state->setMainPane(row.before);
            Windows::show(row.name, *state, fallback());
            EXPECT_EQ(state->mainPane(), row.after);
            if (withOpener) {
                EXPECT_EQ(opened, std::vector<QString>{row.name});
                EXPECT_TRUE(fallbackScenes.empty());
            } else {
                EXPECT_EQ(fallbackScenes, std::vector<QString>{row.scene});
            }
        }
    }
}

// The application's actions do nothing until they are set; a later opener replaces the first.
TEST_F(WindowsTest, UnsetActionsDoNothingAndAnOpenerIsReplaced)
{
    state->showHome();
    state->showSetup();
    state->openWindow("home");
    EXPECT_FALSE(state->hasWindowOpener());

    int homes = 0;
    int setups = 0;
    std::vector<QString> first;
    std::vector<QString> second;
    state->setShowHome([&] { ++homes; });
    state->setShowSetup([&] { ++setups; });
    state->setWindowOpener([&](const QString &name) { first.push_back(name); });
    state->setWindowOpener([&](const QString &name) { second.push_back(name); });
    state->showHome();
    state->showSetup();
    state->showSetup();
    state->openWindow("history");
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(setups, 2);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<QString>{"history"});
}

// The account's changes reach the state's observers, and only real changes.
TEST_F(WindowsTest, TheAccountStartsSignedInAndItsChangesAreForwarded)
{
    EXPECT_TRUE(state->account().isSignedIn());
    int changes = 0;
    QObject::connect(state.get(), &AppState::accountChanged, [&] { ++changes; });
    state->account().setState(AccountState::State::checking);
    EXPECT_FALSE(state->account().isSignedIn());
    state->account().setState(AccountState::State::checking);
    state->account().setState(AccountState::State::signedOut);
    state->account().setState(AccountState::State::signedIn);
    // Every assignment is passed on, the same value as well.
    EXPECT_EQ(changes, 4);
}
