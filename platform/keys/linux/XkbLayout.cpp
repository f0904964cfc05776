/*
 * Keeps a client-side copy of the server's keyboard map and a state that tracks held keys and
 * locks. load() builds both, update() feeds key changes into the state, and typedText() and
 * capName() read from it. strokeFor() searches the same map in the other direction, from character
 * to key, using a throwaway state. Before a successful load() the lookups return nothing and
 * update() does nothing.
 */
#include "XkbLayout.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <X11/X.h>

#include <algorithm>
#include <array>

namespace ravlo {
namespace {

constexpr qsizetype kMaxTextUnits = 8;

// At most kMaxTextUnits UTF-16 units of `text`, never half of a surrogate pair.
QString clipped(QString text)
{
    if (text.size() <= kMaxTextUnits)
        return text;
    qsizetype length = kMaxTextUnits;
    // If the last unit kept is the first half of a pair, it goes too: nine units with a high
    // surrogate at index 7 are cut to seven.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    text.truncate(length);
    return text;
}

bool isPrintable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Half of a surrogate pair cannot be judged alone, so surrogates are let through.
        if (!c.isPrint() && !c.isSurrogate())
            return false;
    }
    return true;
}

} // namespace

XkbLayout::~XkbLayout()
{
    release();
}

std::optional<QString> XkbLayout::load(Display *display, const std::bitset<256> &heldKeys)
{
    xcb_connection_t *connection = XGetXCBConnection(display);
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return QStringLiteral("the X display has no usable XKB extension");
    // The extra reference keeps a reused context alive when release() below drops the old one.
    xkb_context *context = context_ ? xkb_context_ref(context_) : xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    xkb_keymap *keymap =
        device < 0 ? nullptr : xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state *server = keymap ? xkb_x11_state_new_from_device(keymap, connection, device) : nullptr;
    if (!server) {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return QStringLiteral("cannot read the keyboard map of the X display");
    }
    xkb_state *state = xkb_state_new(keymap);
    // Only locked modifiers and the locked group are copied from the server. Held keys are
    // replayed below as presses instead, so that their later releases through update() undo them.
    xkb_state_update_mask(state, 0, 0, xkb_state_serialize_mods(server, XKB_STATE_MODS_LOCKED), 0, 0,
                          xkb_state_serialize_layout(server, XKB_STATE_LAYOUT_LOCKED));
    xkb_state_unref(server);
    for (std::size_t keycode = 0; keycode < heldKeys.size(); ++keycode) {
        if (heldKeys.test(keycode))
            xkb_state_update_key(state, xkb_keycode_t(keycode), XKB_KEY_DOWN);
    }
    // The old map is dropped only once the new one is complete; the failure returns above leave it
    // in use.
    release();
    context_ = context;
    keymap_ = keymap;
    state_ = state;
    return std::nullopt;
}

void XkbLayout::release()
{
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
    state_ = nullptr;
    keymap_ = nullptr;
    context_ = nullptr;
}

QString XkbLayout::typedText(quint32 keycode) const
{
    if (!state_)
        return {};
    std::array<char, 64> utf8{};
    const int length = xkb_state_key_get_utf8(state_, keycode, utf8.data(), utf8.size());
    if (length <= 0)
        return {};
    // The returned length is what the text needs, not what was written: 70 bytes would leave 63 in
    // the buffer, plus the terminator.
    return clipped(QString::fromUtf8(utf8.data(), qMin<int>(length, utf8.size() - 1)));
}

void XkbLayout::update(quint32 keycode, bool down)
{
    if (state_)
        xkb_state_update_key(state_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

std::optional<QString> XkbLayout::capName(quint32 keycode) const
{
    if (!state_)
        return std::nullopt;
    const xkb_layout_index_t group = xkb_state_key_get_layout(state_, keycode);
    if (group == XKB_LAYOUT_INVALID)
        return std::nullopt;
    const xkb_keysym_t *symbols = nullptr;
    // Level 0 is the key without Shift. A key with no symbol there, or several, gets no name.
    if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, group, 0, &symbols) != 1)
        return std::nullopt;
    std::array<char, 16> utf8{};
    if (xkb_keysym_to_utf8(symbols[0], utf8.data(), utf8.size()) <= 0)
        return std::nullopt;
    const QString name = QString::fromUtf8(utf8.data()).toUpper();
    if (!isPrintable(name))
        return std::nullopt;
    return name;
}

std::optional<XkbLayout::Stroke> XkbLayout::strokeFor(char32_t codePoint, const ServerState &server,
                                                      const std::vector<quint32> &skipped) const
{
    if (!keymap_)
        return std::nullopt;
    // A separate state lets modifiers be tried without disturbing the held keys tracked in state_.
    xkb_state *scratch = xkb_state_new(keymap_);
    if (!scratch)
        return std::nullopt;
    // A Shift the user holds cannot be let go; otherwise the key is tried without Shift first.
    const bool userShift = (server.depressed & ShiftMask) != 0;
    std::optional<Stroke> found;
    for (const bool withShift : {false, true}) {
        if (userShift && !withShift)
            continue;
        // For "A" with Caps Lock off, the pass without Shift normally finds nothing and the second
        // asks for Shift. With Caps Lock on, the first pass can already match.
        const quint32 depressed = withShift ? server.depressed | ShiftMask : server.depressed & ~quint32(ShiftMask);
        xkb_state_update_mask(scratch, depressed, server.latched, server.locked, xkb_layout_index_t(server.baseGroup),
                              xkb_layout_index_t(server.latchedGroup), xkb_layout_index_t(server.lockedGroup));
        const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
        // Keycodes are tried upwards, so the lowest match wins when several keys type the
        // character.
        for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap_); keycode <= last && !found; ++keycode) {
            if (std::find(skipped.begin(), skipped.end(), keycode) != skipped.end())
                continue;
            // Shift is requested only if the user is not already holding it.
            if (xkb_state_key_get_utf32(scratch, keycode) == codePoint)
                found = Stroke{keycode, withShift && !userShift};
        }
        if (found)
            break;
    }
    xkb_state_unref(scratch);
    return found;
}

quint32 XkbLayout::keysymOf(char32_t codePoint)
{
    // Gives NoSymbol when the character has no keysym, which callers must check before binding a
    // key.
    return xkb_utf32_to_keysym(codePoint);
}

} // namespace ravlo
