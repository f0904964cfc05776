#pragma once

namespace ravlo::helper {

class Dispatcher;

// The voice check ("only write my voice") is not built into this engine: "speaker_status"
// reports it switched off with nothing learned, "speaker_reset" has nothing to forget, and
// "config_set" refuses to switch it on (see `ModelOps`).
class SpeakerOps {
public:
    static void registerInto(Dispatcher &dispatcher);
};

} // namespace ravlo::helper
