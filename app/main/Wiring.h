#pragma once

namespace ravlo {

class DaemonSupervisor;
class Telemetry;
class Vocabulary;
namespace shell {
class LearnedToastController;
}

// The connections between the application's components that reach beyond the dictation core,
// made by the composition root; those between the core's own objects are
// core/dictation/DictationWiring.h. Each connection ends when either end is destroyed.
//
// The toast's Undo makes the vocabulary forget the pair.
void wireToast(shell::LearnedToastController &toast, Vocabulary &vocabulary);
// The supervisor's refusals, crashes and restarts go to the analytics client.
void wireAnalytics(DaemonSupervisor &supervisor, Telemetry &telemetry);

} // namespace ravlo
