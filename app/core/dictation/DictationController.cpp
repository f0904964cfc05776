/*
 * Turns key gestures and capture events into calls on the current dictation, with the shared
 * application state deciding whether most of them apply. An event that does not fit the state is
 * ignored. Silence, the capture limit and a microphone lost after some audio all go through end(),
 * the same path as letting the key go.
 */
#include "DictationController.h"

#include "core/audio/AudioCapture.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "core/state/FeedbackSounds.h"

#include <QMetaObject>

namespace ravlo {

using Sound = FeedbackSounds::Sound;

DictationController::DictationController(DictationParts parts, QObject *parent) : QObject(parent), parts_(parts) {}

DictationController::~DictationController() = default;

Dictation &DictationController::ensureCurrent()
{
    if (!current_)
        current_ = std::make_unique<Dictation>(parts_, staleGrantShown_);
    return *current_;
}

// A retired dictation is destroyed in a task of its own, so that no stage of it is left running
// on a destroyed object.
void DictationController::retire()
{
    if (!current_)
        return;
    current_->retire();
    // The move leaves current_ null, which is what makes the next ensureCurrent() build a new
    // dictation.
    retired_.push_back(std::move(current_));
    // Should two retirements come before this runs, the first task clears both and the second
    // finds an empty list.
    QMetaObject::invokeMethod(this, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

void DictationController::begin()
{
    if (!parts_.state.strellState().isAtRest())
        return;
    retire();
    ensureCurrent().start();
}

void DictationController::end()
{
    const StrellState &current = parts_.state.strellState();
    if (current.isAtRest() || current.is(StrellState::Case::transcribing))
        return;
    ensureCurrent().stop();
}

void DictationController::cancel()
{
    if (parts_.state.strellState().isAtRest())
        return;
    // The dictation is dropped but stays in current_, not retired, so its pending stages can still
    // continue.
    ensureCurrent().drop();
    parts_.state.setStrellState(StrellState::idle());
    parts_.sounds.play(Sound::bottle);
}

void DictationController::releasedTooSoon()
{
    ensureCurrent().drop();
    parts_.state.setStrellState(StrellState::announcing(Dictation::holdMessage(parts_.hotkeys.trigger())));
    parts_.sounds.play(Sound::bottle);
    parts_.state.clearAnnouncement(Dictation::kTooSoonShown);
}

void DictationController::goHandsFree()
{
    if (!parts_.state.strellState().isRecording())
        return;
    parts_.state.setHandsFree(true);
    parts_.sounds.play(Sound::tink);
}

void DictationController::speechStarted()
{
    // Only listening advances, so a speech event in any other state cannot overwrite it.
    if (parts_.state.strellState().is(StrellState::Case::listening))
        parts_.state.setStrellState(StrellState::speaking());
}

// A hold dictation ends with the key, never with a pause.
void DictationController::silenceDetected()
{
    const Settings &settings = parts_.state.settings();
    // Requiring speaking means that a pause before the first word does not end the dictation.
    if (settings.autoStopOnSilence && settings.trigger.mode != Trigger::Mode::hold &&
        parts_.state.strellState().is(StrellState::Case::speaking))
        end();
}

void DictationController::limitReached()
{
    if (parts_.state.strellState().isRecording())
        end();
}

void DictationController::microphoneLost(const QString &message)
{
    if (!parts_.state.strellState().isRecording())
        return;
    // With even one sample buffered the clip goes to end(), and stop() then accepts or rejects it.
    if (parts_.capture.buffer().empty()) {
        ensureCurrent().drop();
        parts_.state.fail(message);
        return;
    }
    end();
}

} // namespace ravlo
