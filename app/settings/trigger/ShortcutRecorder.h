#pragma once

#include "core/keys/HotkeyManager.h"
#include "keys/KeyEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace ravlo {
class Keys;
}

namespace ravlo::settings {

class ShortcutMonitor;

// Records a new dictation trigger from the keys the user presses in this application's windows.
//
// start() suspends the hot-key manager (so that pressing the current trigger starts no
// dictation) and installs a monitor on the application that reads every key event before any
// window does; each event becomes a handle() call, and every event whose outcome is not
// `ignored` is swallowed, so a key pressed while recording is never typed into a field.
//
// A key pressed with its modifiers records a combination, unless Trigger::problem() refuses
// it: the refusal text becomes problem() and recording goes on. A modifier key pressed and let
// go with nothing else in between records that modifier alone; a second modifier or any key
// pressed meanwhile spoils that press. Escape without modifiers cancels. The recorded input is
// handed to the callback given to start() after recording has ended.
//
// GUI thread only.
class ShortcutRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
public:
    using Input = Trigger::Input;
    using OnRecord = std::function<void(const Input &input)>;

    // What one key event came to.
    enum class Outcome { ignored, waiting, recorded, cancelled, refused };

    // `keys` (the keys layer, which says how the windows' key events number keys) must outlive
    // the recorder.
    explicit ShortcutRecorder(Keys &keys, QObject *parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return isRecording_; }
    // The text of the last refusal while recording; empty when there is none. Kept by stop(),
    // so a refusal stays visible after Cancel until the next start() or clearProblem().
    const QString &problem() const { return problem_; }
    void clearProblem() { setProblem({}); }

    // Begins recording: ends a running recording first, empties the problem, suspends `hotkeys`
    // with its gesture at rest and installs the monitor. `onRecord` receives the recorded input,
    // once. The manager may be destroyed meanwhile: then nothing is resumed.
    void start(HotkeyManager &hotkeys, OnRecord onRecord);
    // Ends recording: removes the monitor, forgets the held modifier and resumes the manager.
    // Safe at any time, also when not recording.
    void stop();

    // Handles one key event of the given kind (keyDown or flagsChanged; any other kind is
    // ignored): `keyCode` is canonical, `flags` the canonical event flags (KeyFlags, only the
    // held keys' own bits are read) and `modifiers` the combination modifiers held.
    Outcome handle(KeyEvent::Kind type, quint16 keyCode, quint64 flags, KeyModifiers modifiers);
    // The monitor's handler: one key press or release of this application's windows, as Qt
    // reports it, turned into handle()'s values. The key comes from the event's native scan
    // code; a modifier key's press or release is a flagsChanged whose flags are the bits of the
    // modifier keys held, as this handler has seen them go down and up since start(); the
    // modifiers are Ctrl, Alt, Shift and Super (Qt's Meta) as control, option, shift and
    // command. A key without a canonical code can be no trigger: it is swallowed (`waiting`),
    // and its press spoils a held modifier as any key's does.
    Outcome handle(const QKeyEvent &event);

signals:
    void isRecordingChanged();
    void problemChanged();

private:
    Outcome keyDown(quint16 keyCode, KeyModifiers modifiers);
    Outcome flagsChanged(quint16 keyCode, quint64 flags);
    Outcome record(const Input &input);
    void setRecording(bool recording);
    void setProblem(const QString &problem);

    Keys &keys_;
    bool isRecording_ = false;
    QString problem_;
    std::unique_ptr<ShortcutMonitor> monitor_;
    QPointer<HotkeyManager> hotkeys_;
    OnRecord onRecord_;
    std::optional<Modifier> pending_;
    bool spoiled_ = false;
    quint64 heldBits_ = 0; // the device bits of the modifier keys held, as handle(QKeyEvent) saw them
};

} // namespace ravlo::settings
