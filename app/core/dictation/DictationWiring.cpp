/*
 * Connects the dictation objects through Qt signals, so that key gestures and capture events reach
 * the controller, and the user's own edits, keystrokes and clicks reach the services. The hot keys
 * and the capture are taken from the state, and nothing is kept here.
 */
#include "DictationWiring.h"

#include "DictationController.h"
#include "DictationServices.h"

#include "core/audio/AudioCapture.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"

namespace ravlo {

// To be called once per pair: a repeated connect() of this form makes a second connection, and
// each signal would then run its slot twice.
void wireDictation(AppState &state, DictationController &controller)
{
    // Handed over as a plain pointer and not as a signal connection, so Qt does not clear it when
    // the controller is destroyed.
    state.setDictationGestures(&controller);
    HotkeyManager *hotkeys = &state.hotkeys();
    QObject::connect(hotkeys, &HotkeyManager::dictationStart, &controller, &DictationController::begin);
    QObject::connect(hotkeys, &HotkeyManager::dictationStop, &controller, &DictationController::end);
    QObject::connect(hotkeys, &HotkeyManager::dictationCancel, &controller, &DictationController::cancel);
    QObject::connect(hotkeys, &HotkeyManager::releasedTooSoon, &controller, &DictationController::releasedTooSoon);
    QObject::connect(hotkeys, &HotkeyManager::handsFree, &controller, &DictationController::goHandsFree);

    AudioCapture *capture = &state.capture();
    QObject::connect(capture, &AudioCapture::speechStarted, &controller, &DictationController::speechStarted);
    QObject::connect(capture, &AudioCapture::silenceDetected, &controller, &DictationController::silenceDetected);
    QObject::connect(capture, &AudioCapture::limitReached, &controller, &DictationController::limitReached);
    QObject::connect(capture, &AudioCapture::failed, &controller, &DictationController::microphoneLost);
}

void unwireDictation(AppState &state)
{
    // Only the gesture pointer is reset; the signal connections stay until one of their ends is
    // destroyed.
    state.setDictationGestures(nullptr);
}

void wireCorrections(HotkeyManager &hotkeys, DictationServices &services)
{
    QObject::connect(&hotkeys, &HotkeyManager::userEditedElsewhere, &services, &DictationServices::userEditedElsewhere);
    QObject::connect(&hotkeys, &HotkeyManager::userKeystroke, &services, &DictationServices::userKeystroke);
    QObject::connect(&hotkeys, &HotkeyManager::userClicked, &services, &DictationServices::userClicked);
}

} // namespace ravlo
