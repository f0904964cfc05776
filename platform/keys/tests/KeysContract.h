#pragma once

// What every keys backend must do, run against the scripted fake and against X11. A backend
// comes with a user who presses keys and "another program" that claims combinations.

#include "keys/Keys.h"
#include "testing/ProblemText.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace ravlo::testing {

struct KeysUnderTest {
    Keys &keys;
    // The user presses and releases the key `code` (canonical), with no modifier held.
    std::function<void(quint16 code)> userTaps;
    // The user holds the modifiers (ComboModifiers bits), taps `code` and lets go.
    std::function<void(quint16 code, quint8 modifiers)> userPressesCombination;
    // Another program claims the combination for itself, or gives it back.
    std::function<void(quint16 code, quint8 modifiers)> otherProgramTakes;
    std::function<void(quint16 code, quint8 modifiers)> otherProgramGivesBack;
    // The user presses (true) or lets go of left Ctrl.
    std::function<void(bool down)> userHoldsCtrl;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

// Text is typed character by character, whether the layout has the character or not (the
// accented letter, the euro sign and the emoji are not on a US layout), and every event it makes
// is ours; the user's keys afterwards are not. `events` collects what the watch reports.
inline void checkTextContract(KeysUnderTest &t, std::vector<KeyEvent> &events)
{
    Keys &keys = t.keys;
    constexpr quint16 kB = 11;
    const QString text = QStringLiteral("a Z?\u00e9\u20ac") + QString::fromUtf8("\xF0\x9F\x91\x8D");
    const auto presses = [&] {
        return std::count_if(events.begin(), events.end(),
                             [](const KeyEvent &e) { return e.kind == KeyEvent::Kind::keyDown; });
    };
    const auto allOurs = [&] {
        return std::all_of(events.begin(), events.end(), [](const KeyEvent &e) { return e.isOurs; });
    };
    // A key of the user's as a barrier: what the keys before it made has come back.
    events.clear();
    t.userTaps(kB);
    ASSERT_TRUE(t.waitUntil([&] {
        return std::any_of(events.begin(), events.end(), [](const KeyEvent &e) {
            return e.kind == KeyEvent::Kind::keyUp && e.keyCode == kB && !e.isOurs;
        });
    }));
    events.clear();
    EXPECT_EQ(problemText(keys.postText(text)), std::nullopt);
    const auto characters = text.toUcs4().size();
    EXPECT_TRUE(t.waitUntil([&] { return presses() >= characters; }));
    EXPECT_EQ(presses(), characters) << "one key per character";
    EXPECT_TRUE(allOurs()) << "the text's keys, Shift included, are ours";
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const KeyEvent &e) { return e.isRepeat; }));
    t.userTaps(kB);
    EXPECT_TRUE(t.waitUntil([&] { return presses() > characters; }));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().keyCode, kB);
    EXPECT_FALSE(events.back().isOurs) << "the user's key after the text is the user's";

    // Line breaks and other control characters are not typed: nothing of such a text is.
    for (const QString &refused : {QStringLiteral("one\ntwo"), QStringLiteral("one\rtwo"), QStringLiteral("\x1b")}) {
        SCOPED_TRACE(refused.toStdString());
        events.clear();
        const std::optional<QString> problem = problemText(keys.postText(refused));
        ASSERT_TRUE(problem.has_value());
        EXPECT_FALSE(problem->isEmpty());
    }
    // While the user holds Ctrl the keys would be shortcuts: nothing is typed.
    EXPECT_FALSE(keys.shortcutModifierHeld());
    t.userHoldsCtrl(true);
    EXPECT_TRUE(t.waitUntil([&] { return !events.empty(); }));
    EXPECT_TRUE(keys.shortcutModifierHeld());
    events.clear();
    const std::optional<QString> held = problemText(keys.postText(QStringLiteral("w")));
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(held->isEmpty());
    t.userHoldsCtrl(false);
    EXPECT_TRUE(t.waitUntil([&] { return !events.empty(); }));
    EXPECT_FALSE(keys.shortcutModifierHeld());
    EXPECT_EQ(presses(), 0) << "nothing typed while Ctrl was held";
    events.clear();
    EXPECT_EQ(problemText(keys.postText(QStringLiteral("w"))), std::nullopt);
    EXPECT_TRUE(t.waitUntil([&] { return presses() == 1; }));
    EXPECT_TRUE(allOurs());
}

