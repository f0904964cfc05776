#include "AudioCapture.h"

#include "base/Log.h"

#include "clock/Timer.h"
#include "tasks/Tasks.h"

#include <algorithm>
#include <cmath>

namespace ravlo {
namespace {

// Level meter: the block's peak, amplified and bent so that speech fills the meter, then
// smoothed: quick to rise, slow to fall.
constexpr float kLevelGain = 3.2f;
constexpr float kLevelCurve = 0.65f;
constexpr float kLevelRise = 0.55f;
constexpr float kLevelFall = 0.16f;

// Trimming of a finished clip.
constexpr std::size_t kTrimFrame = 160;
constexpr std::size_t kTrimShortestClip = 640; // clips this short or shorter stay as they are
constexpr double kTrimThreshold = 0.004;       // share of the loudest frame's energy
constexpr std::size_t kTrimMargin = 1920;      // 0.12 s kept around the loud part

float peakMagnitude(std::span<const float> samples)
{
    float peak = 0;
    for (const float s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

double meanOfSquares(std::span<const float> samples)
{
    double sum = 0;
    for (const float s : samples)
        sum += static_cast<double>(s) * s;
    return sum / static_cast<double>(samples.size());
}

QList<float> silentLevels()
{
    return QList<float>(AudioCapture::kLevelHistory, 0.0f);
}

} // namespace

QString AudioCapture::CaptureError::errorDescription() const
{
    switch (kind_) {
    case Kind::microphoneDenied:
        return QStringLiteral(
            "No microphone could be opened: the sound server does not answer or has no input device.");
    case Kind::engineFailed:
        break;
    }
    return QStringLiteral("Could not start the microphone: ") + message_;
}

AudioCapture::AudioCapture(Clock &clock, std::unique_ptr<Microphone> microphone, QObject *parent)
    : QObject(parent), clock_(clock), microphone_(std::move(microphone)),
      vad_(VoiceActivityDetector::Configuration{}, 0.01), levels_(silentLevels()), replayTimer_(clock.createTimer(this))
{
    replayTimer_->setSingleShot(true);
    connect(replayTimer_, &Timer::timeout, this, &AudioCapture::feedReplay);
    connect(microphone_.get(), &Microphone::fragment, this, &AudioCapture::receiveFragment);
    connect(microphone_.get(), &Microphone::failed, this, &AudioCapture::receiveFailure);
}

AudioCapture::~AudioCapture() = default;

std::optional<AudioCapture::CaptureError> AudioCapture::start()
{
    if (isRunning_)
        return std::nullopt;
    if (replay_) {
        std::vector<float> samples = std::move(*replay_);
        replay_.reset();
        startReplay(std::move(samples));
        return std::nullopt;
    }
    if (!microphone_->isAuthorised(kPermissionWait)) {
        qCWarning(Log::app) << "Microphone not available: the sound server does not answer or has no source";
        return CaptureError::microphoneDenied();
    }
    resetForCapture();
    if (const Outcome<> started = microphone_->start(); !started) {
        qCWarning(Log::app).noquote() << "Could not start the microphone:" << started.error().text;
        return CaptureError::engineFailed(started.error().text);
    }
    setRunning(true);
    return std::nullopt;
}

AudioCapture::Capture AudioCapture::stop()
{
    if (!isRunning_)
        return {};
    if (isReplaying_) {
        replayTimer_->stop();
        replaySamples_ = {};
        isReplaying_ = false;
    } else {
        keepRest(microphone_->finish());
    }
    lastCapture_ = diagnose();
    Capture capture{trim(buffer_), lastCapture_};
    buffer_.clear(); // keeps its storage for the next capture
    // Published last, so that observers see the finished capture.
    setRunning(false);
    setLevel(0);
    setDuration(0);
    return capture;
}

QFuture<bool> AudioCapture::requestPermission()
{
    return detached(Pool::work, [] { return createMicrophone()->isAuthorised(kPermissionWait); });
}

// A finished clip without its silent ends: frames of 160 samples whose energy (mean of
// squares) exceeds 0.004 × the loudest frame's count as loud; the clip is cut 0.12 s before the
// first and after the last loud frame. Short clips, silent clips and clips with nothing to cut
// come back as they are.
std::vector<float> AudioCapture::trim(std::span<const float> samples)
{
    const std::size_t n = samples.size();
    const auto whole = [samples] { return std::vector<float>(samples.begin(), samples.end()); };
    if (n <= kTrimShortestClip)
        return whole();
    std::vector<double> energies(n / kTrimFrame); // a partial last frame is ignored
    for (std::size_t f = 0; f < energies.size(); ++f)
        energies[f] = meanOfSquares(samples.subspan(f * kTrimFrame, kTrimFrame));
    const double loudest = *std::max_element(energies.begin(), energies.end());
    if (!(loudest > 0))
        return whole();
    const double threshold = kTrimThreshold * loudest;
    const auto isLoud = [threshold](double energy) { return energy > threshold; };
    const auto first =
        static_cast<std::size_t>(std::find_if(energies.begin(), energies.end(), isLoud) - energies.begin());
    const auto last =
        energies.size() - 1 -
        static_cast<std::size_t>(std::find_if(energies.rbegin(), energies.rend(), isLoud) - energies.rbegin());
    const std::size_t start = first * kTrimFrame > kTrimMargin ? first * kTrimFrame - kTrimMargin : 0;
    const std::size_t end = std::min((last + 1) * kTrimFrame + kTrimMargin, n);
    if (start >= end || end - start == n)
        return whole();
    return {samples.begin() + static_cast<std::ptrdiff_t>(start), samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

// The state every capture starts from (the level and duration were zeroed by the last stop).
void AudioCapture::resetForCapture()
{
    ++session_;
    buffer_.clear();
    setReachedLimit(false);
    frameAccumulator_.clear();
    vad_.reset();
    setLevels(silentLevels());
    startedAt_ = clock_.now();
}

void AudioCapture::startReplay(std::vector<float> samples)
{
    resetForCapture();
    replaySamples_ = std::move(samples);
    replayDelivered_ = 0;
    replayStartedAt_ = clock_.now();
    isReplaying_ = true;
    setRunning(true);
    replayTimer_->start(std::chrono::nanoseconds(0));
}

// Delivers the next chunk of the replay, then waits until the replay's start plus the audio
// delivered so far (in whole milliseconds), so that the audio arrives at real-time pace however
// long each delivery takes.
void AudioCapture::feedReplay()
{
    if (!isReplaying_ || replayDelivered_ >= replaySamples_.size())
        return;
    const std::size_t count = std::min(kReplayChunk, replaySamples_.size() - replayDelivered_);
    const auto begin = replaySamples_.begin() + static_cast<std::ptrdiff_t>(replayDelivered_);
    // A copy: a callback raised by ingest may stop the capture and drop the replay.
    const std::vector<float> chunk(begin, begin + static_cast<std::ptrdiff_t>(count));
    replayDelivered_ += count;
    const quint64 session = session_;
    ingest(chunk);
    if (!isCurrent(session) || !isReplaying_ || replayDelivered_ >= replaySamples_.size())
        return;
    const auto due = replayStartedAt_ + std::chrono::milliseconds(replayDelivered_ / 16);
    replayTimer_->start(std::max<Clock::Duration>(due - clock_.now(), Clock::Duration(0)));
}

void AudioCapture::receiveFragment(const std::vector<float> &samples)
{
    if (!isRunning_ || isReplaying_ || samples.empty())
        return;
    ingest(samples);
}

// The end of a microphone capture, which no fragment carried: buffered and analysed for the
// diagnostics, but no signal is raised for it, as the capture is stopping.
void AudioCapture::keepRest(std::span<const float> rest)
{
    appendWithinCap(rest);
    analyseFrames(rest);
}

void AudioCapture::receiveFailure(const QString &reason)
{
    if (!isRunning_ || isReplaying_)
        return;
    qCWarning(Log::app).noquote() << "The microphone stopped:" << reason;
    emit failed(CaptureError::engineFailed(reason).errorDescription());
}

// One converted block: buffered within the cap, timed, metered, analysed. A receiver that stops
// (or restarts) the capture ends the work on the block.
void AudioCapture::ingest(std::span<const float> block)
{
    const quint64 session = session_;
    if (appendWithinCap(block)) {
        emit limitReached();
        if (!isCurrent(session))
            return;
    }
    if (startedAt_)
        setDuration(Clock::seconds(clock_.now() - *startedAt_));
    updateLevel(block);

    const bool hadSpoken = vad_.hasEverSpoken();
    const bool silenceAfterSpeech = analyseFrames(block);
    if (!hadSpoken && vad_.hasEverSpoken()) {
        emit speechStarted();
        if (!isCurrent(session))
            return;
    }
    if (silenceAfterSpeech)
        emit silenceDetected();
}

// Appends what fits below the cap; returns true when this block reached it (once per capture).
bool AudioCapture::appendWithinCap(std::span<const float> block)
{
    if (buffer_.size() < kSampleCap) {
        const std::size_t room = kSampleCap - buffer_.size();
        const auto taken = block.first(std::min(block.size(), room));
        buffer_.insert(buffer_.end(), taken.begin(), taken.end());
    }
    if (buffer_.size() < kSampleCap || reachedLimit_)
        return false;
    setReachedLimit(true);
    return true;
}

void AudioCapture::updateLevel(std::span<const float> block)
{
    const float target = std::min(std::pow(peakMagnitude(block) * kLevelGain, kLevelCurve), 1.0f);
    const float step = level_ < target ? kLevelRise : kLevelFall;
    setLevel(level_ + step * (target - level_));
    QList<float> history = levels_;
    history.removeFirst();
    history.append(level_);
    setLevels(std::move(history));
}

// Feeds whole 160-sample frames to the detector; returns whether any of them reported silence
// after speech. The rest waits in frameAccumulator_ for the next block.
bool AudioCapture::analyseFrames(std::span<const float> block)
{
    frameAccumulator_.insert(frameAccumulator_.end(), block.begin(), block.end());
    bool silence = false;
    std::size_t offset = 0;
    for (; frameAccumulator_.size() - offset >= kDetectorFrame; offset += kDetectorFrame)
        silence = vad_.process(std::span<const float>(frameAccumulator_).subspan(offset, kDetectorFrame)) || silence;
    frameAccumulator_.erase(frameAccumulator_.begin(), frameAccumulator_.begin() + static_cast<std::ptrdiff_t>(offset));
    return silence;
}

AudioCapture::Diagnostics AudioCapture::diagnose() const
{
    Diagnostics diagnostics;
    diagnostics.samples = static_cast<qint64>(buffer_.size());
    diagnostics.seconds = static_cast<double>(buffer_.size()) / kSampleRate;
    diagnostics.peakDb = vad_.peakDb();
    diagnostics.speechSeconds = vad_.speechSeconds();
    diagnostics.framesAnalysed = vad_.framesAnalysed();
    diagnostics.detectedSpeech = vad_.hasEverSpoken();
    if (const auto reason = vad_.rejectionReason(diagnostics.seconds))
        diagnostics.rejection = QString::fromStdString(*reason);
    return diagnostics;
}

void AudioCapture::setLevel(float level)
{
    if (level == level_)
        return;
    level_ = level;
    emit levelChanged(level_);
}

void AudioCapture::setLevels(QList<float> levels)
{
    if (levels == levels_)
        return;
    levels_ = std::move(levels);
    emit levelsChanged(levels_);
}

void AudioCapture::setRunning(bool running)
{
    if (running == isRunning_)
        return;
    isRunning_ = running;
    emit isRunningChanged(isRunning_);
}

void AudioCapture::setDuration(double duration)
{
    if (duration == duration_)
        return;
    duration_ = duration;
    emit durationChanged(duration_);
}

void AudioCapture::setReachedLimit(bool reached)
{
    if (reached == reachedLimit_)
        return;
    reachedLimit_ = reached;
    emit reachedLimitChanged(reachedLimit_);
}

} // namespace ravlo
