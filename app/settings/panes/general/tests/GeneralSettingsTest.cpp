// The General page: the help under "Start dictation with" for every trigger and use of fn, the
// switches bound to the settings record, the Help section's actions, and "Launch at login" over
// the XDG autostart entry of a temporary config home.
#include "GeneralPageFixture.h"

#include "base/tests/LogCapture.h"

#include <testing/WaitUntil.h>
#include <ui/widgets/text/TextBlock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ravlo::settings {
namespace {

using GlobeUse = GlobeKey::Use;

// One row of the help table: a trigger and the system's use of fn go in, and `help` is the exact
// text expected out. `name` takes no part in the check and is printed when the row fails.
struct HelpCase {
    const char *name;
    Trigger trigger;
    GlobeUse use;
    const char *help;
};

TEST(GeneralShortcutHelpTest, WarnsAboutFnAloneAndOtherwiseTellsTheGesture)
{
    // Two triggers put together by hand, so that the table also has fn alone in toggle mode and a
    // key combination in hold mode.
    const Trigger fnToggle{Modifier::fn, Trigger::Mode::toggle};
    // Its counterpart is Ctrl+Alt+D, which toggles: two key combinations with different help show
    // that the text follows the mode, not the kind of key.
    const Trigger superD{Trigger::Keys{2, KeyModifiers{KeyModifiers::command}}, Trigger::Mode::hold};
    // The casts tie the numbers to the enumerators. GlobeUse(3) must give "fn also starts Linux
    // dictation.", the text that GlobeUse::dictation gives further down, so renumbering the enum
    // breaks the first rows. The rows with right Super, right Alt or a key combination carry a use
    // of fn that would warn for fn alone, and expect the plain gesture.
    const HelpCase cases[] = {
        // The system's use of fn, as its stored integers 1, 2, 3 and 0, with fn held.
        {"fn held, fn switches the input source", Trigger::fnHold, GlobeUse(1), "fn also switches your input source."},
        {"fn held, fn opens the emoji picker", Trigger::fnHold, GlobeUse(2), "fn also opens Emoji & Symbols."},
        {"fn held, fn starts the system's dictation", Trigger::fnHold, GlobeUse(3), "fn also starts Linux dictation."},
        {"fn held, fn does nothing else", Trigger::fnHold, GlobeUse(0), "Hold to talk. Double-tap for hands-free."},
        // Any mode of fn alone gets the warning.
        {"fn double-tapped, input source", Trigger::fnDoubleTap, GlobeUse::inputSource,
         "fn also switches your input source."},
        {"fn toggled, dictation", fnToggle, GlobeUse::dictation, "fn also starts Linux dictation."},
        // Each mode, without a warning.
        {"fn double-tapped, nothing", Trigger::fnDoubleTap, GlobeUse::nothing, "Tap twice to start, once to stop."},
        {"fn toggled, nothing", fnToggle, GlobeUse::nothing, "Press to start, press again to stop."},
        {"right Super held, emoji", Trigger::rightCommandHold, GlobeUse::emoji,
         "Hold to talk. Double-tap for hands-free."},
        {"right Alt held, input source", Trigger::rightOptionHold, GlobeUse::inputSource,
         "Hold to talk. Double-tap for hands-free."},
        {"Ctrl+Alt+D toggled, emoji", Trigger::controlOptionD, GlobeUse::emoji, "Press to start, press again to stop."},
        {"Super+D held, dictation", superD, GlobeUse::dictation, "Hold to talk. Double-tap for hands-free."},
    };
    // EXPECT rather than ASSERT, so one wrong text does not hide the rows after it.
    for (const HelpCase &c : cases)
        EXPECT_EQ(GeneralSettings::shortcutHelp(c.trigger, c.use), QString::fromUtf8(c.help)) << c.name;
}

// Adds nothing to the fixture and only gives these tests a suite name. The help test above does
// without it, since shortcutHelp() needs no page.
class GeneralSettingsTest : public testing::GeneralPageFixture {};

// Nothing here waits after a click or a write: the page has to follow the record before the call
// returns.
TEST_F(GeneralSettingsTest, TheShortcutHelpAndTheSwitchesFollowTheSettingsAtOnce)
{
    GeneralSettings &general = makePage();
    // The pointer is kept across the change of trigger below, so the page must put the new text
    // into this same block rather than build another one.
    ui::TextBlock *help = general.row(QStringLiteral("Start dictation with"))->helpText();
    ASSERT_NE(help, nullptr);
    // On Linux fn does nothing else: the default trigger, fn held, tells its gesture.
    EXPECT_EQ(help->text(), QStringLiteral("Hold to talk. Double-tap for hands-free."));
    // write() copies the whole record, changes one field and sets it again, which is how a change
    // from outside the page arrives.
    write(&Settings::trigger, Trigger::controlOptionD);
    EXPECT_EQ(help->text(), QStringLiteral("Press to start, press again to stop."));

    // Each title is paired with a pointer to its member, so the loop can read and write the field
    // that the switch is meant to be bound to.
    const std::pair<const char *, bool Settings::*> bound[] = {
        {"Floating indicator", &Settings::showHUD},
        {"Play sounds", &Settings::playSounds},
        {"Show in the taskbar", &Settings::showInDock},
    };
    // Both directions are checked for each switch. It starts on, the click must turn the field
    // false (page to record), and writing true must turn the switch on again (record to page).
    for (const auto &[title, field] : bound) {
        SettingsToggle *flip = toggle(QString::fromUtf8(title));
        ASSERT_NE(flip, nullptr) << title;
        EXPECT_TRUE(flip->isOn()) << title;
        flip->click();
        EXPECT_FALSE(state->settings().*field) << title;
        write(field, true);
        EXPECT_TRUE(flip->isOn()) << title << " shows a value written elsewhere";
    }
}

TEST_F(GeneralSettingsTest, HelpActionsOpenThePanesTheTourAndTheSupportMail)
{
    GeneralSettings &general = makePage();
    int tours = 0;
    // The page only asks for the tour through this signal. It opens no window for it, hence the
    // empty `scenes` below.
    QObject::connect(&general, &GeneralSettings::tourRequested, [&tours] { ++tours; });
    press(QStringLiteral("Welcome tour"));
    EXPECT_EQ(tours, 1);
    EXPECT_TRUE(scenes.isEmpty());

    // Choosing the pane and opening the window are separate effects: the pane goes into the state,
    // the window request into `scenes`. As that list was empty before, its two entries belong to
    // these two presses.
    press(QStringLiteral("Everything you can say"));
    EXPECT_EQ(state->mainPane(), Pane::commands);
    press(QStringLiteral("Words RAVLO has learned"));
    EXPECT_EQ(state->mainPane(), Pane::words);
    EXPECT_EQ(scenes, QStringList({QStringLiteral("settings"), QStringLiteral("settings")}));

    // The support address is the help of its row and the mail's recipient.
    ASSERT_NE(action(QStringLiteral("Contact us"))->helpText(), nullptr);
    EXPECT_EQ(action(QStringLiteral("Contact us"))->helpText()->text(), QStringLiteral("help@example.org"));
    press(QStringLiteral("Contact us"));
    // Stops the test here when no mail was opened, because front() must not be called on an empty
    // list.
    ASSERT_EQ(launcher.opened().size(), 1);
    EXPECT_EQ(launcher.opened().front().scheme(), QStringLiteral("mailto"));
    // The path of a mailto URL is the recipient alone. The subject and the body are in the query,
    // which is not checked here.
    EXPECT_EQ(launcher.opened().front().path(), QStringLiteral("help@example.org"));
    // A count of one also shows that the tour and the two pane actions above reported nothing.
    ASSERT_EQ(telemetry.captures.size(), 1u);
    EXPECT_EQ(telemetry.captures.front().event, QStringLiteral("support_opened"));
    EXPECT_TRUE(telemetry.captures.front().properties.empty());
}

TEST_F(GeneralSettingsTest, LaunchAtLoginWritesTheAutostartEntryAndRemovesItAgain)
{
    GeneralSettings &general = makePage();
    SettingsToggle *launch = toggle(QStringLiteral("Launch at login"));
    ASSERT_NE(launch, nullptr);
    // SetUp() cleared the last known state, so a value here means that this page's read has
    // answered. Waiting for it keeps that answer apart from the effects of the click.
    ASSERT_TRUE(waitUntil([] { return LoginItem::lastKnown().has_value(); })); // the read when shown
    EXPECT_FALSE(launch->isOn());

    launch->click();
    // The change may be answered after click() returns, so the test polls the record and only then
    // looks at the page, the switch and the file.
    ASSERT_TRUE(waitUntil([&] { return state->settings().launchAtLogin; }));
    EXPECT_TRUE(general.launchesAtLogin());
    EXPECT_TRUE(launch->isOn());
    EXPECT_EQ(LoginItem::lastKnown(), true);
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The entry has to start the program that wrote it, which is the test's own executable here.
    EXPECT_EQ(entry.readAll(), LoginItem::entryText(QCoreApplication::applicationFilePath()));
    entry.close();

    launch->click();
    // Turning the switch off must delete the file, not leave an entry marked as hidden.
    ASSERT_TRUE(waitUntil([&] { return !state->settings().launchAtLogin; }));
    EXPECT_FALSE(general.launchesAtLogin());
    EXPECT_FALSE(launch->isOn());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
}

TEST_F(GeneralSettingsTest, ARefusedChangeSpringsBackAndIsLogged)
{
    // A file where the autostart folder belongs: the entry cannot be written.
    ASSERT_TRUE(QDir().mkpath(configHome()));
    // An empty plain file is enough: a folder cannot be made under a name that is taken.
    QFile blocker(configHome() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    GeneralSettings &general = makePage();
    ASSERT_TRUE(waitUntil([] { return LoginItem::lastKnown().has_value(); }));
    SettingsToggle *launch = toggle(QStringLiteral("Launch at login"));
    // Created once the first read is over, so the count of warnings below covers the change alone.
    ravlo::testing::LogCapture log;
    bool answered = false;
    // The record's field is false both before and after a refused change, so polling it would tell
    // nothing. The signal marks the answer instead, and it is connected before the click so that
    // it cannot be missed.
    QObject::connect(state.get(), &AppState::settingsChanged, [&answered] { answered = true; });
    launch->click();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(launch->isOn());
    EXPECT_FALSE(general.launchesAtLogin());
    EXPECT_FALSE(state->settings().launchAtLogin);
    // A refusal leaves a known state, off, rather than an unknown one.
    EXPECT_EQ(LoginItem::lastKnown(), false);
    const std::vector<std::string> warnings = log.appWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.front(), "RAVLO: login item change failed: cannot create the folder " +
                                    (configHome() + QStringLiteral("/autostart")).toStdString());
}

TEST_F(GeneralSettingsTest, TheSwitchStartsFromTheLastKnownStateThenFromTheSettingsAndReadsTheItemWhenShown)
{
    // Before any read in this run, the settings record's copy is shown until the read answers.
    write(&Settings::launchAtLogin, true);
    // The page is not shown yet, so no read has started and the value can only be the starting
    // one. With no last known state, that is the record's true.
    GeneralSettings &first = makePage(false);
    EXPECT_TRUE(first.launchesAtLogin());
    EXPECT_TRUE(toggle(QStringLiteral("Launch at login"))->isOn());
    showPage();
    // The read overrules the record: the switch began on, and the missing entry turns it off.
    ASSERT_TRUE(waitUntil([&] { return !first.launchesAtLogin(); })); // there is no entry
    EXPECT_EQ(LoginItem::lastKnown(), false);

    // A later page starts from the state last known, and reads the entry the desktop has now.
    ASSERT_FALSE(LoginItem::setAt(entryPath(), true, QStringLiteral("/usr/bin/ravlo")));
    // This destroys the first page, so `first` must not be used from here on. setAt() wrote the
    // entry without touching the last known state, which is why the new page still starts off
    // although the file exists.
    GeneralSettings &second = makePage(false);
    EXPECT_FALSE(second.launchesAtLogin());
    showPage();
    ASSERT_TRUE(waitUntil([&] { return second.launchesAtLogin(); }));
    EXPECT_TRUE(toggle(QStringLiteral("Launch at login"))->isOn());
}

} // namespace
} // namespace ravlo::settings
