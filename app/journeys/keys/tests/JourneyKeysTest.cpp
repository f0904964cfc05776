/*
 * Checks trigger names and key sequences with tables of cases, each run in a loop under its own
 * trace label. Parsed triggers are compared as text, and posted keys through a recording poster
 * whose entries are joined into one string, so a failure prints the whole expected and actual
 * value. The recorder writes pauses as entries too, which makes the tests cover timing and order
 * without sleeping or posting real keys.
 */
#include "journeys/keys/KeyPresses.h"
#include "journeys/keys/TriggerNames.h"
#include "journeys/keys/testing/RecordingKeyPoster.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ravlo::journeys {
namespace {

using testing::RecordingKeyPoster;

// Flattens a trigger to one comparable line holding its input and its mode, such as "mod ropt
// hold" for the result of "mod:ropt:toggle". For a combination the modifiers appear as their raw
// bits, so two triggers with the same flags read the same however the flags were listed.
std::string text(const std::optional<Trigger> &trigger)
{
    // Cannot be confused with a real trigger, whose text starts with "mod " or "keys ".
    if (!trigger)
        return "none";
    std::string out;
    if (const auto *modifier = std::get_if<Modifier>(&trigger->input))
        out = "mod " + rawValue(*modifier).toStdString();
    else
        out = "keys " + std::to_string(std::get<Trigger::Keys>(trigger->input).code) + " mods " +
              std::to_string(std::get<Trigger::Keys>(trigger->input).modifiers.rawValue());
    return out + " " + rawValue(trigger->mode).toStdString();
}

TEST(TriggerNamesTest, NamesBecomeTriggers)
{
    const Trigger::Keys ctrlOptD{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}};
    // The rows pair accepted names with near misses. 65535 is the largest code that fits and 65536
    // the first that does not; "mod:2:cmd:hold" has the four pieces of a combination but the first
    // word of a modifier, so neither parser is chosen.
    const std::vector<std::pair<const char *, std::optional<Trigger>>> table = {
        {"fn_hold", Trigger::fnHold},
        {"fn_double", Trigger::fnDoubleTap},
        {"rcmd_hold", Trigger::rightCommandHold},
        {"ropt_hold", Trigger::rightOptionHold},
        {"ctrl_opt_d", Trigger::controlOptionD},
        {"FN_HOLD", std::nullopt},
        {"custom", std::nullopt},
        {"", std::nullopt},
        {"mod:ropt:toggle", Trigger{Modifier::rightOption, Trigger::Mode::hold}},
        {"mod:fn:double_tap", Trigger::fnDoubleTap},
        {"mod:lshift:hold", Trigger{Modifier::leftShift, Trigger::Mode::hold}},
        {"::mod::rctrl:double_tap:", Trigger{Modifier::rightControl, Trigger::Mode::doubleTap}},
        {"mod:caps:hold", std::nullopt},
        {"mod:fn:Hold", std::nullopt},
        {"mod:fn", std::nullopt},
        {"mod:fn:hold:x", std::nullopt},
        {"keys:2:ctrl,opt:toggle", Trigger::controlOptionD},
        {"keys:2:opt,ctrl,:toggle", Trigger::controlOptionD},
        {"keys:2:ctrl,opt:double_tap", Trigger{ctrlOptD, Trigger::Mode::hold}},
        {"keys:49:shift,cmd,fn:hold",
         Trigger{Trigger::Keys{49, KeyModifiers{KeyModifiers::shift, KeyModifiers::command}}, Trigger::Mode::hold}},
        {"keys:36::hold", std::nullopt},
        {"keys:36:none:hold", Trigger{Trigger::Keys{36, KeyModifiers{}}, Trigger::Mode::hold}},
        {"keys:65535:ctrl:toggle",
         Trigger{Trigger::Keys{65535, KeyModifiers{KeyModifiers::control}}, Trigger::Mode::toggle}},
        {"keys:70000:cmd:hold", std::nullopt},
        {"keys:65536:cmd:hold", std::nullopt},
        {"keys:x:cmd:hold", std::nullopt},
        {"keys:-2:cmd:hold", std::nullopt},
        {"keys:+2:cmd:hold", std::nullopt},
        {"keys:2:cmd:press", std::nullopt},
        {"mod:2:cmd:hold", std::nullopt},
    };
    for (const auto &[name, expected] : table) {
        SCOPED_TRACE(name);
        // Both sides go through text(), so a name that should be refused has to yield "none" and
        // not just a different trigger.
        EXPECT_EQ(text(triggerNamed(QString::fromLatin1(name))), text(expected));
    }
}

// One case for press(): the trigger and direction to pass, and the entries the recorder should
// then hold. `name` only labels a failure.
struct Sequence {
    const char *name;
    Trigger trigger;
    bool down;
    QStringList posted;
};

