#pragma once

#include <QString>
#include <QtGlobal>

#include <bitset>
#include <optional>
#include <vector>

struct _XDisplay;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace ravlo {

// The keyboard layout of the display's core keyboard, through xkbcommon: the characters keys
// type and the names their caps show. The state (modifiers, layout group) follows the key
// events passed to update(). GUI thread.
class XkbLayout {
public:
    // The modifiers and layout group of the server's core keyboard (XkbGetState), in X11 masks.
    struct ServerState {
        quint32 depressed = 0; // held down
        quint32 latched = 0;
        quint32 locked = 0; // Caps Lock, Num Lock...
        qint32 baseGroup = 0;
        qint32 latchedGroup = 0;
        qint32 lockedGroup = 0;
    };

    // How to type one character with one key.
    struct Stroke {
        quint32 keycode = 0;     // X keycode
        bool pressShift = false; // Shift goes down around the key (the user does not hold it)
    };

    XkbLayout() = default;
    ~XkbLayout();
    XkbLayout(const XkbLayout &) = delete;
    XkbLayout &operator=(const XkbLayout &) = delete;

    // (Re)reads the keymap of the core keyboard from `display`, with the server's locked
    // modifiers and layout group, and the keys in `heldKeys` (X keycodes) pressed. None on
    // success, else why not; the old keymap and state are kept then.
    //
    // The state is built from key presses rather than copied from the server: a modifier the
    // server reports as held is not tied to a key in xkbcommon, so its release would never
    // clear it. (Keys held before the watch saw them are therefore not counted.)
    std::optional<QString> load(_XDisplay *display, const std::bitset<256> &heldKeys = {});
    bool isLoaded() const { return state_ != nullptr; }

    // What the key with X keycode `keycode` types now, with the state as it is (call before
    // update() of the press): at most 8 UTF-16 units, empty when it types nothing.
    QString typedText(quint32 keycode) const;
    // Notes a press or release of the key (not an auto-repeat).
    void update(quint32 keycode, bool down);

    // The character on the key's base level in the current layout group, upper-cased; none
    // when that level has no printable character.
    std::optional<QString> capName(quint32 keycode) const;

    // A key of this layout that types `codePoint` in the server's state `server`, with Shift
    // pressed for it where the character needs Shift and the user does not hold it; none when no
    // key does (with the keys in `skipped` left out). What a key types is judged as the programs
    // that receive it judge it, Caps Lock included.
    std::optional<Stroke> strokeFor(char32_t codePoint, const ServerState &server,
                                    const std::vector<quint32> &skipped) const;

    // The keysym of the character `codePoint` (0 when it has none).
    static quint32 keysymOf(char32_t codePoint);

private:
    void release();

    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_state *state_ = nullptr;
};

} // namespace ravlo
