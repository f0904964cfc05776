/*
 * Turns a trigger or a named key event into an ordered run of poster calls. Both public functions
 * go through the local postModifier() and postKey(), which add the pause after each event and nest
 * modifiers around a key. Nothing is remembered between calls, so a combination held by one call
 * is fully released only when the later call names the same modifiers.
 */
#include "KeyPresses.h"

#include "TriggerNames.h"

#include "core/keys/HotkeyManager.h"

#include <array>
#include <utility>

namespace ravlo::journeys {
namespace {

// The modifier key that holds each modifier of a combination, in the order they go down.
constexpr std::array<std::pair<KeyModifiers::Flag, Modifier>, 4> kModifierKeys{{
    {KeyModifiers::control, Modifier::leftControl},
    {KeyModifiers::option, Modifier::leftOption},
    {KeyModifiers::shift, Modifier::leftShift},
    {KeyModifiers::command, Modifier::leftCommand},
}};

constexpr std::array<std::pair<const char *, quint16>, 6> kNamedKeys{{
    {"escape", HotkeyManager::escapeKeyCode},
    {"a", 0},
    {"d", 2},
    {"space", 49},
    {"return", 36},
    {"x", 7},
}};

void postModifier(KeyPoster &poster, Modifier modifier, bool down)
{
    poster.postModifier(modifier, down);
    poster.block(kEventPause);
}

void tap(KeyPoster &poster, Modifier modifier)
{
    postModifier(poster, modifier, true);
    postModifier(poster, modifier, false);
}

// The key `code` down or up with `modifiers` held around it.
void postKey(KeyPoster &poster, quint16 code, KeyModifiers modifiers, bool down)
{
    if (down) {
        for (const auto &[flag, key] : kModifierKeys) {
            if (modifiers.contains(flag))
                postModifier(poster, key, true);
        }
    }
    poster.postKey(code, down);
    poster.block(kEventPause);
    if (!down) {
        for (auto entry = kModifierKeys.crbegin(); entry != kModifierKeys.crend(); ++entry) {
            if (modifiers.contains(entry->first))
                postModifier(poster, entry->second, false);
        }
    }
}

// Returns an optional because 0 is a real code here ("a") and could not stand for "not found".
std::optional<quint16> namedKeyCode(const QString &name)
{
    for (const auto &[keyName, code] : kNamedKeys) {
        if (name == QLatin1String(keyName))
            return code;
    }
    return std::nullopt;
}

} // namespace

void press(KeyPoster &poster, const Trigger &trigger, bool down)
{
    if (const auto *keys = std::get_if<Trigger::Keys>(&trigger.input)) {
        if (trigger.mode == Trigger::Mode::toggle) {
            postKey(poster, keys->code, keys->modifiers, true);
            postKey(poster, keys->code, keys->modifiers, false);
        } else {
            postKey(poster, keys->code, keys->modifiers, down);
        }
        return;
    }
    // The input is not Keys, so it has to hold a Modifier; std::get throws if it holds anything
    // else.
    const Modifier modifier = std::get<Modifier>(trigger.input);
    // Any mode but double tap is treated as a hold, toggle included.
    if (trigger.mode != Trigger::Mode::doubleTap) {
        postModifier(poster, modifier, down);
        return;
    }
    // This tap serves press and release alike; a press adds the second one. The gap comes on top
    // of the pause after the first tap's up, so the key rests for 8 + 90 = 98 ms.
    tap(poster, modifier);
    if (down) {
        poster.block(kDoubleTapGap);
        tap(poster, modifier);
    }
}

void postKeyEvent(KeyPoster &poster, const KeyEvent &event)
{
    if (const std::optional<Modifier> modifier = modifierFromRawValue(event.key)) {
        postModifier(poster, *modifier, event.down);
        return;
    }
    // Absent `mods` count as an empty list. An unknown name reaches the end without an event or a
    // pause.
    if (const std::optional<quint16> code = namedKeyCode(event.key))
        postKey(poster, *code, keyModifiersNamed(event.mods.value_or(QStringList())), event.down);
}

} // namespace ravlo::journeys
