#pragma once

#include <functional>

namespace ravlo {

class AppState;
class StrellState;

// Decides when the speech models give their memory back: the in-process recognizer's model
// (AppState::granite()), the live preview's (AppState::lumo()) and, by asking it, the engine's.
//
//   occasion                          preview    in-process model      engine model
//   releaseModel() (the user)         unloaded   released or deferred  "release_model", then
//                                                                      a status refresh and
//                                                                      "engine_unloaded"
//   memory pressure, not busy         unloaded   released              "release_model"
//   memory pressure, busy             kept       deferred              not asked
//   in-process model idle too long    kept       released              not asked
//   the engine's model at rest        unloaded   kept                  not asked
//   a busy dictation ends (deferred)  kept       released              not asked
//
// A dictation is busy from listening to inserting; the in-process model is never released
// under a busy dictation: the release waits (releaseWhenDone) for the first state that is not
// busy. Nothing here loads a model: the next dictation does. The engine's requests may fail
// without consequence. GUI thread only; the state object owns this and outlives it.
//
// The hosts' calls made here take the hosts' locks on the GUI thread. Outside a busy dictation
// nobody else holds them; the one call made during a dictation, the preview's unload by
// releaseModel(), waits at most for the preview call in progress.
class ModelResidency {
public:
    explicit ModelResidency(AppState &state);

    // The system is short of memory.
    void memoryPressure();
    // Releases everything that can be released; `done` runs once the status has been
    // refreshed and the event reported.
    void releaseModel(std::function<void()> done);
    // Releases the in-process model now, or marks the release for the end of a busy dictation.
    void releaseAppModel();
    // The idle rules, after every status request: the in-process model goes once it has not
    // been used for longer than the idle limit (the battery one when the engine's status says
    // the machine runs on battery); the preview model goes when the engine's has gone to rest.
    void releaseAppModelIfIdle();
    void releasePreviewIfIdle();
    // After every assignment of the dictation state: a deferred release happens in the first
    // state that is not busy.
    void followState(const StrellState &state);
    // Asks the engine for its precision and puts a pinned one back to automatic; `done` runs
    // at the end, whatever the engine answered.
    void returnToAutomaticPrecision(std::function<void()> done);

    bool releaseWhenDone() const { return releaseWhenDone_; }

private:
    bool busy() const;

    AppState &state_;
    bool releaseWhenDone_ = false;
};

} // namespace ravlo
