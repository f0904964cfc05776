#include "ShortcutRecorder.h"

#include "ShortcutMonitor.h"

#include "keys/Keys.h"

#include <QKeyEvent>

#include <utility>

namespace ravlo::settings {
namespace {

using Outcome = ShortcutRecorder::Outcome;

// Whether `code` is the key of `modifier`. On this keyboard the fn key is the right Ctrl key,
// whose events carry right Control's code and set fn's bit with right Control's: it is taken
// for fn, which comes first among the modifiers, so that a recorded right Ctrl is the fn
// trigger of the presets, not a second trigger of the same name ("right Ctrl").
bool isKeyOf(Modifier modifier, quint16 code)
{
    return keyCode(modifier) == code || (modifier == Modifier::fn && code == keyCode(Modifier::rightControl));
}

// The modifier a key plays, in the order of allModifiers(); none for any other key.
std::optional<Modifier> modifierOfKey(quint16 code)
{
    for (const Modifier modifier : allModifiers()) {
        if (isKeyOf(modifier, code))
            return modifier;
    }
    return std::nullopt;
}

// The device bits set while the key `code` is held: right Ctrl sets both right Control's and
// fn's.
quint64 deviceBits(quint16 code)
{
    quint64 bits = 0;
    for (const Modifier modifier : allModifiers()) {
        if (isKeyOf(modifier, code))
            bits |= deviceFlag(modifier);
    }
    return bits;
}

KeyModifiers keyModifiers(Qt::KeyboardModifiers held)
{
    quint8 raw = 0;
    if (held & Qt::ControlModifier)
        raw |= KeyModifiers::control;
    if (held & Qt::AltModifier)
        raw |= KeyModifiers::option;
    if (held & Qt::ShiftModifier)
        raw |= KeyModifiers::shift;
    if (held & Qt::MetaModifier)
        raw |= KeyModifiers::command;
    return KeyModifiers(raw);
}

} // namespace

ShortcutRecorder::ShortcutRecorder(Keys &keys, QObject *parent) : QObject(parent), keys_(keys)
{}

ShortcutRecorder::~ShortcutRecorder()
{
    stop();
}

void ShortcutRecorder::start(HotkeyManager &hotkeys, OnRecord onRecord)
{
    stop();
    setProblem({});
    hotkeys_ = &hotkeys;
    onRecord_ = std::move(onRecord);
    hotkeys.setSuspended(true);
    hotkeys.resetGesture();
    setRecording(true);
    monitor_ = std::make_unique<ShortcutMonitor>(*this);
}

void ShortcutRecorder::stop()
{
    monitor_.reset();
    pending_.reset();
    spoiled_ = false;
    heldBits_ = 0;
    setRecording(false);
    if (hotkeys_)
        hotkeys_->setSuspended(false);
}

Outcome ShortcutRecorder::handle(KeyEvent::Kind type, quint16 keyCode, quint64 flags, KeyModifiers modifiers)
{
    if (!isRecording_)
        return Outcome::ignored;
    switch (type) {
    case KeyEvent::Kind::keyDown:
        return keyDown(keyCode, modifiers);
    case KeyEvent::Kind::flagsChanged:
        return flagsChanged(keyCode, flags);
    case KeyEvent::Kind::keyUp:
    case KeyEvent::Kind::leftMouseDown:
        break;
    }
    return Outcome::ignored;
}

Outcome ShortcutRecorder::handle(const QKeyEvent &event)
{
    if (!isRecording_)
        return Outcome::ignored;
    const bool press = event.type() == QEvent::KeyPress;
    const Keys::NativeKey key = keys_.nativeKey(event.nativeScanCode());
    const KeyModifiers modifiers = keyModifiers(event.modifiers());
    if (key.isModifier) {
        if (press)
            heldBits_ |= deviceBits(key.code);
        else
            heldBits_ &= ~deviceBits(key.code);
        return handle(KeyEvent::Kind::flagsChanged, key.code, heldBits_, modifiers);
    }
    // A key without a stored code can be no trigger; its press still spoils a held modifier.
    if (key.code == kUnknownKeyCode) {
        if (press)
            spoiled_ = true;
        return Outcome::waiting;
    }
    return handle(press ? KeyEvent::Kind::keyDown : KeyEvent::Kind::keyUp, key.code, heldBits_, modifiers);
}

Outcome ShortcutRecorder::keyDown(quint16 keyCode, KeyModifiers modifiers)
{
    if (keyCode == HotkeyManager::escapeKeyCode && modifiers.isEmpty()) {
        stop();
        return Outcome::cancelled;
    }
    spoiled_ = true;
    const Input input = Trigger::Keys{keyCode, modifiers};
    if (const std::optional<QString> refusal = Trigger::problem(input)) {
        setProblem(*refusal);
        return Outcome::refused;
    }
    return record(input);
}

Outcome ShortcutRecorder::flagsChanged(quint16 keyCode, quint64 flags)
{
    const std::optional<Modifier> modifier = modifierOfKey(keyCode);
    if (!modifier)
        return Outcome::waiting;
    if ((flags & deviceFlag(*modifier)) != 0) {
        if (!pending_) {
            pending_ = modifier;
            spoiled_ = false;
        } else if (*pending_ != *modifier) {
            spoiled_ = true;
        }
        return Outcome::waiting;
    }
    if (pending_ != modifier)
        return Outcome::waiting;
    pending_.reset();
    if (spoiled_) {
        spoiled_ = false;
        return Outcome::waiting;
    }
    return record(*modifier);
}

// Ends the recording before the callback runs: the callback may start another one.
Outcome ShortcutRecorder::record(const Input &input)
{
    setProblem({});
    const OnRecord onRecord = std::exchange(onRecord_, {});
    stop();
    if (onRecord)
        onRecord(input);
    return Outcome::recorded;
}

void ShortcutRecorder::setRecording(bool recording)
{
    if (recording == isRecording_)
        return;
    isRecording_ = recording;
    emit isRecordingChanged();
}

void ShortcutRecorder::setProblem(const QString &problem)
{
    if (problem == problem_)
        return;
    problem_ = problem;
    emit problemChanged();
}

} // namespace ravlo::settings
