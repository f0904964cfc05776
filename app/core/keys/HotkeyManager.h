#pragma once

#include "GestureRecognizer.h"
#include "Trigger.h"
#include "typing/corrections/UserKeystroke.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class Clock;
class Keys;
class SystemHotKey;
struct KeyEvent;

// The application's ear on the global keyboard. While armed it watches every application's
// keys and left clicks through the keys layer (listen only), recognises the trigger, a single
// modifier key from its press and release, a key combination through a SystemHotKey, and
// turns presses and releases into dictation actions with a GestureRecognizer. Escape cancels a
// running dictation; the user's own keystrokes and clicks are reported for the correction
// tracker. Events this application synthesised itself (KeyEvent::isOurs) are not taken for
// the user's.
//
// Lives on the GUI thread; every signal is emitted there, synchronously, from the event that
// caused it. Times are the clock's uptime in seconds.
class HotkeyManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(ravlo::Trigger trigger READ trigger WRITE setTrigger NOTIFY triggerChanged)
    Q_PROPERTY(bool isTrusted READ isTrusted NOTIFY isTrustedChanged)
    Q_PROPERTY(QString registrationProblem READ registrationProblem NOTIFY registrationProblemChanged)
public:
    using Trigger = ravlo::Trigger;
    using Modifier = ravlo::Modifier;
    using KeyModifiers = ravlo::KeyModifiers;
    using Action = GestureRecognizer::Action;

    static constexpr quint16 escapeKeyCode = 53;

    // `keys` and `clock` must outlive the manager.
    HotkeyManager(Keys &keys, Clock &clock, QObject *parent = nullptr);
    ~HotkeyManager() override;

    // The check for the trust the manager needs to watch the keyboard, asked by every start().
    // Default: always trusted.
    void setTrustCheck(std::function<bool()> check);

    // The current trigger (initially fnHold). Setting another one starts the gesture over,
    // re-arms an armed manager and raises onCancel when a dictation of the old trigger ran;
    // setting the same trigger again does nothing.
    Trigger trigger() const { return trigger_; }
    void setTrigger(const Trigger &trigger);

    // True when the last start() found the trust and could watch the keyboard.
    bool isTrusted() const { return isTrusted_; }
    // Why the key-combination trigger was refused by the desktop; empty when it was not.
    QString registrationProblem() const { return registrationProblem_; }

    // While suspended (the shortcut recorder records), trigger presses and the hot key are
    // ignored; Escape, keystrokes and clicks still work.
    bool isSuspended() const { return isSuspended_; }
    void setSuspended(bool suspended) { isSuspended_ = suspended; }

    // True between a start() that could watch the keyboard and the next stop().
    bool isArmed() const { return armed_; }

    // Arms the manager: asks the trust check, starts watching the keyboard and claims the
    // combination of a key-combination trigger. Without trust, or when the keyboard cannot be
    // watched (no X display...), the manager stays disarmed with isTrusted() false; the reason
    // is logged.
    void start();
    // Disarms the manager: stops watching, gives the combination back and starts the gesture
    // over.
    void stop();

    // Forgets the running dictation in the gesture recognizer; called whenever the dictation
    // ends by another road.
    void disengage() { gesture_.disengage(); }
    // Starts the gesture over (the shortcut recorder, when it begins recording).
    void resetGesture() { gesture_ = GestureRecognizer(trigger_); }

    // The keystroke of a key-down event, or none (Super+C: copying changes nothing).
    static std::optional<UserKeystroke> keystroke(const KeyEvent &event);

signals:
    // The five gesture actions.
    void dictationStart();
    void dictationStop();
    void dictationCancel();
    void releasedTooSoon();
    void handsFree();
    // The user pressed a key (not one of ours) or clicked.
    void userEditedElsewhere();
    // One keystroke of the user (auto-repeats included: each types again); a key that changes
    // nothing (Super+C) is none.
    void userKeystroke(const ravlo::UserKeystroke &keystroke);
    // A left mouse click of the user.
    void userClicked();

    void triggerChanged();
    void isTrustedChanged();
    void registrationProblemChanged();

private:
    void setTrusted(bool trusted);
    void setRegistrationProblem(const QString &problem);
    void claimCombination();
    void hotKeyChanged(bool pressed);

    void handleEvent(const KeyEvent &event);
    void handleClick();
    void handleKeyDown(const KeyEvent &event);
    void handleFlagsChanged(const KeyEvent &event);
    // Whether `event` is the press of the combination trigger: its key with exactly its
    // modifiers.
    bool isTriggerCombination(const KeyEvent &event) const;

    void dispatch(std::optional<Action> action);
    void settleTapLater();
    double uptime() const;

    Keys &keys_;
    Clock &clock_;
    std::function<bool()> trustCheck_;
    Trigger trigger_ = Trigger::fnHold;
    bool isTrusted_ = false;
    QString registrationProblem_;
    bool isSuspended_ = false;
    bool armed_ = false;
    // Whether the single-key trigger is held, as last seen: only its changes reach the
    // recognizer, so that another modifier pressed while the trigger key is held is not taken
    // for a second press.
    bool triggerKeyDown_ = false;
    GestureRecognizer gesture_;
    std::unique_ptr<SystemHotKey> hotKey_;
};

} // namespace ravlo
