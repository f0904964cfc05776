#pragma once

#include "Clock.h"
#include "SpeechDecoder.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ravlo::helper {

// What the status reply tells about the model.
struct RecognizerStatus {
    bool loading = false;                 // a load is under way
    bool resident = false;                // the model is in memory
    bool everLoaded = false;              // a load has succeeded in this run
    std::optional<std::string> loadError; // the last load's failure, until a load succeeds
    std::int64_t loads = 0;
    std::int64_t unloads = 0;
    double lastLoadSeconds = 0;
    double idleSeconds = 0;   // since the model was last loaded or used
    double loadStartedAt = 0; // wall-clock start of the running or last load
    double modelGb = 0;       // memory the last load took (resident growth)
};

// Owns the recogniser: loads it on a background thread, keeps it while it is used, unloads it
// on request or after an idle time, and loads it again when it is next needed. Every member is
// safe to call from any thread. Decodes run one at a time; a status read never waits for a
// decode or a load.
class RecognizerHost {
public:
    // `residentGb` answers the process's resident memory (for `modelGb`); it may be empty.
    RecognizerHost(DecoderFactory factory, const Clock &clock, std::function<double()> residentGb = {});
    ~RecognizerHost();
    RecognizerHost(const RecognizerHost &) = delete;
    RecognizerHost &operator=(const RecognizerHost &) = delete;

    // Starts a load on the background thread unless the model is resident or loading.
    void startLoading();
    // Returns once the model is resident, loading it first when needed. Throws
    // std::runtime_error with the load error, or when `timeoutSeconds` pass first.
    void waitUntilLoaded(double timeoutSeconds);
    // Recognises the samples, loading the model first when it rests. Throws std::runtime_error.
    std::string decode(const std::vector<float> &samples, double loadTimeoutSeconds = 60);
    // Unloads the model (after a running decode or load ends). False when none was resident.
    bool release();
    // Unloads the model when it has been idle for more than `limitSeconds` and no decode is
    // running. True when it unloaded.
    bool restIfIdle(double limitSeconds);

    RecognizerStatus status() const;

private:
    enum class Phase { Unloaded, Loading, Resident };

    void beginLoadLocked(std::unique_lock<std::mutex> &lock);
    void load();
    void unloadLocked(std::unique_lock<std::mutex> &decoderLock);

    DecoderFactory factory_;
    const Clock &clock_;
    std::function<double()> residentGb_;

    mutable std::mutex mutex_; // guards everything below but decoder_
    std::condition_variable changed_;
    Phase phase_ = Phase::Unloaded;
    RecognizerStatus figures_;
    double lastUsedSteady_ = 0;
    std::thread loader_;

    std::mutex decoderMutex_; // guards decoder_ and every call into it
    std::unique_ptr<SpeechDecoder> decoder_;
};

} // namespace ravlo::helper
