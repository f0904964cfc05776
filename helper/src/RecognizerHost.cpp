/*
 * Moves the speech model between Unloaded, Loading and Resident, with loads on a thread of their
 * own. Two locks divide the state: decoderMutex_ is held through a whole decode, mutex_ just for
 * the phase and figures. Where both are held, decoderMutex_ is taken first; the reverse order
 * could deadlock. decode stamps the time of last use, which restIfIdle compares with its limit.
 */
#include "RecognizerHost.h"

#include "Log.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace ravlo::helper {
namespace {

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

} // namespace

RecognizerHost::RecognizerHost(DecoderFactory factory, const Clock &clock, std::function<double()> residentGb)
    : factory_(std::move(factory)), clock_(clock), residentGb_(std::move(residentGb))
{}

RecognizerHost::~RecognizerHost()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return phase_ != Phase::Loading; });
    lock.unlock();
    // Destroying a thread that is still joinable would end the process, so even a finished loader
    // is joined.
    if (loader_.joinable())
        loader_.join();
}

void RecognizerHost::startLoading()
{
    std::unique_lock lock(mutex_);
    if (phase_ == Phase::Unloaded)
        beginLoadLocked(lock);
}

void RecognizerHost::beginLoadLocked(std::unique_lock<std::mutex> &)
{
    // The previous loader has finished (the phase left Loading before it returned).
    if (loader_.joinable())
        loader_.join();
    // Set while the caller holds mutex_, so a second caller sees Loading and does not start
    // another loader.
    phase_ = Phase::Loading;
    figures_.loadStartedAt = clock_.wallSeconds();
    loader_ = std::thread([this] { load(); });
}

void RecognizerHost::load()
{
    const double started = clock_.steadySeconds();
    const double residentBefore = residentGb_ ? residentGb_() : 0;
    std::unique_ptr<SpeechDecoder> decoder;
    std::string failure;
    try {
        decoder = factory_();
        const double warmStart = clock_.steadySeconds();
        // A decoder that throws on these 8000 zero samples counts as a failed load, so the phase
        // becomes Resident only after one successful decode.
        decoder->decode(std::vector<float>(8000, 0.0F));
        Log::info("warm decode took " + seconds(clock_.steadySeconds() - warmStart));
    } catch (const std::exception &error) {
        failure = error.what();
        decoder.reset();
    }
    const double took = clock_.steadySeconds() - started;
    {
        // Stored before the phase turns Resident, so a waiter woken below finds the decoder in
        // place.
        const std::lock_guard decoderLock(decoderMutex_);
        decoder_ = std::move(decoder);
    }
    const std::lock_guard lock(mutex_);
    if (failure.empty()) {
        phase_ = Phase::Resident;
        figures_.everLoaded = true;
        figures_.loadError.reset();
        ++figures_.loads;
        figures_.lastLoadSeconds = took;
        // Resident memory may also shrink during a load: from 0.50 to 0.45 GB is recorded as 0.
        if (residentGb_)
            figures_.modelGb = std::max(0.0, residentGb_() - residentBefore);
        // Loading counts as use, so the idle time starts here.
        lastUsedSteady_ = clock_.steadySeconds();
        Log::info("speech model loaded in " + seconds(took));
    } else {
        phase_ = Phase::Unloaded;
        figures_.loadError = failure;
        Log::error("speech model failed to load: " + failure);
    }
    changed_.notify_all();
}

void RecognizerHost::waitUntilLoaded(double timeoutSeconds)
{
    std::unique_lock lock(mutex_);
    // A failed load also leaves the phase Unloaded, so each later call tries again.
    if (phase_ == Phase::Unloaded)
        beginLoadLocked(lock);
    // The wait gives up mutex_, which the loader needs to finish. A timeout does not stop the
    // load; a later call can still wait for it.
    const bool settled = changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                           [&] { return phase_ != Phase::Loading; });
    if (phase_ == Phase::Resident)
        return;
    if (!settled)
        throw std::runtime_error("the speech model did not load in time");
    // The fallback text covers a release that came right after a successful load, when no load
    // error is recorded.
    throw std::runtime_error(figures_.loadError.value_or("the speech model is not loaded"));
}

std::string RecognizerHost::decode(const std::vector<float> &samples, double loadTimeoutSeconds)
{
    // A release may slip in between the load and the decode; one more load covers it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        waitUntilLoaded(loadTimeoutSeconds);
        std::unique_lock decoderLock(decoderMutex_);
        if (!decoder_)
            continue;
        std::string text = decoder_->decode(samples);
        const std::lock_guard lock(mutex_);
        // Stamped after the decode, so a long recording does not count as idle time.
        lastUsedSteady_ = clock_.steadySeconds();
        return text;
    }
    throw std::runtime_error("the speech model was unloaded while the recording waited");
}

void RecognizerHost::unloadLocked(std::unique_lock<std::mutex> &)
{
    // The caller holds decoderMutex_, so no decode can be using the model as it is destroyed.
    decoder_.reset();
    const std::lock_guard lock(mutex_);
    phase_ = Phase::Unloaded;
    ++figures_.unloads;
    changed_.notify_all();
}

bool RecognizerHost::release()
{
    {
        std::unique_lock lock(mutex_);
        // Waits before taking decoderMutex_, because the loader needs that lock to store its
        // decoder.
        changed_.wait(lock, [&] { return phase_ != Phase::Loading; });
    }
    std::unique_lock decoderLock(decoderMutex_);
    if (!decoder_)
        return false;
    unloadLocked(decoderLock);
    return true;
}

bool RecognizerHost::restIfIdle(double limitSeconds)
{
    // A busy lock usually means a decode under way, so this gives up at once instead of waiting.
    std::unique_lock decoderLock(decoderMutex_, std::try_to_lock);
    if (!decoderLock.owns_lock() || !decoder_)
        return false;
    {
        const std::lock_guard lock(mutex_);
        // The decoder is stored shortly before the phase turns Resident, so the phase is checked
        // too. With a limit of 300 and last use at 1000, the model stays at 1300 and is unloaded
        // at 1301.
        if (phase_ != Phase::Resident || clock_.steadySeconds() - lastUsedSteady_ <= limitSeconds)
            return false;
    }
    unloadLocked(decoderLock);
    return true;
}

RecognizerStatus RecognizerHost::status() const
{
    const std::lock_guard lock(mutex_);
    RecognizerStatus status = figures_;
    status.loading = phase_ == Phase::Loading;
    status.resident = phase_ == Phase::Resident;
    status.idleSeconds = status.resident ? clock_.steadySeconds() - lastUsedSteady_ : 0;
    return status;
}

} // namespace ravlo::helper
