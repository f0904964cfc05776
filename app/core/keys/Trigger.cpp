/*
 * Converts triggers between their value, their stored JSON and the interface texts, and decides
 * which gestures and combinations are acceptable. Modifier and Mode values index the constant
 * tables at the top, so a lookup by value is an array read and a lookup by name searches the same
 * table. Reading an object passes its mode through allowed(), so the result has a gesture its
 * input permits; problem() is a separate check that reading does not make. Combination texts take
 * the key's name from KeyNames, so for keys without a fixed name they change with the installed
 * layout.
 */
#include "Trigger.h"

#include "KeyNames.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravlo {
namespace {

struct ModifierInfo {
    // Written to the settings by toJson() and matched on reading, so settings stored under an old
    // text would no longer be recognized after a change here.
    const char *rawValue;
    const char *label;
    quint16 keyCode;
    quint32 deviceFlag;
};

// Indexed by Modifier, in its declared order.
constexpr std::array<ModifierInfo, 9> kModifiers{{
    {"fn", "right Ctrl", 0x3F, 0x800000}, // the right Ctrl key plays the fn key
    {"lcmd", "left Super", 0x37, 0x8},
    {"rcmd", "right Super", 0x36, 0x10},
    {"lopt", "left Alt", 0x3A, 0x20},
    {"ropt", "right Alt", 0x3D, 0x40},
    {"lctrl", "left Ctrl", 0x3B, 0x1},
    {"rctrl", "right Ctrl", 0x3E, 0x2000},
    {"lshift", "left Shift", 0x38, 0x2},
    {"rshift", "right Shift", 0x3C, 0x4},
}};

const ModifierInfo &info(Modifier modifier)
{
    // The enumerator's value is the row number: reordering either Modifier or kModifiers alone
    // would hand out another key's data.
    return kModifiers[static_cast<size_t>(modifier)];
}

struct ModifierSymbol {
    KeyModifiers::Flag flag;
    const char *symbol;
    quint32 carbon;
};

// The row order is the order of list(), and through it of symbols(), caps() and the combination
// texts.
constexpr std::array<ModifierSymbol, 4> kKeyModifiers{{
    {KeyModifiers::control, "Ctrl", 0x1000},
    {KeyModifiers::option, "Alt", 0x0800},
    {KeyModifiers::shift, "Shift", 0x0200},
    {KeyModifiers::command, "Super", 0x0100},
}};

// Indexed by Trigger::Mode.
constexpr std::array<const char *, 3> kModeNames{"hold", "double_tap", "toggle"};

// Indexed like Trigger::presets.
constexpr std::array<const char *, 5> kPresetNames{"fn_hold", "fn_double", "rcmd_hold", "ropt_hold", "ctrl_opt_d"};

const QString kCustom = QStringLiteral("custom");
// These member names are shared by toJson() and fromJsonObject(), which keeps writing and reading
// in step.
const QString kModeKey = QStringLiteral("mode");
const QString kModifierKey = QStringLiteral("modifier");
const QString kCodeKey = QStringLiteral("code");
const QString kModifiersKey = QStringLiteral("modifiers");

// Starts with the comma because finish() appends it directly to the closing gesture.
const QString kFinishTail = QStringLiteral(", and the text appears where your cursor is.");

// Keys that Super takes in every app: A, S, H, Z, X, C, V, Q, W, M, Tab, Space.
constexpr std::array<quint16, 12> kEveryAppKeys{0, 1, 4, 6, 7, 8, 9, 12, 13, 46, 48, 49};
// The keys 3, 4 and 5, which take screenshots with Shift+Super.
constexpr std::array<quint16, 3> kScreenshotKeys{20, 21, 23};

template <size_t N> bool holds(const std::array<quint16, N> &codes, quint16 code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The key text of a combination: the modifier names and the key name joined with "+".
QString comboText(const Trigger::Keys &keys)
{
    const QString name = KeyNames::name(keys.code);
    const QString modifiers = keys.modifiers.symbols();
    // Without modifiers the name stands alone, which avoids a leading "+". Code 2 with control and
    // option gives "Ctrl+Alt" and "D", so "Ctrl+Alt+D".
    return modifiers.isEmpty() ? name : modifiers + QLatin1Char('+') + name;
}

// A JSON number that is a whole number within [0, max]; none for anything else (a fraction,
// a negative or too large number, a string, null, a missing key).
template <typename Unsigned> std::optional<Unsigned> readUnsigned(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast, which would otherwise wrap: for quint16, 65535 passes,
    // while 65536 would become 0 and is refused here.
    if (!std::isfinite(number) || std::trunc(number) != number || number < 0 ||
        number > std::numeric_limits<Unsigned>::max())
        return std::nullopt;
    return static_cast<Unsigned>(value.toInteger());
}

} // namespace

const std::array<Modifier, 9> &allModifiers()
{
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

std::optional<Modifier> modifierFromRawValue(const QString &raw)
{
    for (const Modifier modifier : allModifiers()) {
        // The comparison is exact, including case, so "LCMD" is not read as "lcmd".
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
        // Only flags that have a row are tested, so any other bit in the raw value drops out here.
        if (contains(entry.flag))
            members.append({entry.flag, QString::fromUtf8(entry.symbol)});
    }
    return members;
}

QString KeyModifiers::symbols() const
{
    QStringList symbols;
    for (const Member &member : list())
        symbols.append(member.symbol);
    return symbols.join(QLatin1Char('+'));
}

quint32 KeyModifiers::carbon() const
{
    // Control with option gives 0x1000 | 0x0800 = 0x1800.
    quint32 mask = 0;
    for (const ModifierSymbol &entry : kKeyModifiers) {
        if (contains(entry.flag))
            mask |= entry.carbon;
    }
    return mask;
}

QString rawValue(Trigger::Mode mode)
{
    // Mode's declared order must match kModeNames; modeFromRawValue() relies on the same match
    // when it casts the index back.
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

QString Trigger::rawValue() const
{
    for (size_t i = 0; i < presets.size(); ++i) {
        // Equality covers the mode and all eight modifier bits. Code 2 with raw modifiers 0x13 in
        // toggle mode reads "Ctrl+Alt+D" but is still "custom", because the preset holds 0x03.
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

QList<Trigger::Mode> Trigger::modes(const Input &input)
{
    if (std::holds_alternative<Modifier>(input))
        return {Mode::hold, Mode::doubleTap};
    return {Mode::hold, Mode::toggle};
}

Trigger::Mode Trigger::allowed(Mode mode, const Input &input)
{
    const QList<Mode> allowedModes = modes(input);
    // Toggle on a single modifier is not in the list, so it becomes hold; so does double-tap on a
    // combination.
    return allowedModes.contains(mode) ? mode : allowedModes.first();
}

std::optional<QString> Trigger::problem(const Input &input)
{
    const auto *keys = std::get_if<Keys>(&input);
    if (!keys)
        return std::nullopt;
    // Dropping the unknown bits first lets the exact comparisons below work: raw 0x18 is judged as
    // 0x08, Super alone.
    const KeyModifiers modifiers = keys->modifiers.known();
    // Shift is left out on purpose of the test, since Shift with a letter still types a character.
    const bool typesCharacter = !modifiers.contains(KeyModifiers::control) &&
                                !modifiers.contains(KeyModifiers::option) && !modifiers.contains(KeyModifiers::command);
    if (typesCharacter && !KeyNames::functionKeys().contains(keys->code))
        return QStringLiteral("Add Super, Alt or Ctrl, or choose a function key, so it doesn't type a character.");
    // The modifiers must be exactly Super: Super+A is refused, while Shift+Super+A passes this
    // check and the next one.
    if (modifiers == KeyModifiers{KeyModifiers::command} && holds(kEveryAppKeys, keys->code))
        return comboText(Keys{keys->code, modifiers}) + QStringLiteral(" is used by every app. Choose another.");
    if (modifiers == KeyModifiers{KeyModifiers::shift, KeyModifiers::command} && holds(kScreenshotKeys, keys->code))
        return QStringLiteral("That takes screenshots. Choose another.");
    return std::nullopt;
}

QString Trigger::key() const
{
    if (const auto *modifier = std::get_if<Modifier>(&input))
        return label(*modifier);
    return comboText(std::get<Keys>(input));
}

QString Trigger::title() const
{
    // There is no default label, so a compiler can warn when a new mode is not handled; toggle
    // leaves the switch for the return below.
    switch (mode) {
    case Mode::hold:
        return QStringLiteral("Hold ") + key();
    case Mode::doubleTap:
        return QStringLiteral("Double-tap ") + key();
    case Mode::toggle:
        break;
    }
    return key();
}

QString Trigger::action() const
{
    return mode == Mode::toggle ? QStringLiteral("Press ") + key() : title();
}

QString Trigger::finish() const
{
    switch (mode) {
    case Mode::hold:
        return QStringLiteral("Let go") + kFinishTail;
    case Mode::doubleTap:
        return QStringLiteral("Tap ") + key() + QStringLiteral(" again") + kFinishTail;
    case Mode::toggle:
        break;
    }
    return QStringLiteral("Press ") + key() + QStringLiteral(" again") + kFinishTail;
}

QStringList Trigger::caps() const
{
    if (const auto *modifier = std::get_if<Modifier>(&input))
        return {label(*modifier)};
    const auto &keys = std::get<Keys>(input);
    QStringList caps;
    for (const KeyModifiers::Member &member : keys.modifiers.list())
        caps.append(member.symbol);
    // The key's own cap comes last and is added even without modifiers, so F5 alone gives one cap.
    caps.append(KeyNames::name(keys.code));
    return caps;
}

QJsonValue Trigger::toJson() const
{
    // A preset's name already implies both input and mode, so nothing else is stored for it.
    if (isPreset())
        return rawValue();
    QJsonObject object;
    if (const auto *modifier = std::get_if<Modifier>(&input)) {
        // The ravlo:: prefix is needed because the member rawValue() hides the free functions of
        // that name inside the class.
        object.insert(kModifierKey, ravlo::rawValue(*modifier));
    } else {
        const auto &keys = std::get<Keys>(input);
        object.insert(kCodeKey, keys.code);
        // The raw value is written with any unknown bits, so they survive being read and saved
        // again.
        object.insert(kModifiersKey, keys.modifiers.rawValue());
    }
    object.insert(kModeKey, ravlo::rawValue(mode));
    return object;
}

std::optional<Trigger> Trigger::fromJson(const QJsonValue &value)
{
    // An unknown name does not fail but becomes fnHold, and that includes "custom".
    if (value.isString())
        return fromRawValue(value.toString()).value_or(fnHold);
    if (!value.isObject())
        return std::nullopt;
    return fromJsonObject(value.toObject());
}

std::optional<Trigger> Trigger::fromJsonObject(const QJsonObject &object)
{
    // A missing, non-string or unknown mode reads as hold rather than making the whole trigger
    // fail.
    const Mode mode = modeFromRawValue(object.value(kModeKey).toString()).value_or(Mode::hold);
    Input input;
    // A recognized modifier wins: "code" and "modifiers" are then not looked at, even if present.
    if (const auto modifier = modifierFromRawValue(object.value(kModifierKey).toString())) {
        input = *modifier;
    } else {
        const auto code = readUnsigned<quint16>(object.value(kCodeKey));
        if (!code)
            return std::nullopt;
        // Unlike the code, the modifiers are optional: a missing or unusable value, such as 256,
        // reads as no modifiers. The result may be a combination that problem() refuses.
        const auto modifiers = readUnsigned<quint8>(object.value(kModifiersKey));
        input = Keys{*code, KeyModifiers(modifiers.value_or(0))};
    }
    return Trigger{input, allowed(mode, input)};
}

size_t qHash(const Trigger &trigger, size_t seed) noexcept
{
    // The leading 0 or 1 marks the kind of input, so that a modifier and a combination with
    // similar numbers feed different values into the hash.
    if (const auto *modifier = std::get_if<Modifier>(&trigger.input))
        return qHashMulti(seed, 0, static_cast<int>(*modifier), static_cast<int>(trigger.mode));
    const auto &keys = std::get<Trigger::Keys>(trigger.input);
    // Hashes the raw modifiers, unknown bits included, just as operator== compares them; equal
    // triggers therefore hash equally for the same seed.
    return qHashMulti(seed, 1, keys.code, keys.modifiers.rawValue(), static_cast<int>(trigger.mode));
}

} // namespace ravlo
