/*
 * Claims key combinations from a FakeKeys layer and checks who hears them. Constructing a
 * SystemHotKey takes the next id of its layer and grabs the combination; the layer then reports
 * presses by id through combinationChanged, and the listener registered for that id is called.
 * Destroying the hot key gives the grab back. Some tests press through sendCombination, others
 * emit the signal with a bare id to imitate a report that no longer has an owner.
 */
#include "core/keys/SystemHotKey.h"
#include "keys/fake/FakeKeys.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>
#include <optional>
#include <utility>

using ravlo::FakeKeys;
using ravlo::KeyModifiers;
using ravlo::SystemHotKey;

namespace {

// Control is bit 1 and option is bit 2, so the layer sees this set as 3; command alone is 8.
constexpr KeyModifiers controlOption{KeyModifiers::control, KeyModifiers::option};
constexpr KeyModifiers command{KeyModifiers::command};

// Records what one listener heard.
struct Heard {
    QList<bool> presses;
    // The returned lambda holds this, so a Heard must stay in place for as long as its hot key can
    // call it. The tests declare it before the hot key for that reason.
    SystemHotKey::Listener listener()
    {
        return [this](bool pressed) { presses.append(pressed); };
    }
};

} // namespace

TEST(SystemHotKey, EachCombinationGetsItsOwnIdAndListener)
{
    FakeKeys keys;
    Heard first, second;
    auto d = std::make_unique<SystemHotKey>(keys, 2, controlOption, first.listener());
    auto k = std::make_unique<SystemHotKey>(keys, 40, command, second.listener());
    EXPECT_EQ(d->id(), 1u);
    EXPECT_EQ(k->id(), 2u);
    ASSERT_EQ(keys.grabs().size(), 2);
    EXPECT_EQ(keys.grabs()[0].id, 1u);
    EXPECT_EQ(keys.grabs()[0].code, 2);
    EXPECT_EQ(keys.grabs()[0].modifiers, 3);
    EXPECT_EQ(keys.grabs()[1].id, 2u);
    EXPECT_EQ(keys.grabs()[1].code, 40);
    EXPECT_EQ(keys.grabs()[1].modifiers, 8);

    keys.sendCombination(2, 3, true);
    keys.sendCombination(2, 3, false);
    keys.sendCombination(40, 8, true);
    EXPECT_EQ(first.presses, (QList<bool>{true, false}));
    EXPECT_EQ(second.presses, (QList<bool>{true}));

    // Dropped: the combination is given back, and a late press of its id reaches nobody.
    d.reset();
    ASSERT_EQ(keys.grabs().size(), 1);
    EXPECT_EQ(keys.grabs()[0].id, 2u);
    emit keys.combinationChanged(1, true);
    EXPECT_EQ(first.presses, (QList<bool>{true, false}));
    EXPECT_EQ(second.presses, (QList<bool>{true}));

    // Ids are never reused.
    Heard third;
    SystemHotKey again(keys, 2, controlOption, third.listener());
    EXPECT_EQ(again.id(), 3u);
    keys.sendCombination(2, 3, true);
    EXPECT_EQ(third.presses, (QList<bool>{true}));
    EXPECT_EQ(first.presses, (QList<bool>{true, false}));
}

TEST(SystemHotKey, ARefusedCombinationThrowsTheReasonAndKeepsNoListener)
{
    FakeKeys keys;
    keys.refuseCombination(2, 3, "the combination is taken by another program");
    Heard heard;
    // Stays empty if nothing is thrown, which tells a missing exception from one with an empty
    // reason.
    std::optional<QString> error;
    try {
        SystemHotKey refused(keys, 2, controlOption, heard.listener());
    } catch (const SystemHotKey::Error &e) {
        error = e.description();
        EXPECT_STREQ(e.what(), "the combination is taken by another program");
    }
    EXPECT_EQ(error, QStringLiteral("the combination is taken by another program"));
    EXPECT_TRUE(keys.grabs().isEmpty());
    emit keys.combinationChanged(1, true); // the refused one's id
    EXPECT_TRUE(heard.presses.isEmpty());

    // The refused claim spent id 1.
    SystemHotKey next(keys, 40, command, heard.listener());
    EXPECT_EQ(next.id(), 2u);
    emit keys.combinationChanged(2, true);
    EXPECT_EQ(heard.presses, (QList<bool>{true}));
}

TEST(SystemHotKey, OnlyTheFourModifiersAreGrabbed)
{
    FakeKeys keys;
    // 0x18 is 0x10 plus 0x08. Only 0x08, command, is one of the four modifiers, so the layer is
    // asked for 8.
    SystemHotKey hotKey(keys, 9, KeyModifiers(0x18), [](bool) {});
    ASSERT_EQ(keys.grabs().size(), 1);
    EXPECT_EQ(keys.grabs()[0].modifiers, 8);
}

TEST(SystemHotKey, EachLayerHasItsOwnIds)
{
    FakeKeys one, two;
    Heard heardOne, heardTwo;
    SystemHotKey a(one, 2, controlOption, heardOne.listener());
    SystemHotKey b(two, 2, controlOption, heardTwo.listener());
    EXPECT_EQ(a.id(), 1u);
    EXPECT_EQ(b.id(), 1u);
    // Both layers hold the same combination under the same id 1, so only the layer itself can tell
    // the two listeners apart.
    two.sendCombination(2, 3, true);
    EXPECT_TRUE(heardOne.presses.isEmpty());
    EXPECT_EQ(heardTwo.presses, (QList<bool>{true}));
}

TEST(SystemHotKey, OutlivingItsLayerIsHarmless)
{
    auto keys = std::make_unique<FakeKeys>();
    auto hotKey = std::make_unique<SystemHotKey>(*keys, 2, controlOption, [](bool) {});
    keys.reset();
    hotKey.reset(); // releases nothing: the layer is gone

    // A new layer (often at the old one's address) starts its ids again.
    keys = std::make_unique<FakeKeys>();
    Heard heard;
    SystemHotKey again(*keys, 2, controlOption, heard.listener());
    // An id of 2 would mean that the destroyed layer's count had survived under a reused address.
    EXPECT_EQ(again.id(), 1u);
    keys->sendCombination(2, 3, true);
    EXPECT_EQ(heard.presses, (QList<bool>{true}));
}

TEST(SystemHotKey, AListenerMayDropItsOwnHotKey)
{
    FakeKeys keys;
    std::unique_ptr<SystemHotKey> hotKey;
    int heard = 0;
    // The reset destroys the hot key while its listener is still running, so delivery must not
    // depend on the hot key afterwards. The count is raised first because the lambda's captures
    // may go with it.
    hotKey = std::make_unique<SystemHotKey>(keys, 2, controlOption, [&](bool) {
        ++heard;
        hotKey.reset();
    });
    keys.sendCombination(2, 3, true);
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(hotKey);
    EXPECT_TRUE(keys.grabs().isEmpty());
}
