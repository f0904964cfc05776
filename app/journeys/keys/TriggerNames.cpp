/*
 * Parses the trigger names of journey files. triggerNamed() tries the presets first, then splits
 * the name and picks a parser by piece count and first word; the parsers index their pieces
 * unchecked and rely on that count. Any piece that fails to parse makes the whole name none,
 * except modifier words, where unknown ones are ignored.
 */
#include "TriggerNames.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ravlo::journeys {
namespace {

constexpr std::array<std::pair<const char *, KeyModifiers::Flag>, 4> kModifierWords{{
    {"ctrl", KeyModifiers::control},
    {"opt", KeyModifiers::option},
    {"shift", KeyModifiers::shift},
    {"cmd", KeyModifiers::command},
}};

// A decimal number of ASCII digits only that fits 16 bits unsigned.
std::optional<quint16> keyCodeOf(const QString &text)
{
    // Needed because toUInt() alone would take "+2". Empty text passes this test but fails the
    // conversion below.
    if (!std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const uint code = text.toUInt(&ok, 10);
    // 70000 fits a uint, so the conversion accepts it; without the range test the cast would wrap
    // it to 4464.
    if (!ok || code > 0xFFFF)
        return std::nullopt;
    return static_cast<quint16>(code);
}

std::optional<Trigger> modifierTrigger(const QStringList &pieces)
{
    const std::optional<Modifier> modifier = modifierFromRawValue(pieces[1]);
    const std::optional<Trigger::Mode> mode = modeFromRawValue(pieces[2]);
    if (!modifier || !mode)
        return std::nullopt;
    const Trigger::Input input = *modifier;
    return Trigger{input, Trigger::allowed(*mode, input)};
}

std::optional<Trigger> keysTrigger(const QStringList &pieces)
{
    const std::optional<quint16> code = keyCodeOf(pieces[1]);
    const std::optional<Trigger::Mode> mode = modeFromRawValue(pieces[3]);
    if (!code || !mode)
        return std::nullopt;
    // Dropping empty words lets "opt,ctrl," mean the same as "ctrl,opt".
    const Trigger::Input input = Trigger::Keys{*code, keyModifiersNamed(pieces[2].split(u',', Qt::SkipEmptyParts))};
    return Trigger{input, Trigger::allowed(*mode, input)};
}

} // namespace

std::optional<Trigger> triggerNamed(const QString &name)
{
    if (const std::optional<Trigger> preset = Trigger::fromRawValue(name))
        return preset;
    const QStringList pieces = name.split(u':', Qt::SkipEmptyParts);
    // The size is tested before pieces[0] is read, since an empty name splits into no pieces.
    if (pieces.size() == 3 && pieces[0] == QLatin1String("mod"))
        return modifierTrigger(pieces);
    if (pieces.size() == 4 && pieces[0] == QLatin1String("keys"))
        return keysTrigger(pieces);
    return std::nullopt;
}

KeyModifiers keyModifiersNamed(const QStringList &words)
{
    quint8 raw = 0;
    // Flags are OR-ed together, so the order of the words and repeats make no difference.
    for (const QString &word : words) {
        for (const auto &[name, flag] : kModifierWords) {
            if (word == QLatin1String(name))
                raw |= flag;
        }
    }
    return KeyModifiers(raw);
}

} // namespace ravlo::journeys
