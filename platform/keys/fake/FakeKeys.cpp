/*
 * Plays the desktop's keyboard in memory: scripted events pass through send(), which keeps the
 * held modifier flags and emits only while watching, and calls of the code under test are recorded
 * in lists. The flags of the last event sent decide whether postText() may type, so a scripted
 * Ctrl press blocks text until an event without that flag follows. Grabs do not depend on
 * watching: sendCombination() reports them either way.
 */
#include "FakeKeys.h"

#include "../linux/KeyCodeMap.h"

#include <algorithm>

namespace ravlo {
namespace {

quint32 comboKey(quint16 code, quint8 modifiers)
{
    // The modifiers fill the low 8 bits, so two combinations cannot collide: code 9 with modifiers
    // 2 gives 9 * 256 + 2 = 2306.
    return quint32(code) << 8 | modifiers;
}

} // namespace

Outcome<> FakeKeys::startWatching()
{
    if (watchFailure_) {
        // A failed start also ends a watch that was already running.
        watching_ = false;
        return Problem{*watchFailure_};
    }
    watching_ = true;
    return {};
}

Outcome<> FakeKeys::grabCombination(quint32 id, quint16 code, quint8 modifiers)
{
    // Checked before the old grab is released, so a refused change leaves the id with its previous
    // combination.
    if (const auto refused = refused_.constFind(comboKey(code, modifiers)); refused != refused_.cend())
        return Problem{*refused};
    releaseCombination(id);
    grabs_.append({id, code, modifiers});
    return {};
}

void FakeKeys::releaseCombination(quint32 id)
{
    grabs_.removeIf([id](const Grab &grab) { return grab.id == id; });
}

Outcome<> FakeKeys::postKey(quint16 code, bool down)
{
    if (postFailure_)
        return Problem{*postFailure_};
    // As on the real keyboard, only keys that exist can be pressed.
    if (!KeyCodeMap::evdevCode(code))
        return Problem{QStringLiteral("key code %1 has no key").arg(code)};
    posted_.append({code, down});
    return {};
}

bool FakeKeys::shortcutModifierHeld()
{
    // Shift alone does not count, so text can be posted while it is held.
    return (heldFlags_ & (KeyFlags::control | KeyFlags::option | KeyFlags::command)) != 0;
}

Outcome<> FakeKeys::postText(const QString &text)
{
    if (postFailure_)
        return Problem{*postFailure_};
    // Code points, not UTF-16 units: U+1F600 takes two QChars but makes one press and one release.
    const QList<uint> codePoints = text.toUcs4();
    for (const char32_t codePoint : codePoints) {
        // Refuses 0x00-0x1F except tab, and 0x7F-0x9F; a newline is reported as U+000a. The whole
        // text is checked before any of it is recorded, so a refusal leaves nothing half typed.
        if ((codePoint < 0x20 && codePoint != U'\t') || (codePoint >= 0x7F && codePoint < 0xA0))
            return Problem{QStringLiteral("the control character U+%1 is not typed")
                               .arg(quint32(codePoint), 4, 16, QLatin1Char('0'))};
    }
    if (shortcutModifierHeld())
        return Problem{QStringLiteral("a modifier key (Ctrl, Alt or Super) is held")};
    texts_.append(text);
    for (const char32_t codePoint : codePoints) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        // Tested for each character because a keyEvent handler may stop the watch midway; the full
        // text is already recorded by then.
        if (!watching_)
            continue;
        KeyEvent press;
        press.kind = KeyEvent::Kind::keyDown;
        press.flags = heldFlags_;
        press.text = character;
        press.isOurs = true;
        emit keyEvent(press);
        KeyEvent release = press;
        release.kind = KeyEvent::Kind::keyUp;
        release.text.clear();
        emit keyEvent(release);
    }
    return {};
}

std::optional<QString> FakeKeys::layoutName(quint16 code) const
{
    if (const auto name = layoutNames_.constFind(code); name != layoutNames_.cend())
        return *name;
    return std::nullopt;
}

Keys::NativeKey FakeKeys::nativeKey(quint32 nativeCode) const
{
    // X keycode 105 is evdev 97 (right Ctrl), which gives canonical 62, a modifier key.
    const quint16 code = KeyCodeMap::canonicalFromX11(nativeCode);
    return {code, KeyCodeMap::isModifierKey(code)};
}

void FakeKeys::refuseCombination(quint16 code, quint8 modifiers, QString reason)
{
    refused_.insert(comboKey(code, modifiers), std::move(reason));
}

void FakeKeys::allowCombination(quint16 code, quint8 modifiers)
{
    refused_.remove(comboKey(code, modifiers));
}

void FakeKeys::send(const KeyEvent &event)
{
    // Stored even when nobody watches, and before emitting, so a handler that calls postText()
    // meets the new state. sendKey() with its default flags of 0 therefore also clears held
    // modifiers.
    heldFlags_ = event.flags;
    if (watching_)
        emit keyEvent(event);
}

void FakeKeys::sendFlags(quint16 code, quint64 flagsAfter, bool ours)
{
    KeyEvent event;
    event.kind = KeyEvent::Kind::flagsChanged;
    event.keyCode = code;
    event.flags = flagsAfter;
    event.isOurs = ours;
    send(event);
}

void FakeKeys::sendKey(quint16 code, bool down, quint64 flags, QString text, bool ours, bool repeat)
{
    KeyEvent event;
    event.kind = down ? KeyEvent::Kind::keyDown : KeyEvent::Kind::keyUp;
    event.keyCode = code;
    event.flags = flags;
    event.text = std::move(text);
    event.isOurs = ours;
    event.isRepeat = repeat;
    send(event);
}

void FakeKeys::sendClick()
{
    KeyEvent event;
    event.kind = KeyEvent::Kind::leftMouseDown;
    send(event);
}

void FakeKeys::sendCombination(quint16 code, quint8 modifiers, bool pressed)
{
    // When several ids hold the same combination, only the one grabbed earliest is reported.
    const auto grab = std::find_if(grabs_.cbegin(), grabs_.cend(),
                                   [&](const Grab &g) { return g.code == code && g.modifiers == modifiers; });
    if (grab != grabs_.cend())
        emit combinationChanged(grab->id, pressed);
}

} // namespace ravlo
