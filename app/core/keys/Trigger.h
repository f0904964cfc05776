#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <initializer_list>
#include <optional>
#include <variant>

// The dictation trigger: the user's chosen shortcut and its gesture. The hot-key manager
// exposes these types as HotkeyManager::Trigger, HotkeyManager::Modifier and
// HotkeyManager::KeyModifiers.
//
// Key codes and flag bits are the canonical stored values of the settings document (the key
// codes of the original keyboard layout, see keyCode() and deviceFlag()); the keys layer
// translates them to X11 keys at its edge, so stored settings keep one meaning everywhere.
// Only the names shown to the user are the Linux ones: the fn key is the right Ctrl key,
// Command is Super and Option is Alt.
namespace ravlo {

// A single key that can be a trigger on its own, in declared order (also the order of
// allModifiers()).
enum class Modifier : quint8 {
    fn,
    leftCommand,
    rightCommand,
    leftOption,
    rightOption,
    leftControl,
    rightControl,
    leftShift,
    rightShift,
};

const std::array<Modifier, 9> &allModifiers();

// The stored name of the key: "fn", "lcmd", "rcmd", "lopt", "ropt", "lctrl", "rctrl",
// "lshift", "rshift".
QString rawValue(Modifier modifier);
std::optional<Modifier> modifierFromRawValue(const QString &raw);

// The name of the key in the interface: "right Ctrl" (fn, played by the right Ctrl key),
// "left Super", "right Super", "left Alt", "right Alt", "left Ctrl", "right Ctrl",
// "left Shift", "right Shift".
QString label(Modifier modifier);

// The virtual key code of the key in key events, e.g. 54 for the right Command key.
quint16 keyCode(Modifier modifier);

// The bit of the event flags that is set while this very key (left or right) is held; for fn
// the secondary-fn flag 0x800000.
quint32 deviceFlag(Modifier modifier);

// The modifier keys of a key combination: an option set over an unsigned 8-bit raw value.
// Bits outside the four members are kept in rawValue() as read but take no part in list(),
// symbols(), carbon(), known() or the trigger texts.
class KeyModifiers {
public:
    enum Flag : quint8 { control = 1, option = 2, shift = 4, command = 8 };

    struct Member {
        Flag flag;
        QString symbol; // "Ctrl", "Alt", "Shift" or "Super"
    };

    constexpr KeyModifiers() = default;
    constexpr explicit KeyModifiers(quint8 rawValue) : raw_(rawValue) {}
    constexpr KeyModifiers(std::initializer_list<Flag> flags)
    {
        for (const Flag flag : flags)
            raw_ |= flag;
    }

    constexpr quint8 rawValue() const { return raw_; }
    constexpr bool contains(Flag flag) const { return (raw_ & flag) != 0; }
    constexpr bool isEmpty() const { return raw_ == 0; }
    // The four members only, without any other bit that was read.
    constexpr KeyModifiers known() const { return KeyModifiers(raw_ & 0x0F); }

    // The members present, in the fixed order control, option, shift, command.
    QList<Member> list() const;
    // The symbols of list() joined with "+": control and option give "Ctrl+Alt"; empty for
    // no members.
    QString symbols() const;
    // The Carbon hot-key modifier mask: control 0x1000, option 0x0800, shift 0x0200,
    // command 0x0100, or-ed together.
    quint32 carbon() const;

    friend constexpr bool operator==(KeyModifiers, KeyModifiers) = default;

private:
    quint8 raw_ = 0;
};

// The trigger value: which key or combination, and which gesture. Compared and hashed by
// value. A default-constructed trigger is fnHold, the default of the system.
class Trigger {
public:
    // The gesture. Stored names: "hold", "double_tap", "toggle".
    enum class Mode : quint8 { hold, doubleTap, toggle };

    // A key combination; `code` is the virtual key code of the key.
    struct Keys {
        quint16 code = 0;
        KeyModifiers modifiers;
        friend constexpr bool operator==(const Keys &, const Keys &) = default;
    };

    // Either one modifier key on its own or a key combination.
    using Input = std::variant<Modifier, Keys>;

