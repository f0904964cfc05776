#pragma once

#include <QString>

#include <span>
#include <vector>

namespace ravlo {

// The pieces of the engine's voice check prepared while live typing is under way: the speech
// excerpts sent with "voice_prepare", and the test whether a text holds any word.
class VoiceCheck {
public:
    VoiceCheck() = delete;

    // The longest excerpt, in samples (4 s at 16 kHz).
    static constexpr std::size_t kExcerptSamples = 64000;
    // The least trimmed speech worth preparing a check for (1 s at 16 kHz).
    static constexpr std::size_t kMinimumSamples = 16000;

    // A clip of at most kExcerptSamples is one excerpt, the whole clip; a longer clip gives its
    // first and its last kExcerptSamples, in that order (they overlap below twice the length).
    static std::vector<std::vector<float>> excerpts(std::span<const float> clip);
    // Whether at least one Unicode scalar of `text` is a letter, a mark or a digit (general
    // categories L, M and N).
    static bool hasWords(const QString &text);
};

} // namespace ravlo
