#pragma once

#include <mutex>
#include <string>

namespace ravlo::helper {

// The little the engine remembers between requests of one dictation:
//
// - the spoken-command setting: "transcribe" carries none, so the engine uses the one of the
//   latest "preview" or "live" request, and the application's default (on) before any arrives;
// - the text the last "preview" reply showed, to tell which words stayed the same from one
//   preview to the next (those are settled) and which part of the panel belongs to the stream.
//
// Safe from any thread.
class LiveMemory {
public:
    void noteVoiceCommands(bool on);
    bool voiceCommands() const;

    void notePreview(const std::string &shown);
    std::string lastPreview() const;
    void forgetPreview();

private:
    mutable std::mutex mutex_;
    bool voiceCommands_ = true;
    std::string lastPreview_;
};

} // namespace ravlo::helper
