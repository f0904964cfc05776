/*
 * Converts triggers, each an input with a mode, to and from the names and JSON they are stored as,
 * and supplies the labels, symbols and key data of modifiers. Constant tables drive the
 * conversions and are indexed by enum value or preset position, so a table and its enum or preset
 * list must change together. A preset is stored as its name, other triggers as an object. Reading
 * goes from fromJson() to fromJsonObject(), which replaces a mode the input does not support.
 */
#include "Trigger.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravlo {
namespace {

struct ModifierInfo {
    const char *rawValue;
    const char *label; // UTF-8
    quint16 keyCode;
    quint32 deviceFlag;
};

// Indexed by Modifier, in its declared order.
constexpr std::array<ModifierInfo, 9> kModifiers{{
    {"fn", "fn", 0x3F, 0x800000},
    {"lcmd", "left ⌘", 0x37, 0x8},
    {"rcmd", "right ⌘", 0x36, 0x10},
    {"lopt", "left ⌥", 0x3A, 0x20},
    {"ropt", "right ⌥", 0x3D, 0x40},
    {"lctrl", "left ⌃", 0x3B, 0x1},
    {"rctrl", "right ⌃", 0x3E, 0x2000},
    {"lshift", "left ⇧", 0x38, 0x2},
    {"rshift", "right ⇧", 0x3C, 0x4},
}};

// The index is not checked, so the modifier must be one of the declared values.
const ModifierInfo &info(Modifier modifier)
{
    return kModifiers[static_cast<size_t>(modifier)];
}

struct ModifierSymbol {
    KeyModifiers::Flag flag;
    const char *symbol; // UTF-8
    quint32 carbon;
};

// The order of the rows is the order in which list() and symbols() give the modifiers: command
// with control reads "⌃⌘", however the set was built.
constexpr std::array<ModifierSymbol, 4> kKeyModifiers{{
    {KeyModifiers::control, "⌃", 0x1000},
    {KeyModifiers::option, "⌥", 0x0800},
    {KeyModifiers::shift, "⇧", 0x0200},
    {KeyModifiers::command, "⌘", 0x0100},
}};

// Indexed by Trigger::Mode.
constexpr std::array<const char *, 3> kModeNames{"hold", "double_tap", "toggle"};

// Indexed like Trigger::presets.
constexpr std::array<const char *, 5> kPresetNames{"fn_hold", "fn_double", "rcmd_hold", "ropt_hold", "ctrl_opt_d"};

// Only ever written: fromRawValue() does not know this name, since it does not say which trigger
// is meant.
const QString kCustom = QStringLiteral("custom");
const QString kModeKey = QStringLiteral("mode");
const QString kModifierKey = QStringLiteral("modifier");
const QString kCodeKey = QStringLiteral("code");
const QString kModifiersKey = QStringLiteral("modifiers");

// A JSON number that is a whole number within [0, max]; none for anything else (a fraction,
// a negative or too large number, a string, null, a missing key).
template <typename Unsigned> std::optional<Unsigned> readUnsigned(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Checked before the conversion, so that a number out of range is refused and not wrapped: 256
    // read as quint8 gives nothing, not 0.
    if (!std::isfinite(number) || std::trunc(number) != number || number < 0 ||
        number > std::numeric_limits<Unsigned>::max())
        return std::nullopt;
    return static_cast<Unsigned>(value.toInteger());
}

} // namespace

const std::array<Modifier, 9> &allModifiers()
{
    // Static, so the reference handed out stays valid after the call.
    static constexpr std::array<Modifier, 9> all{
        Modifier::fn,           Modifier::leftCommand, Modifier::rightCommand,
        Modifier::leftOption,   Modifier::rightOption, Modifier::leftControl,
        Modifier::rightControl, Modifier::leftShift,   Modifier::rightShift,
    };
    return all;
}

QString rawValue(Modifier modifier)
{
    return QString::fromLatin1(info(modifier).rawValue);
}

// Compares exactly, case included. Text that matches no row, the empty string among it, gives
// nothing.
std::optional<Modifier> modifierFromRawValue(const QString &raw)
{
    for (const Modifier modifier : allModifiers()) {
        if (raw == QLatin1String(info(modifier).rawValue))
            return modifier;
    }
    return std::nullopt;
}

QString label(Modifier modifier)
{
    return QString::fromUtf8(info(modifier).label);
}

quint16 keyCode(Modifier modifier)
{
    return info(modifier).keyCode;
}

quint32 deviceFlag(Modifier modifier)
{
    return info(modifier).deviceFlag;
}

QList<KeyModifiers::Member> KeyModifiers::list() const
{
    QList<Member> members;
    for (const ModifierSymbol &entry : kKeyModifiers) {
        if (contains(entry.flag))
            members.append({entry.flag, QString::fromUtf8(entry.symbol)});
    }
    return members;
}

QString KeyModifiers::symbols() const
{
    QString joined;
    for (const Member &member : list())
        joined += member.symbol;
    return joined;
}