    Input input = Modifier::fn;
    Mode mode = Mode::hold;

    // The five presets, in the order of `presets`.
    static const Trigger fnHold;
    static const Trigger fnDoubleTap;
    static const Trigger rightCommandHold;
    static const Trigger rightOptionHold;
    static const Trigger controlOptionD;
    static const std::array<Trigger, 5> presets;

    // The preset name ("fn_hold", "fn_double", "rcmd_hold", "ropt_hold", "ctrl_opt_d") or
    // "custom" for every other trigger.
    QString rawValue() const;
    // The preset whose name is `raw`; none for any other text, "custom" included.
    static std::optional<Trigger> fromRawValue(const QString &raw);

    // True when the trigger equals one of the presets (input and mode).
    bool isPreset() const;

    // The modes an input allows; the first is the fallback. A single modifier allows hold
    // and double-tap; a key combination allows hold and toggle.
    static QList<Mode> modes(const Input &input);
    // `mode` itself when `input` allows it, else the input's first allowed mode (hold).
    static Mode allowed(Mode mode, const Input &input);

    // Why `input` cannot be a trigger, or none. A combination must hold Super, Alt or Ctrl
    // unless its key is a function key, and may not take a shortcut every app uses (Super with
    // A, S, H, Z, X, C, V, Q, W, M, Tab or Space) or a screenshot shortcut (Shift+Super with 3,
    // 4 or 5). A single modifier key is always fine.
    static std::optional<QString> problem(const Input &input);

    // The texts that name the trigger in the interface. Key names come from KeyNames::name,
    // so these are read on the GUI thread.
    // The key text: the modifier's label ("right Super"), or the combination as
    // "Ctrl+Alt+D" (just "F5" without modifiers).
    QString key() const;
    // "Hold right Alt", "Double-tap right Ctrl", or the key text alone for toggle.
    QString title() const;
    // As title(), but "Press Ctrl+Alt+D" for toggle.
    QString action() const;
    // How to end the dictation: "Let go, and the text appears where your cursor is." for
    // hold; "Tap <key> again, ..." for double-tap; "Press <key> again, ..." for toggle.
    QString finish() const;
    // The key-cap labels: [label] for a modifier; one cap per modifier of the combination,
    // then the key's name, e.g. ["Ctrl", "Alt", "D"].
    QStringList caps() const;

    // The stored form inside the settings document: a preset as its name (a JSON string),
    // any other trigger as an object with "modifier" or "code" and "modifiers", and "mode".
    QJsonValue toJson() const;
    // Reads the stored form. A string reads as the preset of that name, any other string as
    // fnHold. An object needs a known "modifier" or a "code" of 0 to 65535, else reading
    // fails (none); a mode the input does not allow becomes the input's fallback mode.
    // Anything that is neither a string nor an object fails.
    static std::optional<Trigger> fromJson(const QJsonValue &value);

    friend constexpr bool operator==(const Trigger &, const Trigger &) = default;

private:
    static std::optional<Trigger> fromJsonObject(const QJsonObject &object);
};

inline constexpr Trigger Trigger::fnHold{Modifier::fn, Trigger::Mode::hold};
inline constexpr Trigger Trigger::fnDoubleTap{Modifier::fn, Trigger::Mode::doubleTap};
inline constexpr Trigger Trigger::rightCommandHold{Modifier::rightCommand, Trigger::Mode::hold};
inline constexpr Trigger Trigger::rightOptionHold{Modifier::rightOption, Trigger::Mode::hold};
inline constexpr Trigger Trigger::controlOptionD{
    Trigger::Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}}, Trigger::Mode::toggle};
inline constexpr std::array<Trigger, 5> Trigger::presets{Trigger::fnHold, Trigger::fnDoubleTap,
                                                         Trigger::rightCommandHold, Trigger::rightOptionHold,
                                                         Trigger::controlOptionD};

// The stored name of a mode, and the mode of a stored name (none for any other text).
QString rawValue(Trigger::Mode mode);
std::optional<Trigger::Mode> modeFromRawValue(const QString &raw);

size_t qHash(const Trigger &trigger, size_t seed = 0) noexcept;

} // namespace ravlo
