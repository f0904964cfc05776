#pragma once

#include "VoiceActivityDetector.h"

#include "audio/Microphone.h"
#include "clock/Clock.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ravlo {

class Timer;

// Records the microphone for one dictation at a time. Every fragment the microphone delivers
// (16 kHz mono float, 100 ms) is appended to one growing buffer, capped at 300 s, fed in 10 ms
// frames to the voice-activity detector, and turned into a smoothed input level for the HUD.
// stop() hands back the samples with silence trimmed from both ends and a diagnostics record
// carrying the detector's verdict. Instead of the microphone, a queued recording can be played
// in at real-time pace on the clock (the build-verification journeys dictate that way).
//
// One instance lives for the whole process, on the GUI thread; everything here is used there,
// and the callbacks and signals are raised there. The published values (level, levels,
// isRunning, duration, reachedLimit) notify when they change.
class AudioCapture : public QObject {
    Q_OBJECT
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool reachedLimit READ reachedLimit NOTIFY reachedLimitChanged)
public:
    static constexpr double kSampleRate = 16000;                      // Hz of every stored sample (mono float)
    static constexpr std::size_t kSampleCap = 4'800'000;              // 300 s
    static constexpr std::size_t kDetectorFrame = 160;                // samples per detector frame (10 ms)
    static constexpr int kLevelHistory = 28;                          // values kept in levels()
    static constexpr std::size_t kReplayChunk = 1600;                 // samples per replay delivery (0.1 s)
    static constexpr std::chrono::milliseconds kPermissionWait{2000}; // bound of a permission query

    // Describes one capture; the defaults are the empty diagnostics.
    struct Diagnostics {
        qint64 samples = 0;               // captured, before trimming
        double seconds = 0;               // samples / 16000
        float peakDb = -100;              // loudest detector frame, dB
        double speechSeconds = 0;         // counted as speech by the detector
        int framesAnalysed = 0;           // detector frames
        bool detectedSpeech = false;      // the detector ever entered speech
        std::optional<QString> rejection; // the detector's reason to reject the clip; none: accepted
        bool operator==(const Diagnostics &) const = default;
    };

    // What stop() returns: the trimmed 16 kHz mono samples and the diagnostics.
    struct Capture {
        std::vector<float> audio;
        Diagnostics diagnostics;
    };

    // Why start() failed.
    class CaptureError {
    public:
        enum class Kind { engineFailed, microphoneDenied };

        static CaptureError engineFailed(QString message) { return {Kind::engineFailed, std::move(message)}; }
        static CaptureError microphoneDenied() { return {Kind::microphoneDenied, {}}; }

        Kind kind() const { return kind_; }
        const QString &message() const { return message_; } // engineFailed's reason
        QString errorDescription() const;                   // the text shown to the user

    private:
        CaptureError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
        Kind kind_;
        QString message_;
    };

    // `clock` paces replays and measures duration; `microphone` is owned from here on.
    explicit AudioCapture(Clock &clock = Clock::system(), std::unique_ptr<Microphone> microphone = createMicrophone(),
                          QObject *parent = nullptr);
    ~AudioCapture() override;

    // Starts a capture: the queued replay if there is one (which cannot fail), else the
    // microphone. Returns the error when the microphone is not authorised or does not start.
    // Does nothing when a capture is already running.
    [[nodiscard]] std::optional<CaptureError> start();

    // Ends the running capture and returns its trimmed audio and diagnostics (also kept in
    // lastCapture()); when nothing runs, empty audio and the empty diagnostics. The audio of a
    // microphone capture runs to this call: it includes what the microphone recorded before it
    // and had not delivered yet.
    Capture stop();

    // Whether the microphone may be used (on Linux: the sound server answers and has a
    // source). Asked on the thread pool with a bounded wait; the future finishes with the answer.
    static QFuture<bool> requestPermission();

    // Silence trimming of a finished clip: keeps the loud part with 0.12 s around it (see .cpp).
    static std::vector<float> trim(std::span<const float> samples);

    float level() const { return level_; }          // 0 to 1
    QList<float> levels() const { return levels_; } // the last 28 levels, oldest first
    bool isRunning() const { return isRunning_; }
    double duration() const { return duration_; } // seconds since the capture started
    bool reachedLimit() const { return reachedLimit_; }
    double sampleRate() const { return kSampleRate; }

    // Every sample of the running capture, untrimmed, in order (emptied by stop()).
    const std::vector<float> &buffer() const { return buffer_; }
    bool isReplaying() const { return isReplaying_; }
    const Diagnostics &lastCapture() const { return lastCapture_; }

    // A recording (16 kHz mono) to be played instead of the microphone by the next start(),
    // which consumes it; none clears it.
    void setReplay(std::optional<std::vector<float>> samples) { replay_ = std::move(samples); }
    const std::optional<std::vector<float>> &replay() const { return replay_; }

    // The detector this capture feeds; its owner resets it after discarding a capture.
    VoiceActivityDetector &vad() { return vad_; }
    const VoiceActivityDetector &vad() const { return vad_; }

signals:
    // Raised on the GUI thread during a capture, synchronously from the block that caused it;
    // a receiver that stops (or restarts) the capture ends the work on that block.
    void silenceDetected(); // the detector reports silence after speech (per block)
    void speechStarted();   // once per capture, when speech is first detected
    void limitReached();    // once, when the buffer reaches the cap

    void levelChanged(float level);
    void levelsChanged(const QList<float> &levels);
    void isRunningChanged(bool isRunning);
    void durationChanged(double duration);
    void reachedLimitChanged(bool reachedLimit);

    // The running microphone capture lost its input (the sound server went away, the source
    // stopped); `message` is the engineFailed description. The capture stays running with no
    // further input until stop(), so nothing recorded is lost.
    void failed(const QString &message);

private:
    void resetForCapture();
    void startReplay(std::vector<float> samples);
    void feedReplay();
    void receiveFragment(const std::vector<float> &samples);
    void receiveFailure(const QString &reason);
    void keepRest(std::span<const float> rest);
    void ingest(std::span<const float> block);
    bool appendWithinCap(std::span<const float> block);
    void updateLevel(std::span<const float> block);
    bool analyseFrames(std::span<const float> block);
    bool isCurrent(quint64 session) const { return isRunning_ && session == session_; }
    Diagnostics diagnose() const;

    void setLevel(float level);
    void setLevels(QList<float> levels);
    void setRunning(bool running);
    void setDuration(double duration);
    void setReachedLimit(bool reached);

    Clock &clock_;
    std::unique_ptr<Microphone> microphone_;
    VoiceActivityDetector vad_;

    float level_ = 0;
    QList<float> levels_;
    bool isRunning_ = false;
    double duration_ = 0;
    bool reachedLimit_ = false;

    std::vector<float> buffer_;
    std::vector<float> frameAccumulator_; // samples not yet analysed (fewer than one frame)
    std::optional<Clock::Instant> startedAt_;
    Diagnostics lastCapture_;
    quint64 session_ = 0; // counts starts; a callback that stops or restarts ends the block's work

    std::optional<std::vector<float>> replay_;
    std::vector<float> replaySamples_; // the running replay
    std::size_t replayDelivered_ = 0;
    Clock::Instant replayStartedAt_{};
    Timer *replayTimer_;
    bool isReplaying_ = false;
};

} // namespace ravlo
