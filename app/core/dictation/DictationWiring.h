#pragma once

namespace ravlo {

class AppState;
class DictationController;
class DictationServices;
class HotkeyManager;

// The connections between the dictation core's own objects, made by the composition root (and
// by the tests that build the same world). Each connection ends when either end is destroyed;
// the dictation gestures are handed back with unwireDictation() before the controller goes.
//
// The hot keys' gestures and the capture's events go to the dictation controller, and the
// state's gesture entry points are carried out by it.
void wireDictation(AppState &state, DictationController &controller);
void unwireDictation(AppState &state);
// The user's own keys and clicks in other applications go to the typing services.
void wireCorrections(HotkeyManager &hotkeys, DictationServices &services);

} // namespace ravlo
