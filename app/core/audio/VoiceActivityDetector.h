#pragma once

#include <optional>
#include <span>
#include <string>

namespace ravlo {

// An energy-based speech detector for the microphone path. The capture feeds it every frame
// of a dictation (160 samples, 10 ms at 16 kHz; any length works); it tracks an adaptive noise
// floor, decides frame by frame whether the user is speaking, counts seconds of speech, reports
// when silence has followed speech for long enough, and at the end of a clip gives the verdict:
// none (accept) or a short reason why the clip was rejected.
//
// Levels are in dB relative to full scale: 20 × log10(max(rms, 1e-7)), so a silent frame reads
// -140 dB. Used on one thread (the GUI thread, by one capture); not synchronised. process()
// makes one pass over the samples and allocates nothing.
class VoiceActivityDetector {
public:
    // The thresholds; the defaults are the values the application uses.
    struct Configuration {
        float speechMarginDb = 9;          // dB above the noise floor a frame must reach to be loud
        int onsetFrames = 6;               // consecutive speech frames needed to enter speech
        double hangoverSeconds = 0.85;     // silence after speech before silence is reported
        float absoluteFloorDb = -55;       // dB a frame must exceed to be loud, whatever the floor
        float maxFlatness = 0.45f;         // a loud frame is speech when its zero-crossing rate is below this
        float strongMarginMultiplier = 2;  // more than speechMarginDb × this above the floor is strong
        float strongAbsoluteMarginDb = 15; // strong and this far above absoluteFloorDb: speech at any rate
        float minimumNoiseFloorDb = -70;   // the noise floor never adapts below this
    };

    VoiceActivityDetector(); // the default configuration, 10 ms frames
    explicit VoiceActivityDetector(Configuration configuration, double frameDurationSeconds = 0.01);

    // Analyses one frame of samples (full scale ±1). Returns true when, after speech, silence
    // has lasted at least hangoverSeconds; an empty frame returns false and changes nothing.
    bool process(std::span<const float> frame);

    // Returns every changing member to its starting value.
    void reset();

    // The verdict on a clip of `totalSeconds` (the untrimmed capture): none to accept, else
    // the reason, for example "too short, only 0.30s of speech".
    std::optional<std::string> rejectionReason(double totalSeconds) const;

    const Configuration &configuration() const { return configuration_; }
    bool isSpeaking() const { return isSpeaking_; }
    bool hasEverSpoken() const { return hasEverSpoken_; } // since the last reset
    double speechSeconds() const { return speechSeconds_; }
    float peakDb() const { return peakDb_; } // loudest frame level seen
    int framesAnalysed() const { return framesAnalysed_; }
    float noiseFloorDb() const { return noiseFloorDb_; } // current estimate, for diagnostics

private:
    static constexpr float kStartNoiseFloorDb = -60;
    static constexpr float kStartPeakDb = -100;

    bool isSpeechFrame(float levelDb, float zeroCrossingRate) const;
    bool processSpeechFrame();
    bool processOtherFrame(float levelDb);
    void adaptNoiseFloor(float levelDb);

    Configuration configuration_;
    double frameDuration_;
    float noiseFloorDb_ = kStartNoiseFloorDb;
    int consecutiveSpeech_ = 0;
    double silenceSeconds_ = 0;
    bool isSpeaking_ = false;
    bool hasEverSpoken_ = false;
    double speechSeconds_ = 0;
    float peakDb_ = kStartPeakDb;
    int framesAnalysed_ = 0;
};

} // namespace ravlo
