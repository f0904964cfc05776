#pragma once

#include "../Keys.h"
#include "HeldModifiers.h"
#include "PostedKeyQueue.h"
#include "RawKeyWatcher.h"
#include "SpareKeys.h"
#include "XConnection.h"
#include "XkbLayout.h"

#include "clock/Clock.h"

#include <QByteArray>
#include <QList>

#include <bitset>
#include <chrono>
#include <memory>

class QSocketNotifier;

namespace ravlo {

// The keys of an X11 desktop.
//
// Two X connections: the watch's own (RawKeyWatcher, read on its thread) and the control
// connection of the GUI thread, which synthesises keys (XTest), holds the combination grabs
// (XGrabKey on the root window, read through a QSocketNotifier) and reads the keyboard map
// (xkbcommon). Raw key events become canonical KeyEvents here: modifier keys as flagsChanged
// with the flags of the modifier keys held, other keys as keyDown/keyUp with the text the
// layout types; a press of a key already down is a repeat. Our own XTest events are told from
// other programs' by PostedKeyQueue.
//
// Text is typed with the keys of the current layout where it has the character (Shift pressed
// through XTest when the character needs it), and with spare keys (SpareKeys) lent to the other
// characters, each given its empty map back kSpareKeysKept after the last text was typed.
class X11Keys final : public Keys {
    Q_OBJECT
public:
    // How long spare keys stay lent after the last text typed with them.
    static constexpr std::chrono::seconds kSpareKeysKept{2};

    // `displayName` names the X display (empty: $DISPLAY). `clock` times how long a
    // synthesised event may take to come back before it counts as lost, and how long spare
    // keys stay lent.
    explicit X11Keys(QObject *parent = nullptr, QByteArray displayName = {}, Clock &clock = Clock::system());
    ~X11Keys() override;

    Outcome<> startWatching() override;
    void stopWatching() override;
    bool isWatching() const override { return watcher_.isRunning(); }
    Outcome<> grabCombination(quint32 id, quint16 code, quint8 modifiers) override;
    void releaseCombination(quint32 id) override;
    Outcome<> postKey(quint16 code, bool down) override;
    Outcome<> postText(const QString &text) override;
    bool shortcutModifierHeld() override;
    std::optional<QString> layoutName(quint16 code) const override;
    NativeKey nativeKey(quint32 nativeCode) const override;

private:
    struct Grab {
        quint32 id;
        quint32 keycode;   // X keycode
        quint32 modifiers; // X modifier mask, without the lock variants
        bool pressed;      // between its press and its release
    };

    std::optional<QString> ensureControl();
    std::optional<QString> openControl();
    void closeControl();
    void findXTestKeyboard();
    // One XTest press or release, noted for the watch.
    void sendKey(quint32 keycode, bool down);
    // A spare key lent to `codePoint`, with Shift where Caps Lock would otherwise change its case.
    std::optional<XkbLayout::Stroke> spareStroke(char32_t codePoint, const XkbLayout::ServerState &server);
    void restoreSpareKeys();
    void processControlEvents();
    void processControlEventsLater();

    void clearWatchState();
    void handleRawEvent(const RawKeyEvent &raw);
    void reportModifierKey(quint16 code, quint32 keycode, bool down, bool ours);
    void reportKey(quint16 code, quint32 keycode, bool down, bool repeat, bool ours);
    void reportClick();

    std::optional<QString> grabKeyVariants(quint32 keycode, quint32 modifiers);
    void ungrabKeyVariants(quint32 keycode, quint32 modifiers);
    void handleGrabbedKey(quint32 keycode, quint32 state, bool press);

    QByteArray displayName_;
    Clock &clock_;
    RawKeyWatcher watcher_;
    XConnection control_;
    std::unique_ptr<QSocketNotifier> controlNotifier_;
    XkbLayout layout_;
    bool hasXTest_ = false;
    int xtestKeyboard_ = -1; // XInput 2 id of the XTest slave keyboard, -1 when unknown
    int xkbEventType_ = -1;  // type of the XKB events on the control connection
    HeldModifiers held_;
    std::bitset<256> keysDown_; // by X keycode, as the watch saw them
    PostedKeyQueue posted_;
    SpareKeys spares_;
    Timer *spareRestore_;
    QList<Grab> grabs_;
};

} // namespace ravlo
