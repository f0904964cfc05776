#include "Wiring.h"

#include "core/audio/AudioCapture.h"
#include "base/Telemetry.h"
#include "core/dictation/DictationController.h"
#include "core/dictation/DictationServices.h"
#include "core/dictation/Vocabulary.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "shell/toast/LearnedToastController.h"

#include "engine/supervisor/DaemonSupervisor.h"

namespace ravlo {

void wireDictation(AppState &state, DictationController &controller)
{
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
    state.setDictationGestures(nullptr);
}

void wireCorrections(HotkeyManager &hotkeys, DictationServices &services)
{
    QObject::connect(&hotkeys, &HotkeyManager::userEditedElsewhere, &services, &DictationServices::userEditedElsewhere);
    QObject::connect(&hotkeys, &HotkeyManager::userKeystroke, &services, &DictationServices::userKeystroke);
    QObject::connect(&hotkeys, &HotkeyManager::userClicked, &services, &DictationServices::userClicked);
}

void wireToast(shell::LearnedToastController &toast, Vocabulary &vocabulary)
{
    QObject::connect(&toast, &shell::LearnedToastController::undoRequested, &vocabulary,
                     [&vocabulary](const QString &heard, const QString &meant) { vocabulary.unlearn(heard, meant); });
}

void wireAnalytics(DaemonSupervisor &supervisor, Telemetry &telemetry)
{
    QObject::connect(&supervisor, &DaemonSupervisor::analyticsReport, &supervisor,
                     [&telemetry](const QString &event, const QString &kind, const QVariantMap &properties) {
                         telemetry.report(event, kind, numberProperties(properties));
                     });
    QObject::connect(&supervisor, &DaemonSupervisor::analyticsCapture, &supervisor,
                     [&telemetry](const QString &event, const QVariantMap &properties) {
                         telemetry.capture(event, numberProperties(properties));
                     });
}

} // namespace ravlo