// Each modifier has a bit of its own, so the masks combine with "or": control and shift give
// 0x1000 | 0x0200 = 0x1200. An empty set gives 0.
quint32 KeyModifiers::carbon() const
{
    quint32 mask = 0;
    for (const ModifierSymbol &entry : kKeyModifiers) {
        if (contains(entry.flag))
            mask |= entry.carbon;
    }
    return mask;
}

QString rawValue(Trigger::Mode mode)
{
    return QString::fromLatin1(kModeNames[static_cast<size_t>(mode)]);
}

std::optional<Trigger::Mode> modeFromRawValue(const QString &raw)
{
    for (size_t i = 0; i < kModeNames.size(); ++i) {
        if (raw == QLatin1String(kModeNames[i]))
            return static_cast<Trigger::Mode>(i);
    }
    return std::nullopt;
}

// Finds the name by comparing with each preset, so a trigger put together by hand that equals a
// preset gets the preset's name.
QString Trigger::rawValue() const
{
    for (size_t i = 0; i < presets.size(); ++i) {
        if (*this == presets[i])
            return QString::fromLatin1(kPresetNames[i]);
    }
    return kCustom;
}

std::optional<Trigger> Trigger::fromRawValue(const QString &raw)
{
    for (size_t i = 0; i < presets.size(); ++i) {
        if (raw == QLatin1String(kPresetNames[i]))
            return presets[i];
    }
    return std::nullopt;
}

bool Trigger::isPreset() const
{
    return std::find(presets.begin(), presets.end(), *this) != presets.end();
}

// A modifier alone can be held or tapped twice, a key combination held or toggled. Hold comes
// first in both lists, and allowed() relies on that for its replacement.
QList<Trigger::Mode> Trigger::modes(const Input &input)
{
    if (std::holds_alternative<Modifier>(input))
        return {Mode::hold, Mode::doubleTap};
    return {Mode::hold, Mode::toggle};
}

// Keeps a mode the input supports and otherwise takes the first supported one: toggle on a
// modifier becomes hold, and so does a double tap on a key combination.
Trigger::Mode Trigger::allowed(Mode mode, const Input &input)
{
    const QList<Mode> allowedModes = modes(input);
    return allowedModes.contains(mode) ? mode : allowedModes.first();
}

QJsonValue Trigger::toJson() const
{
    // Handled first, so that rawValue() cannot return "custom" here, a name that could not be read
    // back.
    if (isPreset())
        return rawValue();
    QJsonObject object;
    if (const auto *modifier = std::get_if<Modifier>(&input)) {
        // The namespace has to be written out: inside the class, the member rawValue() hides the
        // free functions of that name.
        object.insert(kModifierKey, ravlo::rawValue(*modifier));
    } else {
        const auto &keys = std::get<Keys>(input);
        object.insert(kCodeKey, keys.code);
        object.insert(kModifiersKey, keys.modifiers.rawValue());
    }
    object.insert(kModeKey, ravlo::rawValue(mode));
    return object;
}

std::optional<Trigger> Trigger::fromJson(const QJsonValue &value)
{
    // Text is always answered with a trigger: an unknown name, "custom" included, becomes fnHold.
    // A value that is neither text nor an object gives nothing, which leaves the choice to the
    // caller.
    if (value.isString())
        return fromRawValue(value.toString()).value_or(fnHold);
    if (!value.isObject())
        return std::nullopt;
    return fromJsonObject(value.toObject());
}

std::optional<Trigger> Trigger::fromJsonObject(const QJsonObject &object)
{
    // A missing or non-text mode reads as an empty string, matches no name and so becomes hold.
    const Mode mode = modeFromRawValue(object.value(kModeKey).toString()).value_or(Mode::hold);
    Input input;
    // A known modifier wins, and any "code" beside it is ignored. An unknown or missing one falls
    // through to the key code.
    if (const auto modifier = modifierFromRawValue(object.value(kModifierKey).toString())) {
        input = *modifier;
    } else {
        // The one part that cannot be defaulted: with neither a known modifier nor a valid code
        // there is no trigger.
        const auto code = readUnsigned<quint16>(object.value(kCodeKey));
        if (!code)
            return std::nullopt;
        const auto modifiers = readUnsigned<quint8>(object.value(kModifiersKey));
        // Bad or missing modifiers count as none, so a "modifiers" of 300, too large for quint8,
        // leaves the bare key.
        input = Keys{*code, KeyModifiers(modifiers.value_or(0))};
    }
    // The stored mode may not suit the input: "fn" with "toggle" is read as fn with hold.
    return Trigger{input, allowed(mode, input)};
}

size_t qHash(const Trigger &trigger, size_t seed) noexcept
{
    // The 0 here and the 1 below mark which kind of input was hashed, so a modifier and a key code
    // with the same number do not feed the same values into the hash.
    if (const auto *modifier = std::get_if<Modifier>(&trigger.input))
        return qHashMulti(seed, 0, static_cast<int>(*modifier), static_cast<int>(trigger.mode));
    const auto &keys = std::get<Trigger::Keys>(trigger.input);
    return qHashMulti(seed, 1, keys.code, keys.modifiers.rawValue(), static_cast<int>(trigger.mode));
}

} // namespace ravlo
