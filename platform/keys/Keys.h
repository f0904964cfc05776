#pragma once

#include "KeyEvent.h"

#include "outcome/Outcome.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// The desktop's keyboard, as the application needs it: a listen-only watch of every key and
// left-button press of every application, system-wide key combinations (grabbed, so that they
// reach only us), synthetic key presses, and the names the keyboard layout gives keys.
//
// Everything here is called on, and every signal is emitted on, the thread that made the
// object (the GUI thread). Events arrive in the order they happened. Key codes and flags are
// canonical (see KeyEvent.h).
class Keys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the watch; done at once when it runs already. When it cannot start, the problem
    // says why (for example no X display, or no XInput 2 on it) and nothing is watched.
    virtual Outcome<> startWatching() = 0;
    virtual void stopWatching() = 0;
    virtual bool isWatching() const = 0;

    // Claims the combination `code` + `modifiers` (ComboModifiers bits) for the whole desktop
    // under `id`. When it cannot, the problem says why (the combination is taken by another
    // program, no display...). Once done, its presses and releases arrive as
    // combinationChanged(id, ...); a key held down reports one press, however long it repeats.
    virtual Outcome<> grabCombination(quint32 id, quint16 code, quint8 modifiers) = 0;
    virtual void releaseCombination(quint32 id) = 0;

    // Synthesises a press (down) or release of the key `code`. Fails when the key has no X11
    // key or there is no display. Such events reach the watch marked isOurs.
    virtual Outcome<> postKey(quint16 code, bool down) = 0;

    // Types `text` as the keyboard would, one character (code point) after the other: with the
    // key of the current layout that types it, Shift pressed around the key where it needs
    // Shift, or, for a character the layout lacks, with a spare key (one the layout leaves
    // without symbols) given that character for a while. Every event reaches the watch marked
    // isOurs. Nothing is typed, and the problem says why, for a text holding a control
    // character other than the tab (line breaks are not typed), or while the user holds a
    // modifier that turns keys into shortcuts (Ctrl, Alt, Super). A failure part way (no key
    // left for a character) leaves the characters before it typed.
    virtual Outcome<> postText(const QString &text) = 0;

    // Whether the user holds a modifier that turns keys into shortcuts (Ctrl, Alt, Super) now,
    // so that a key posted now would arrive as a shortcut (Backspace as Ctrl+Backspace, which
    // deletes a whole word). True also when the keyboard's state cannot be read.
    virtual bool shortcutModifierHeld() = 0;

    // The character the current keyboard layout prints on the key, in upper case, or none when
    // the layout gives the key no character.
    virtual std::optional<QString> layoutName(quint16 code) const = 0;

    // A key as the key events of this application's own windows number it: `nativeCode` is the
    // window system's code of the key (under X11 the X keycode, which Qt gives as
    // QKeyEvent::nativeScanCode()). `code` is its canonical code (kUnknownKeyCode for a key that
    // has none); `isModifier` says that the watch reports the key as flagsChanged (Command,
    // Option, Control, Shift, fn and Caps Lock). Right Ctrl gives right Control (62), as the
    // watch reports it.
    struct NativeKey {
        quint16 code = kUnknownKeyCode;
        bool isModifier = false;
    };
    virtual NativeKey nativeKey(quint32 nativeCode) const = 0;

signals:
    void keyEvent(const ravlo::KeyEvent &event);
    void combinationChanged(quint32 id, bool pressed);
};

// The keys backend of this process: X11, or the scripted fake when RAVLO_KEYS_BACKEND=fake.
std::unique_ptr<Keys> createKeys(QObject *parent = nullptr);

} // namespace ravlo
