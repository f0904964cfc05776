/*
 * Runs the shared keys contract against FakeKeys, whose own calls play both the user's key presses
 * and the other program's claims.
 */
#include "KeysContract.h"

#include "keys/fake/FakeKeys.h"

namespace ravlo {
namespace {

TEST(FakeKeysTest, KeepsTheKeysContract)
{
    FakeKeys keys;
    // The last hook asks its condition once and runs no event loop, so an event must already be
    // reported when the contract starts waiting for it.
    testing::checkKeysContract({
        keys,
        [&](quint16 code) {
            keys.sendKey(code, true);
            keys.sendKey(code, false);
        },
        [&](quint16 code, quint8 modifiers) {
            keys.sendCombination(code, modifiers, true);
            keys.sendCombination(code, modifiers, false);
        },
        [&](quint16 code, quint8 modifiers) {
            keys.refuseCombination(code, modifiers, QStringLiteral("taken by another program"));
        },
        [&](quint16 code, quint8 modifiers) { keys.allowCombination(code, modifiers); },
        [&](bool down) { keys.sendFlags(59, down ? KeyFlags::leftControl | KeyFlags::control : 0); },
        [](const std::function<bool()> &done) { return done(); },
    });
}

} // namespace
} // namespace ravlo
