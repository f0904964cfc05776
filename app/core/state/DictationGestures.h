#pragma once

namespace ravlo {

// The gestures that start and end a dictation, as the state object hands them on: the hot
// keys and the journeys call them through AppState, the dictation controller carries them out.
class DictationGestures {
public:
    virtual ~DictationGestures() = default;

    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void cancel() = 0;
    virtual void releasedTooSoon() = 0;
    virtual void goHandsFree() = 0;
};

} // namespace ravlo
