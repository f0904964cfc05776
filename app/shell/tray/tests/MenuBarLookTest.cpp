// The tray panel's decisions: the header over the account, the engine's status, the grants,
// the dictation state, the trigger and the build; the lower sections over the history, the
// learned words, today's figures and the models' residency; the age of a recent dictation.

#include "TrayFixtures.h"

#include <shell/tray/MenuBarLook.h>
#include <shell/tray/RecentRow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace ravlo::shell {
namespace {

using testing::entries;
using testing::readyFacts;
using testing::term;
using Line = MenuBarLook::Line;
using Tone = MenuBarLook::Tone;
using Card = MenuBarLook::PermissionCard;
using ui::AuraMood;

// What the header and the cards show in one situation.
struct Header {
    QString title;
    Line line;
    QString lineText; // loading and status lines; for the ready line the verb and the key, "Hold|right Ctrl"
    // Danger goes with a load error while signed in. It stays during a dictation, but a signed-out
    // panel keeps the ordinary tone.
    Tone tone;
    AuraMood mood;
    // The three flags are, in order: Accessibility granted but stale, microphone missing,
    // Accessibility missing. Empty means no card at all.
    std::optional<Card> card;
    // The whole sentence on the card about the system's own use of the fn key, or empty when there
    // is no such card.
    std::optional<QString> fnCard;
    // Follows the account alone, even during a dictation; in every row of the table it is the
    // opposite of the gear.
    bool signIn;
    bool gear;
};

// One row of the table: a name that is printed when a check fails, a change to otherwise ready
// facts, and the complete header expected from it.
struct Situation {
    const char *name;
    std::function<void(PanelFacts &)> change; // applied to readyFacts()
    Header expected;
};

// Being signed in is a single yes or no in these facts, so an account still being checked and one
// that is signed out are the same situation here.
void signedOut(PanelFacts &f)
{
    f.signedIn = false;
}

void listening(PanelFacts &f)
{
    f.strellState = StrellState::listening();
}

// Readiness is a parameter because a load error has to be reported even when the engine says it is
// ready; the table has a row for each.
EngineStatus failed(const QString &error, bool ready)
{
    EngineStatus status;
    status.ready = ready;
    status.loadError = error;
    return status;
}

// Sets no load error, so the engine reads as still waking up. An empty message makes the line fall
// back to the general loading text.
EngineStatus loading(const QString &message)
{
    EngineStatus status;
    status.ready = false;
    status.job.message = message;
    return status;
}

// The loading line when there is nothing more exact to say: either no status has arrived or the
// status has no job message.
const QString kLoading = QStringLiteral("Loading the model on this computer");
const QString kSignIn = QStringLiteral("Sign in to start dictating");
// Fits a trigger that is held. A double-tap or a combination ends by pressing again, so those rows
// expect another sentence with the key's name in it.
const QString kLetGo = QStringLiteral("Speak, then let go");
// Stands for the triggers that are pressed once to start and once to stop: the verb is "Press" and
// the key reads "Ctrl+Alt+D".
const Trigger kCombination = Trigger::controlOptionD;

// Every row sets one situation on top of the ready facts.
const std::vector<Situation> &situations()
{
    // Built on the first call and kept, so the returned reference stays valid. The rows do not
    // depend on their order, since each change is applied to fresh facts.
    static const std::vector<Situation> table = {
        {"ready",
         [](PanelFacts &) {},
         {"Ready", Line::ready, "Hold|right Ctrl", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"ready, double-tap",
         [](PanelFacts &f) { f.trigger = Trigger::fnDoubleTap; },
         {"Ready", Line::ready, "Double-tap|right Ctrl", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"ready, toggled combination",
         [](PanelFacts &f) { f.trigger = kCombination; },
         {"Ready", Line::ready, "Press|Ctrl+Alt+D", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"ready after Use right Alt",
         [](PanelFacts &f) { f.trigger = Trigger::rightOptionHold; },
         {"Ready", Line::ready, "Hold|right Alt", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"states that are not dictating read as resting",
         [](PanelFacts &f) { f.strellState = StrellState::preparing(); },
         {"Ready", Line::ready, "Hold|right Ctrl", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"an error shown in the HUD is not dictating",
         [](PanelFacts &f) { f.strellState = StrellState::error(QStringLiteral("Couldn't type")); },
         {"Ready", Line::ready, "Hold|right Ctrl", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"inserting is not writing",
         [](PanelFacts &f) { f.strellState = StrellState::inserting(); },
         {"Ready", Line::ready, "Hold|right Ctrl", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},

        {"checking counts as signed out",
         signedOut,
         {"Signed out", Line::status, kSignIn, Tone::ink2, AuraMood::Attention, {}, {}, true, false}},
        {"signed out before the engine answered",
         [](PanelFacts &f) {
             // While signed in, a missing status reads "Starting". Signed out, the account comes
             // first and the panel asks for the sign-in without waiting for the engine.
             signedOut(f);
             f.status.reset();
         },
         {"Signed out", Line::status, kSignIn, Tone::ink2, AuraMood::Attention, {}, {}, true, false}},
        {"signed out with a load error: no danger while signed out",
         [](PanelFacts &f) {
             // The same failure gives "Something went wrong" in the danger tone to someone signed
             // in; here the account decides the title, the line and the tone.
             signedOut(f);
             f.status = failed(QStringLiteral("The model is damaged."), false);
         },
         {"Signed out", Line::status, kSignIn, Tone::ink2, AuraMood::Attention, {}, {}, true, false}},
        {"signed out and missing grants: no card",
         [](PanelFacts &f) {
             // Empty permissions mean that both grants are missing, which gives a card with two
             // requests while signed in. Signed out, the card is left out because signing in comes
             // first.
             signedOut(f);
             f.permissions = {};
         },
         {"Signed out", Line::status, kSignIn, Tone::ink2, AuraMood::Attention, {}, {}, true, false}},
        {"a dictation while signed out keeps Sign in",
         [](PanelFacts &f) {
             // The dictation takes over the title, the line and the mood, but the way to sign in
             // has to stay, so that part still follows the account.
             signedOut(f);
             listening(f);
         },
         {"Listening", Line::status, kLetGo, Tone::ink2, AuraMood::Listening, {}, {}, true, false}},

        {"no status yet",
         [](PanelFacts &f) { f.status.reset(); },
         {"Starting", Line::loading, kLoading, Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"not ready without a job message",
         [](PanelFacts &f) { f.status = loading(QString()); },
         {"Waking up", Line::loading, kLoading, Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"not ready with a job message",
         [](PanelFacts &f) { f.status = loading(QStringLiteral("Loading the speech model, 2 of 3")); },
         {"Waking up",
          Line::loading,
          "Loading the speech model, 2 of 3",
          Tone::ink2,
          AuraMood::Calm,
          {},
          {},
          false,
          true}},
        {"a load error",
         [](PanelFacts &f) { f.status = failed(QStringLiteral("The model is damaged."), false); },
         {"Something went wrong",
          Line::status,
          "The model is damaged.",
          Tone::danger,
          AuraMood::Attention,
          {},
          {},
          false,
          true}},
        {"a load error with a ready engine",
         [](PanelFacts &f) { f.status = failed(QStringLiteral("The model is damaged."), true); },
         {"Something went wrong",
          Line::status,
          "The model is damaged.",
          Tone::danger,
          AuraMood::Attention,
          {},
          {},
          false,
          true}},
        {"a load error, ready, microphone missing: the card explains",
         [](PanelFacts &f) {
             // The error keeps the title and the danger tone even though the engine is ready. The
             // line with its message gives way to the card for the missing grant.
             f.status = failed(QStringLiteral("The model is damaged."), true);
             f.permissions.microphone = false;
         },
         {"Something went wrong",
          Line::none,
          "",
          Tone::danger,
          AuraMood::Attention,
          Card{false, true, false},
          {},
          false,
          true}},

        {"microphone denied",
         [](PanelFacts &f) { f.permissions.microphone = false; },
         {"Setup isn't finished",
          Line::none,
          "",
          Tone::ink2,
          AuraMood::Attention,
          Card{false, true, false},
          {},
          false,
          true}},
        {"both grants missing, microphone first",
         [](PanelFacts &f) { f.permissions = {}; },
         {"Setup isn't finished",
          Line::none,
          "",
          Tone::ink2,
          AuraMood::Attention,
          Card{false, true, true},
          {},
          false,
          true}},
        {"Accessibility stale",
         [](PanelFacts &f) { f.permissions.accessibilityStale = true; },
         {"Learning is paused",
          Line::none,
          "",
          Tone::ink2,
          AuraMood::Attention,
          Card{true, false, false},
          {},
          false,
          true}},
        {"stale but not granted: the grant is asked for, not renewed",
         [](PanelFacts &f) {
             // The values are microphone granted, Accessibility not granted, and stale. A grant
             // that is absent cannot be renewed, so the stale mark is ignored and the card asks
             // for Accessibility as if it had never been given.
             f.permissions = {true, false, true};
         },
         {"Setup isn't finished",
          Line::none,
          "",
          Tone::ink2,
          AuraMood::Attention,
          Card{false, false, true},
          {},
          false,
          true}},
        {"still loading while Accessibility is missing: the line and the card",
         [](PanelFacts &f) {
             // The two conditions share the header: loading decides the title and the line, while
             // the missing grant adds the card and turns the mood from calm to attention.
             f.status = loading(QString());
             f.permissions.accessibility = false;
         },
         {"Waking up",
          Line::loading,
          kLoading,
          Tone::ink2,
          AuraMood::Attention,
          Card{false, false, true},
          {},
          false,
          true}},
        {"no status while Accessibility is missing",
         [](PanelFacts &f) {
             // The same mix with no status at all: only the title differs, "Starting" in place of
             // "Waking up".
             f.status.reset();
             f.permissions.accessibility = false;
         },
         {"Starting",
          Line::loading,
          kLoading,
          Tone::ink2,
          AuraMood::Attention,
          Card{false, false, true},
          {},
          false,
          true}},

        {"listening, hold",
         listening,
         {"Listening", Line::status, kLetGo, Tone::ink2, AuraMood::Listening, {}, {}, false, true}},
        {"speaking counts as dictating",
         [](PanelFacts &f) { f.strellState = StrellState::speaking(); },
         {"Listening", Line::status, kLetGo, Tone::ink2, AuraMood::Listening, {}, {}, false, true}},
        {"listening, double-tap",
         [](PanelFacts &f) {
             // A double-tap leaves no key held down, so the line must name the key to press again
             // instead of telling the user to let go.
             listening(f);
             f.trigger = Trigger::fnDoubleTap;
         },
         {"Listening",
          Line::status,
          "Speak, then press right Ctrl again",
          Tone::ink2,
          AuraMood::Listening,
          {},
          {},
          false,
          true}},
        {"listening, toggled combination",
         [](PanelFacts &f) {
             // The sentence is the double-tap one with the combination's own label put in, so the
             // key's name has to come from the trigger.
             listening(f);
             f.trigger = kCombination;
         },
         {"Listening",
          Line::status,
          "Speak, then press Ctrl+Alt+D again",
          Tone::ink2,
          AuraMood::Listening,
          {},
          {},
          false,
          true}},
        {"live typing into a named application",
         [](PanelFacts &f) {
             // Naming the application takes both facts: a build that transcribes in the
             // application, and a known target. The next two rows each leave one out and fall back
             // to the usual line for a held key.
             listening(f);
             f.transcribesInAppBuild = true;
             f.dictatingInto = QStringLiteral("Mousepad");
         },
         {"Listening", Line::status, "Writing into Mousepad", Tone::ink2, AuraMood::Listening, {}, {}, false, true}},
        {"live typing, application unknown",
         [](PanelFacts &f) {
             // The target is unknown here, so there is no name to put after "Writing into".
             listening(f);
             f.transcribesInAppBuild = true;
         },
         {"Listening", Line::status, kLetGo, Tone::ink2, AuraMood::Listening, {}, {}, false, true}},
        {"a named application without live typing",
         [](PanelFacts &f) {
             // A known target is not enough: without live typing nothing is being written there
             // yet while the user speaks.
             listening(f);
             f.dictatingInto = QStringLiteral("Mousepad");
         },
         {"Listening", Line::status, kLetGo, Tone::ink2, AuraMood::Listening, {}, {}, false, true}},
        {"listening with a load error keeps the danger tone",
         [](PanelFacts &f) {
             // Two sources meet in one header: the dictation sets the title, line and mood, and
             // the engine's error still sets the tone.
             listening(f);
             f.status = failed(QStringLiteral("The model is damaged."), false);
         },
         {"Listening", Line::status, kLetGo, Tone::danger, AuraMood::Listening, {}, {}, false, true}},
        {"listening while the card explains",
         [](PanelFacts &f) {
             // The title and the mood go on showing the dictation, but the line is dropped because
             // the card already takes up the explanation.
             listening(f);
             f.permissions.microphone = false;
         },
         {"Listening", Line::none, "", Tone::ink2, AuraMood::Listening, Card{false, true, false}, {}, false, true}},
        {"writing",
         [](PanelFacts &f) { f.strellState = StrellState::transcribing(); },
         {"Writing", Line::none, "", Tone::ink2, AuraMood::Writing, {}, {}, false, true}},
        {"writing while signed out",
         [](PanelFacts &f) {
             // Writing looks the same with or without an account; only the sign-in button and the
             // gear change places.
             signedOut(f);
             f.strellState = StrellState::transcribing();
         },
         {"Writing", Line::none, "", Tone::ink2, AuraMood::Writing, {}, {}, true, false}},

        {"fn held, the system opens the emoji picker",
         [](PanelFacts &f) { f.globeUse = GlobeKey::Use::emoji; },
         {"Ready",
          Line::ready,
          "Hold|right Ctrl",
          Tone::ink2,
          AuraMood::Calm,
          {},
          QStringLiteral("fn also opens Emoji & Symbols."),
          false,
          true}},
        {"fn double-tapped, the system switches input source",
         [](PanelFacts &f) {
             // A double-tap gets the card just as the hold in the ready facts does. The trigger
             // changes the verb of the ready line, while the card's sentence depends on what the
             // system does with the key.
             f.trigger = Trigger::fnDoubleTap;
             f.globeUse = GlobeKey::Use::inputSource;
         },
         {"Ready",
          Line::ready,
          "Double-tap|right Ctrl",
          Tone::ink2,
          AuraMood::Calm,
          {},
          QStringLiteral("fn also switches your input source."),
          false,
          true}},
        {"fn, the system dictates",
         [](PanelFacts &f) { f.globeUse = GlobeKey::Use::dictation; },
         {"Ready",
          Line::ready,
          "Hold|right Ctrl",
          Tone::ink2,
          AuraMood::Calm,
          {},
          QStringLiteral("fn also starts Linux dictation."),
          false,
          true}},
        {"fn, the system does nothing with it",
         [](PanelFacts &f) { f.globeUse = GlobeKey::Use::nothing; },
         {"Ready", Line::ready, "Hold|right Ctrl", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"right Super: no fn card whatever the system does",
         [](PanelFacts &f) {
             // The system's use of fn matters only if the trigger is an fn one. With this trigger
             // the same setting that gave a card above gives none.
             f.trigger = Trigger::rightCommandHold;
             f.globeUse = GlobeKey::Use::emoji;
         },
         {"Ready", Line::ready, "Hold|right Super", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"a combination: no fn card",
         [](PanelFacts &f) {
             f.trigger = kCombination;
             f.globeUse = GlobeKey::Use::emoji;
         },
         {"Ready", Line::ready, "Press|Ctrl+Alt+D", Tone::ink2, AuraMood::Calm, {}, {}, false, true}},
        {"a missing grant takes the fn card's place",
         [](PanelFacts &f) {
             // Both cards would apply here. The missing grant wins and the fn card is left out, so
             // the panel never shows two cards at once in this table.
             f.globeUse = GlobeKey::Use::emoji;
             f.permissions.accessibility = false;
         },
         {"Setup isn't finished",
          Line::none,
          "",
          Tone::ink2,
          AuraMood::Attention,
          Card{false, false, true},
          {},
          false,
          true}},
        {"signed out: no fn card",
         [](PanelFacts &f) {
             // The fn card needs a signed-in account too, like the permission card.
             signedOut(f);
             f.globeUse = GlobeKey::Use::emoji;
         },
         {"Signed out", Line::status, kSignIn, Tone::ink2, AuraMood::Attention, {}, {}, true, false}},
    };
    return table;
}

TEST(MenuBarLookTest, TheHeaderAndTheCardsFollowTheSituation)
{
    for (const Situation &situation : situations()) {
        SCOPED_TRACE(situation.name);
        // Fresh facts for every row, so that what one row changes cannot leak into the next.
        PanelFacts facts = readyFacts();
        situation.change(facts);
        const MenuBarLook look = MenuBarLook::of(facts);
        const Header &want = situation.expected;
        EXPECT_EQ(look.title, want.title);
        EXPECT_EQ(look.line, want.line);
        // A ready line is made of a verb and a key held apart. They are joined with a bar here so
        // that one expected text covers both, as in "Hold|right Ctrl"; lineText is not checked for
        // such rows.
        if (want.line == Line::ready)
            EXPECT_EQ(look.readyVerb + QLatin1Char('|') + look.readyKey, want.lineText);
        else
            EXPECT_EQ(look.lineText, want.lineText);
        EXPECT_EQ(look.tone, want.tone);
        // Prints the mood's name on failure, which says more than its number would.
        EXPECT_EQ(look.orbMood, want.mood) << ui::auraMoodName(look.orbMood);
        EXPECT_EQ(look.permissionCard, want.card);
        EXPECT_EQ(look.fnCard, want.fnCard);
        EXPECT_EQ(look.signIn, want.signIn);
        EXPECT_EQ(look.gear, want.gear);
        // The signed-in section and its pieces exist only while signed in; the figures give way
        // to the permission card.
        EXPECT_EQ(look.signedInSection, facts.signedIn);
        EXPECT_EQ(look.openApp, facts.signedIn);
        // Only the permission card displaces today's figures: with the microphone denied they are
        // gone, while with just an fn card they remain.
        EXPECT_EQ(look.today, facts.signedIn && !want.card);
    }
}

TEST(MenuBarLookTest, TheRecentListShowsAtMostThreeEntriesOrTheHint)
{
    // A fixed moment, so that the entries are the same on every run.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'760'000'000);
    PanelFacts facts = readyFacts();

    MenuBarLook look = MenuBarLook::of(facts);
    EXPECT_TRUE(look.recent.isEmpty());
    EXPECT_FALSE(look.historyLink);
    // The hint uses the verb and the key of the current trigger, so it changes from "Hold right
    // Ctrl" to "Press Ctrl+Alt+D" with the setting and never names a key that would do nothing.
    EXPECT_EQ(look.emptyHint, QStringLiteral("Hold right Ctrl anywhere and start speaking."));
    facts.trigger = kCombination;
    EXPECT_EQ(MenuBarLook::of(facts).emptyHint, QStringLiteral("Press Ctrl+Alt+D anywhere and start speaking."));

    // One entry is already enough to replace the hint with the list and to offer the link to the
    // full history.
    facts.history = entries(1, now);
    look = MenuBarLook::of(facts);
    EXPECT_EQ(look.recent, facts.history);
    EXPECT_TRUE(look.historyLink);
    EXPECT_TRUE(look.emptyHint.isEmpty());

    // Of five entries the first three remain, in the order given: the look cuts the list and does
    // not sort it.
    facts.history = entries(5, now);
    look = MenuBarLook::of(facts);
    EXPECT_EQ(look.recent, facts.history.mid(0, 3));
    EXPECT_TRUE(look.historyLink);

    // The list belongs to the signed-in section, also under the permission card.
    facts.permissions.microphone = false;
    // The same five entries are still in the facts. A permission card leaves the three rows in
    // place, and signing out below empties the list without the history itself being touched.
    EXPECT_EQ(MenuBarLook::of(facts).recent.size(), 3);
    facts.signedIn = false;
    EXPECT_TRUE(MenuBarLook::of(facts).recent.isEmpty());
    EXPECT_FALSE(MenuBarLook::of(facts).historyLink);
}

TEST(MenuBarLookTest, TheLearnedRowCountsActiveWordsAndNamesThreeEnabledTerms)
{
    struct Case {
        const char *name;
        std::optional<DictionaryReply> dictionary;
        std::optional<MenuBarLook::Learned> expected;
    };
    // Puts the active count first for easier reading of the table; the reply itself takes the
    // terms first and the count second.
    const auto reply = [](qint64 active, std::vector<DictionaryTerm> terms) {
        return DictionaryReply{std::move(terms), active};
    };
    // The count in the title is the reply's own number, not the number of terms: 1234 with no
    // terms still gives a row, and 0 with an enabled term gives none. The names come from the
    // enabled terms alone, so in the case of four "Off" is skipped, "Alpha, Beta, Gamma" are taken
    // and "Delta" is one too many.
    const std::vector<Case> cases = {
        {"no dictionary yet", std::nullopt, std::nullopt},
        {"nothing active", reply(0, {term("a", "Alpha", true)}), std::nullopt},
        {"one word", reply(1, {term("kay", "Kay", true)}), MenuBarLook::Learned{"1 word learned from you", "Kay"}},
        {"twelve, none enabled", reply(12, {term("a", "Alpha", false), term("b", "Beta", false)}),
         MenuBarLook::Learned{"12 words learned from you", std::nullopt}},
        {"four enabled, among disabled ones: the first three in order",
         reply(4, {term("a", "Alpha", true), term("x", "Off", false), term("b", "Beta", true), term("c", "Gamma", true),
                   term("d", "Delta", true)}),
         MenuBarLook::Learned{"4 words learned from you", "Alpha, Beta, Gamma"}},
        {"a large count has no separators", reply(1234, {}),
         MenuBarLook::Learned{"1234 words learned from you", std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PanelFacts facts = readyFacts();
        facts.dictionary = c.dictionary;
        // Compares the optionals as a whole, so an expected absence fails if a row appears, and
        // the absence of names inside a row is checked as well.
        EXPECT_EQ(MenuBarLook::of(facts).learned, c.expected);
    }
}

TEST(MenuBarLookTest, TodaysWordsAreGroupedInTheLocaleAndTheRateShownAsHeld)
{
    // Both locales are named outright, because the machine's own locale could group the figures in
    // another way.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(MenuBarLook::groupedWords(1234, english), QStringLiteral("1,234"));
    EXPECT_EQ(MenuBarLook::groupedWords(1234567, english), QStringLiteral("1,234,567"));
    EXPECT_EQ(MenuBarLook::groupedWords(1234, german), QStringLiteral("1.234"));
    EXPECT_EQ(MenuBarLook::groupedWords(0, german), QStringLiteral("0"));
    // A locale told to leave the separator out still groups: the figure is always grouped.
    QLocale bare = english;
    bare.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(MenuBarLook::groupedWords(1234, bare), QStringLiteral("1,234"));

    PanelFacts facts = readyFacts();
    facts.todayWords = 1234;
    // The rate arrives as finished text and has to come out unchanged, even when it is a dash and
    // not a number. The word count beside it is formatted, in the locale passed as the second
    // argument.
    facts.wordsPerMinute = QStringLiteral("—");
    const MenuBarLook look = MenuBarLook::of(facts, german);
    EXPECT_EQ(look.todayWords, QStringLiteral("1.234"));
    EXPECT_EQ(look.wordsPerMinute, QStringLiteral("—"));
}

TEST(MenuBarLookTest, TheFreeButtonShowsWhileEitherModelIsResidentWithAFullStop)
{
    struct Case {
        const char *name;
        bool signedIn;
        // Three states are needed: without a status nothing is known about the engine's model,
        // which is not the same fact as a model that is not loaded.
        std::optional<bool> engineResident; // none: no status
        bool appResident;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"nothing resident", true, false, false, false},
        {"the engine holds its model", true, true, false, true},
        {"the in-process model only", true, false, true, true},
        {"both", true, true, true, true},
        {"no status, the in-process model loaded", true, std::nullopt, true, true},
        {"no status, nothing loaded", true, std::nullopt, false, false},
        {"signed out, a model resident", false, true, false, true},
        {"signed out, nothing resident", false, false, false, false},
    };
    // A default-constructed QLocale is the current default, kept here to be put back at the end.
    const QLocale previous;
    // German writes a decimal comma, so "Free 2.7 GB" can only come out if the title ignores the
    // default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PanelFacts facts = readyFacts();
        facts.signedIn = c.signedIn;
        facts.modelMemoryGb = 2.7;
        // Without a value the whole status is removed, and the in-process model alone then decides
        // whether the button shows.
        if (c.engineResident)
            facts.status->lifecycle.resident = *c.engineResident;
        else
            facts.status.reset();
        facts.appModelResident = c.appResident;
        const MenuBarLook look = MenuBarLook::of(facts);
        // Signing out does not hide the button while a model is resident, since the memory is in
        // use either way. The check below shows that opening the application does depend on the
        // account.
        EXPECT_EQ(look.freeModel, c.shown ? std::optional<QString>(QStringLiteral("Free 2.7 GB")) : std::nullopt);
        EXPECT_EQ(look.openApp, c.signedIn);
    }
    // The default locale belongs to the whole process, so leaving the German one in place would
    // change the tests that run after this one.
    QLocale::setDefault(previous);
    EXPECT_EQ(MenuBarLook::freeTitle(0.7), QStringLiteral("Free 0.7 GB"));
    // One decimal is kept: 12.24 becomes 12.2, and a value below one keeps its leading zero.
    EXPECT_EQ(MenuBarLook::freeTitle(12.24), QStringLiteral("Free 12.2 GB"));
}

TEST(MenuBarLookTest, TheAgeOfADictation)
{
    struct Case {
        double seconds;
        const char *text;
    };
    // The pairs sit on both sides of each limit. Parts are cut and not rounded: 90 / 60 = 1.5
    // gives 1 min, 3599 / 60 is just under 60 and gives 59 min, 86399 / 3600 is just under 24 and
    // gives 23 h, and 200000 / 86400 is about 2.3 and gives 2 days. Ages that make no sense end as
    // "just now", so no odd number is ever drawn.
    const Case cases[] = {
        {0, "just now"},
        {59, "just now"},
        {59.999, "just now"},
        {60, "1 min ago"},
        {90, "1 min ago"},
        {3599, "59 min ago"},
        {3600, "1 h ago"},
        {7200, "2 h ago"},
        {86399, "23 h ago"},
        {86400, "yesterday"},
        {172799, "yesterday"},
        {172800, "2 days ago"},
        {200000, "2 days ago"},
        {86400.0 * 400, "400 days ago"},
        {-1, "just now"},
        {-86400 * 3, "just now"},
        {std::nan(""), "just now"},
        {std::numeric_limits<double>::infinity(), "just now"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(RecentRow::when(c.seconds), QString::fromUtf8(c.text));
    }
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'760'000'000);
    // The dictation's date comes first and the present second; swapped, the age would be negative
    // and read "just now".
    EXPECT_EQ(RecentRow::when(now.addSecs(-3600), now), QStringLiteral("1 h ago"));
    EXPECT_EQ(RecentRow::when(now.addSecs(30), now), QStringLiteral("just now")); // in the future
    // A date that was never set has no age to count, and it must not turn into a huge number of
    // days.
    EXPECT_EQ(RecentRow::when(QDateTime(), now), QStringLiteral("just now"));
    EXPECT_EQ(RecentRow::metaLine(QStringLiteral("Mousepad"), QStringLiteral("2 h ago")),
              QStringLiteral("Mousepad · 2 h ago"));
    // Without an application name the separator goes too, so the line does not begin with a lone
    // dot.
    EXPECT_EQ(RecentRow::metaLine(std::nullopt, QStringLiteral("2 h ago")), QStringLiteral("2 h ago"));
}

} // namespace
} // namespace ravlo::shell
