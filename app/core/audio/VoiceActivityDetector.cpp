/*
 * Decides frame by frame whether sound is speech, and at the end whether the clip held enough of
 * it. Each frame is reduced to a level and a zero-crossing rate, which are tested against the
 * current noise floor; the result goes to one of two handlers that share the run, silence and
 * speech counters. Only frames judged not to be speech can move the floor, so a voice does not
 * raise its own threshold. The verdict reads the totals gathered since the last reset, so it must
 * be asked for before reset().
 */
#include "VoiceActivityDetector.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ravlo {
namespace {

struct FrameMeasure {
    float levelDb;
    float zeroCrossingRate;
};

// One pass: energy and sign changes (a sample below 0 is negative; 0 counts as positive).
FrameMeasure measure(std::span<const float> frame)
{
    double sumOfSquares = 0;
    std::size_t crossings = 0;
    // Starting from the first sample's own sign means the first pass of the loop counts no
    // crossing.
    bool previousNegative = frame.front() < 0;
    for (const float sample : frame) {
        sumOfSquares += static_cast<double>(sample) * sample;
        const bool negative = sample < 0;
        crossings += negative != previousNegative ? 1 : 0;
        previousNegative = negative;
    }
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(frame.size()));
    const double levelDb = 20.0 * std::log10(std::max(rms, 1e-7));
    // A frame has one fewer neighbouring pair than samples; the lower bound of 1 avoids dividing
    // by zero for a single sample. With 160 samples, 71 crossings give 71/159 = 0.447, just under
    // the default limit of 0.45, and 72 give 0.453.
    const double pairs = static_cast<double>(std::max<std::size_t>(frame.size() - 1, 1));
    return {static_cast<float>(levelDb), static_cast<float>(static_cast<double>(crossings) / pairs)};
}

// "%.2f" in every locale (snprintf would follow the process's LC_NUMERIC).
std::string twoDecimals(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

} // namespace

VoiceActivityDetector::VoiceActivityDetector() : VoiceActivityDetector(Configuration())
{}

VoiceActivityDetector::VoiceActivityDetector(Configuration configuration, double frameDurationSeconds)
    : configuration_(configuration), frameDuration_(frameDurationSeconds)
{}

bool VoiceActivityDetector::process(std::span<const float> frame)
{
    // measure() reads frame.front() and divides by the size, so an empty frame must not reach it.
    if (frame.empty())
        return false;
    const FrameMeasure m = measure(frame);
    framesAnalysed_ += 1;
    peakDb_ = std::max(peakDb_, m.levelDb);
    return isSpeechFrame(m.levelDb, m.zeroCrossingRate) ? processSpeechFrame() : processOtherFrame(m.levelDb);
}

bool VoiceActivityDetector::isSpeechFrame(float levelDb, float zeroCrossingRate) const
{
    const Configuration &c = configuration_;
    // With the defaults and the starting floor of -60, a frame must exceed -51 dB; once the floor
    // sinks to -70 the margin asks only for -61, and the absolute limit of -55 decides.
    const bool loud = levelDb > noiseFloorDb_ + c.speechMarginDb && levelDb > c.absoluteFloorDb;
    const bool strong = levelDb > noiseFloorDb_ + c.speechMarginDb * c.strongMarginMultiplier;
    return loud &&
           (zeroCrossingRate < c.maxFlatness || (strong && levelDb > c.absoluteFloorDb + c.strongAbsoluteMarginDb));
}

bool VoiceActivityDetector::processSpeechFrame()
{
    consecutiveSpeech_ += 1;
    // Even one speech frame restarts the silence count, before onset is reached.
    silenceSeconds_ = 0;
    // The frames leading up to onset are not added afterwards: a run of 10 speech frames with an
    // onset of 6 counts as 5 frames of speech.
    if (consecutiveSpeech_ >= configuration_.onsetFrames) {
        isSpeaking_ = true;
        hasEverSpoken_ = true;
        speechSeconds_ += frameDuration_;
    } else if (isSpeaking_) {
        speechSeconds_ += frameDuration_;
    }
    return false;
}

bool VoiceActivityDetector::processOtherFrame(float levelDb)
{
    consecutiveSpeech_ = 0;
    // During the hangover after speech the floor stays where it is.
    if (!hasEverSpoken_ || silenceSeconds_ >= configuration_.hangoverSeconds)
        adaptNoiseFloor(levelDb);
    if (!isSpeaking_ && !hasEverSpoken_)
        return false; // no silence is counted before the first speech
    silenceSeconds_ += frameDuration_;
    isSpeaking_ = false;
    return hasEverSpoken_ && silenceSeconds_ >= configuration_.hangoverSeconds;
}

// Rises slowly (0.2 % of the gap per frame) and falls quickly (8 %), never below the minimum.
void VoiceActivityDetector::adaptNoiseFloor(float levelDb)
{
    const float rate = noiseFloorDb_ < levelDb ? 0.002f : 0.08f;
    // From -60, a frame at -140 dB lowers the floor to -66.4; a second would give -72.3, which is
    // held at the default minimum of -70.
    noiseFloorDb_ += (levelDb - noiseFloorDb_) * rate;
    noiseFloorDb_ = std::max(noiseFloorDb_, configuration_.minimumNoiseFloorDb);
}

void VoiceActivityDetector::reset()
{
    noiseFloorDb_ = kStartNoiseFloorDb;
    consecutiveSpeech_ = 0;
    silenceSeconds_ = 0;
    isSpeaking_ = false;
    hasEverSpoken_ = false;
    speechSeconds_ = 0;
    peakDb_ = kStartPeakDb;
    framesAnalysed_ = 0;
}

std::optional<std::string> VoiceActivityDetector::rejectionReason(double totalSeconds) const
{
    const double t = totalSeconds;
    const double s = speechSeconds_;
    const double ratio = s / std::max(t, 0.001);
    const bool longClip = t >= 6;
    // Long clips need a fixed second of speech instead of a share, so long pauses while dictating
    // do not reject them.
    const bool enoughSpeech = longClip ? s >= 1 : ratio >= 0.25;
    if (hasEverSpoken_ && t >= 0.25 && s >= 0.45 && enoughSpeech)
        return std::nullopt;
    if (t < 0.25)
        return "released too quickly";
    if (!hasEverSpoken_)
        return peakDb_ < -50 ? "no sound reached the microphone" : "heard only background noise";
    if (s < 0.45 || (longClip && s < 1))
        return "too short, only " + twoDecimals(s) + "s of speech";
    // For example, 0.9 s of speech in a 4 s clip is a ratio of 0.225 and reads as 22%.
    if (!longClip && ratio < 0.25)
        return "mostly silence, " + std::to_string(static_cast<long long>(std::trunc(ratio * 100))) +
               "% of the clip was speech";
    return "not enough speech";
}

} // namespace ravlo
