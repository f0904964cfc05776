#pragma once

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
class Params;
struct EngineServices;

// "transcribe": the final text of one dictation. The audio is checked (base64 of whole 32-bit
// samples at 16,000 Hz, at most 300 s); the transcript is the application's "text" when it
// sent one, else the recogniser's words; the user's terms, the spoken commands and the tidying
// are applied; a dictation with words is kept (text, and the recording) only when "retain" is
// true, and only a kept dictation gets an utterance id: with "retain" false the reply's
// "utterance_id" is empty, so nothing of it is stored, shown in the history or learned from.
//
// "voice_prepare": checks its excerpts; the voice check itself is not built.
class TranscribeOp {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    static nlohmann::json transcribe(EngineServices &services, const Params &params);
    static nlohmann::json voicePrepare(const Params &params);

    static constexpr std::size_t kMaxAudioTextBytes = 26000000; // base64 of 300 s, with room
};

} // namespace ravlo::helper