TEST(KeyPressesTest, APressIsTheEventsOfAUsersPress)
{
    // The same key and modifiers as the controlOptionD preset, but held: press and release each
    // post half of the sequence, where the preset posts all of it both times.
    const Trigger holdCtrlOptD{Trigger::Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}},
                               Trigger::Mode::hold};
    // With no modifiers both modifier loops post nothing, leaving only the key's own two events.
    const Trigger toggleF5{Trigger::Keys{96, KeyModifiers{}}, Trigger::Mode::toggle};
    // The flags are listed command first, yet the expected sequence starts with control: the order
    // comes from the table in KeyPresses.cpp, not from the trigger.
    const Trigger toggleAll{Trigger::Keys{0, KeyModifiers{KeyModifiers::command, KeyModifiers::shift,
                                                          KeyModifiers::option, KeyModifiers::control}},
                            Trigger::Mode::toggle};
    // Every event contributes two entries, itself and "8 ms". A toggle with two modifiers is six
    // events and so 12 entries, with four modifiers ten events and 20 entries; a double tap
    // pressed is four events plus the gap, 9 entries.
    const std::vector<Sequence> table = {
        {"a held modifier goes down", Trigger::fnHold, true, {"fn down", "8 ms"}},
        {"a held modifier comes up", Trigger::rightOptionHold, false, {"ropt up", "8 ms"}},
        {"a double tap pressed is two taps 90 ms apart",
         Trigger::fnDoubleTap,
         true,
         {"fn down", "8 ms", "fn up", "8 ms", "90 ms", "fn down", "8 ms", "fn up", "8 ms"}},
        {"a double tap released is one tap", Trigger::fnDoubleTap, false, {"fn down", "8 ms", "fn up", "8 ms"}},
        {"a toggle pressed is one click with its modifiers around the key",
         Trigger::controlOptionD,
         true,
         {"lctrl down", "8 ms", "lopt down", "8 ms", "key 2 down", "8 ms", "key 2 up", "8 ms", "lopt up", "8 ms",
          "lctrl up", "8 ms"}},
        {"a toggle released is one click too",
         Trigger::controlOptionD,
         false,
         {"lctrl down", "8 ms", "lopt down", "8 ms", "key 2 down", "8 ms", "key 2 up", "8 ms", "lopt up", "8 ms",
          "lctrl up", "8 ms"}},
        {"a toggle without modifiers", toggleF5, true, {"key 96 down", "8 ms", "key 96 up", "8 ms"}},
        {"every modifier: control, option, shift, command down, then up the other way round",
         toggleAll,
         false,
         {"lctrl down", "8 ms", "lopt down", "8 ms", "lshift down", "8 ms", "lcmd down", "8 ms", "key 0 down", "8 ms",
          "key 0 up",   "8 ms", "lcmd up",   "8 ms", "lshift up",   "8 ms", "lopt up",   "8 ms", "lctrl up",   "8 ms"}},
        {"a held combination pressed: modifiers, then the key",
         holdCtrlOptD,
         true,
         {"lctrl down", "8 ms", "lopt down", "8 ms", "key 2 down", "8 ms"}},
        {"a held combination released: the key, then the modifiers",
         holdCtrlOptD,
         false,
         {"key 2 up", "8 ms", "lopt up", "8 ms", "lctrl up", "8 ms"}},
    };
    for (const Sequence &sequence : table) {
        SCOPED_TRACE(sequence.name);
        // A new recorder for each row starts empty, so no row sees the events of the one before.
        RecordingKeyPoster poster;
        press(poster, sequence.trigger, sequence.down);
        // Joining makes a missing, extra or swapped entry change the string, so one comparison
        // covers both count and order.
        EXPECT_EQ(poster.posted().join(u", ").toStdString(), sequence.posted.join(u", ").toStdString());
    }
}

// One case for postKeyEvent(), built like Sequence, except that the direction is part of the event
// itself.
struct Posting {
    const char *name;
    KeyEvent event;
    QStringList posted;
};

// Builds a key event by position, so it depends on the field order of KeyEvent. Leaving out `mods`
// gives an event without any, which differs from one with an empty list; the "empty mods" row
// covers the latter. The last field stays unset, as postKeyEvent() does not read it.
KeyEvent event(const char *key, bool down, std::optional<QStringList> mods = {})
{
    return KeyEvent{QString::fromLatin1(key), down, std::move(mods), std::nullopt};
}

TEST(KeyPressesTest, AKeyEventIsOneEvent)
{
    // In the key-down row "hyper" names no modifier and is dropped, and control still goes down
    // before command although "cmd" is listed first. "Escape" and "ctrl" match neither a
    // modifier's stored name nor a named key, so they post nothing; "ctrl" has a meaning only
    // inside `mods`.
    const std::vector<Posting> table = {
        {"a modifier key goes down", event("lcmd", true), {"lcmd down", "8 ms"}},
        {"a modifier key's mods are not used", event("rshift", false, QStringList{"ctrl"}), {"rshift up", "8 ms"}},
        {"fn", event("fn", true), {"fn down", "8 ms"}},
        {"escape", event("escape", true), {"key 53 down", "8 ms"}},
        {"a", event("a", false), {"key 0 up", "8 ms"}},
        {"d", event("d", true), {"key 2 down", "8 ms"}},
        {"space", event("space", false), {"key 49 up", "8 ms"}},
        {"return", event("return", true), {"key 36 down", "8 ms"}},
        {"x", event("x", true), {"key 7 down", "8 ms"}},
        {"a key-down presses its mods first",
         event("x", true, QStringList{"cmd", "ctrl", "hyper"}),
         {"lctrl down", "8 ms", "lcmd down", "8 ms", "key 7 down", "8 ms"}},
        {"a key-up releases its mods after it",
         event("x", false, QStringList{"cmd", "ctrl"}),
         {"key 7 up", "8 ms", "lcmd up", "8 ms", "lctrl up", "8 ms"}},
        {"empty mods", event("d", true, QStringList{}), {"key 2 down", "8 ms"}},
        {"an unknown key posts nothing", event("tab", true, QStringList{"ctrl"}), {}},
        {"names are case-sensitive", event("Escape", true), {}},
        {"a modifier word is not a key", event("ctrl", true), {}},
    };
    for (const Posting &posting : table) {
        SCOPED_TRACE(posting.name);
        RecordingKeyPoster poster;
        postKeyEvent(poster, posting.event);
        // An empty expected list joins to an empty string, so the rows for unknown keys fail even
        // if only a pause was recorded.
        EXPECT_EQ(poster.posted().join(u", ").toStdString(), posting.posted.join(u", ").toStdString());
    }
}

} // namespace
} // namespace ravlo::journeys
