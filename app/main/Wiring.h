#pragma once

namespace ravlo {

class AppState;
class DaemonSupervisor;
class DictationController;
class DictationServices;
class HotkeyManager;
class Telemetry;
class Vocabulary;
namespace shell {
class LearnedToastController;
}

// Every connection between the application's components, made by the composition root (and by
// the tests that build the same world). Each connection ends when either end is destroyed;
// the dictation gestures are handed back with unwireDictation() before the controller goes.
//
// The hot keys' gestures and the capture's events go to the dictation controller, and the
// state's gesture entry points are carried out by it.
void wireDictation(AppState &state, DictationController &controller);
void unwireDictation(AppState &state);
// The user's own keys and clicks in other applications go to the typing services.
void wireCorrections(HotkeyManager &hotkeys, DictationServices &services);
// The toast's Undo makes the vocabulary forget the pair.
void wireToast(shell::LearnedToastController &toast, Vocabulary &vocabulary);
// The supervisor's refusals, crashes and restarts go to the analytics client.
void wireAnalytics(DaemonSupervisor &supervisor, Telemetry &telemetry);

} // namespace ravlo