inline void checkKeysContract(KeysUnderTest t)
{
    using Combination = std::pair<quint32, bool>;
    Keys &keys = t.keys;
    QObject context;
    std::vector<KeyEvent> events;
    std::vector<Combination> combinations;
    QObject::connect(&keys, &Keys::keyEvent, &context, [&](const KeyEvent &event) { events.push_back(event); });
    QObject::connect(&keys, &Keys::combinationChanged, &context,
                     [&](quint32 id, bool pressed) { combinations.emplace_back(id, pressed); });
    constexpr quint8 ctrlAlt = ComboModifiers::control | ComboModifiers::option;
    constexpr quint16 kA = 0, kB = 11, kD = 2, kE = 14, kK = 40;

    // Only a running watch reports keys, and starting twice makes one watch.
    keys.stopWatching();
    EXPECT_FALSE(keys.isWatching());
    t.userTaps(kA);
    ASSERT_EQ(problemText(keys.startWatching()), std::nullopt);
    EXPECT_TRUE(keys.isWatching());
    EXPECT_EQ(problemText(keys.startWatching()), std::nullopt);
    t.userTaps(kB);
    EXPECT_TRUE(t.waitUntil([&] { return events.size() >= 2; }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, KeyEvent::Kind::keyDown);
    EXPECT_EQ(events[0].keyCode, kB);
    EXPECT_FALSE(events[0].isOurs);
    EXPECT_EQ(events[1].kind, KeyEvent::Kind::keyUp);
    EXPECT_EQ(events[1].keyCode, kB);

    // A claimed combination reports its press and release under its own id.
    EXPECT_EQ(problemText(keys.grabCombination(1, kD, ctrlAlt)), std::nullopt);
    EXPECT_EQ(problemText(keys.grabCombination(2, kK, ctrlAlt)), std::nullopt);
    t.userPressesCombination(kD, ctrlAlt);
    EXPECT_TRUE(t.waitUntil([&] { return combinations.size() >= 2; }));
    EXPECT_EQ(combinations, (std::vector<Combination>{{1, true}, {1, false}}));

    // Claiming an id again replaces its combination.
    combinations.clear();
    EXPECT_EQ(problemText(keys.grabCombination(1, kE, ctrlAlt)), std::nullopt);
    t.userPressesCombination(kD, ctrlAlt);
    t.userPressesCombination(kE, ctrlAlt);
    EXPECT_TRUE(t.waitUntil([&] { return combinations.size() >= 2; }));
    EXPECT_EQ(combinations, (std::vector<Combination>{{1, true}, {1, false}}));

    // A released combination is heard no more; releasing twice or an unknown id is harmless.
    combinations.clear();
    keys.releaseCombination(1);
    keys.releaseCombination(1);
    keys.releaseCombination(99);
    t.userPressesCombination(kE, ctrlAlt);
    t.userPressesCombination(kK, ctrlAlt);
    EXPECT_TRUE(t.waitUntil([&] { return combinations.size() >= 2; }));
    EXPECT_EQ(combinations, (std::vector<Combination>{{2, true}, {2, false}}));
    keys.releaseCombination(2);

    // A combination another program holds is refused with a reason, until it is given back.
    t.otherProgramTakes(kD, ctrlAlt);
    const std::optional<QString> refusal = problemText(keys.grabCombination(3, kD, ctrlAlt));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_FALSE(refusal->isEmpty());
    t.otherProgramGivesBack(kD, ctrlAlt);
    EXPECT_EQ(problemText(keys.grabCombination(3, kD, ctrlAlt)), std::nullopt);
    keys.releaseCombination(3);

    checkTextContract(t, events);

    // A key this keyboard does not have can be neither posted nor named.
    const std::optional<QString> unposted = problemText(keys.postKey(kUnknownKeyCode, true));
    ASSERT_TRUE(unposted.has_value());
    EXPECT_FALSE(unposted->isEmpty());
    EXPECT_EQ(keys.layoutName(kUnknownKeyCode), std::nullopt);
    EXPECT_EQ(problemText(keys.postKey(kA, true)), std::nullopt);
    EXPECT_EQ(problemText(keys.postKey(kA, false)), std::nullopt);

    // The keys of the application's own windows (X keycodes): Esc, a letter, right Ctrl (which
    // plays fn) and Caps Lock, and a key without a canonical twin.
    const auto native = [&](quint32 x11Keycode) {
        const Keys::NativeKey key = keys.nativeKey(x11Keycode);
        return std::pair{key.code, key.isModifier};
    };
    EXPECT_EQ(native(9), (std::pair<quint16, bool>{53, false}));
    EXPECT_EQ(native(38), (std::pair<quint16, bool>{kA, false}));
    EXPECT_EQ(native(105), (std::pair<quint16, bool>{62, true}));
    EXPECT_EQ(native(66), (std::pair<quint16, bool>{57, true}));
    EXPECT_EQ(native(77), (std::pair<quint16, bool>{kUnknownKeyCode, false}));

    keys.stopWatching();
    EXPECT_FALSE(keys.isWatching());
    keys.stopWatching();
}

} // namespace ravlo::testing
