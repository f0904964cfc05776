/*
 * Cuts a stream of audio into speech segments. Incoming audio is resampled to 16000 Hz, joined to
 * the samples left over from the previous call and split into 512-sample chunks. Each chunk gets a
 * probability, which is averaged over a ring and compared with the threshold; the result opens,
 * extends or closes the last entry of the segment list. Audio is taken only between start() and
 * stop() or deactivate(), except that flush() can process a last piece while inactive. The model
 * is one instance shared by the detectors, so its inferences run under a mutex, while the other
 * state belongs to each detector.
 */
#include "voice_activity_detector.h"

#include "debug-utils.h"
#include "resample_audio.h"
#include "silero_vad.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace lumo {

namespace {

constexpr int32_t kSampleRate = 16000;
constexpr int32_t kModelWindowSamples = 512;

// Held around every inference of the shared model.
std::mutex vad_mutex;
std::once_flag silero_vad_once;

// For example, nine chunks are 4608 samples, or 0.288 s.
float seconds(uint64_t samples)
{
    return static_cast<float>(samples) / 16000.0f;
}

std::string six_decimals(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return text;
}

} // namespace

// Set by the first constructor to get that far and not deleted here, so it outlives the detector
// that created it.
SileroVad *VoiceActivityDetector::silero_vad = nullptr;

std::string VoiceActivitySegment::to_string() const
{
    return "VoiceActivitySegment(start_time=" + six_decimals(start_time) + ", end_time=" + six_decimals(end_time) +
           ", is_complete=" + (is_complete ? "1" : "0") + "), audio_data=" + float_vector_stats_to_string(audio_data);
}

VoiceActivityDetector::VoiceActivityDetector(float threshold, int32_t window_size, int32_t hop_size,
                                             uint64_t look_behind_sample_count, uint64_t max_segment_samples)
    : threshold(threshold), window_size(window_size), hop_size(hop_size),
      look_behind_sample_count(look_behind_sample_count), max_segment_samples(max_segment_samples)
{
    // The window size is both divisor and modulus in the averaging, so zero must not get through.
    if (window_size < 1)
        throw std::invalid_argument("VAD window of " + std::to_string(window_size) +
                                    " probabilities; at least 1 is needed");
    if (hop_size != kModelWindowSamples)
        throw std::invalid_argument("VAD hop size of " + std::to_string(hop_size) + " samples; the model takes " +
                                    std::to_string(kModelWindowSamples));
    // A new segment takes its audio from the look-behind alone; a buffer shorter than a hop would
    // lose part of the chunk that opened it.
    if (look_behind_sample_count < static_cast<uint64_t>(hop_size))
        throw std::invalid_argument("VAD look-behind of " + std::to_string(look_behind_sample_count) +
                                    " samples; at least one hop (" + std::to_string(hop_size) + ") is needed");
    // If the model's constructor throws, the flag stays unset and the next detector tries again.
    std::call_once(silero_vad_once, [] { silero_vad = new SileroVad(kSampleRate, 32, 0.5f); });
    probabilities.assign(static_cast<size_t>(window_size), 0.0f);
    look_behind_audio.assign(look_behind_sample_count, 0.0f);
}

VoiceActivityDetector::~VoiceActivityDetector() = default;

void VoiceActivityDetector::start()
{
    is_active = true;
    samples_processed = 0;
    segments.clear();
    segments.shrink_to_fit();
    current_segment_audio.clear();
    unprocessed_audio.clear();
    // Already this size, so the old samples stay. They cannot leak into a new segment, because
    // opening one takes at most samples_processed samples, and that was just reset.
    look_behind_audio.resize(look_behind_sample_count, 0.0f);
    // Resizing to the same size keeps the earlier probabilities: after nine chunks at 1.0, a new
    // run's first chunk can average 9/16 and open a segment at once.
    probabilities.resize(static_cast<size_t>(window_size), 0.0f);
    probability_index = 0;
    is_voice_active = false;
}

void VoiceActivityDetector::process_audio(const float *audio, uint64_t count, int32_t sample_rate)
{
    // Comes before the argument checks, so an inactive detector drops audio without looking at the
    // pointer or the rate.
    if (!is_active)
        return;
    if (!audio && count != 0)
        throw std::invalid_argument("VAD audio is null with a count of " + std::to_string(count));
    // Resampled first: a refused rate leaves the detector unchanged.
    const std::vector<float> input = audio ? std::vector<float>(audio, audio + count) : std::vector<float>();
    std::vector<float> resampled = resample_audio(input, static_cast<float>(sample_rate), 16000.0f);

    for (VoiceActivitySegment &segment : segments)
        segment.just_updated = false;

    std::vector<float> buffer = std::move(unprocessed_audio);
    buffer.insert(buffer.end(), resampled.begin(), resampled.end());
    const size_t hop = static_cast<size_t>(hop_size);
    size_t at = 0;
    // The subtraction cannot wrap, since at never passes the buffer's size. With 511 samples
    // pending and 513 new ones, two chunks run and nothing is left over.
    for (; buffer.size() - at >= hop; at += hop)
        process_audio_chunk(buffer.data() + at, hop);
    unprocessed_audio.assign(buffer.begin() + static_cast<std::ptrdiff_t>(at), buffer.end());
}

// Activates the detector for the length of the call, because process_audio ignores audio
// otherwise. Samples short of a whole chunk stay pending and do not join the segment being closed.
void VoiceActivityDetector::flush(const float *audio, uint64_t count, int32_t sample_rate)
{
    if (audio && count != 0) {
        // The rate is checked before the detector changes.
        resample_audio({}, static_cast<float>(sample_rate), 16000.0f);
        is_active = true;
        process_audio(audio, count, sample_rate);
    }
    is_active = false;
    if (is_voice_active)
        on_voice_end();
}

// Closes the open segment at the last processed chunk. is_voice_active keeps its value, so a
// second call reaches on_voice_end again, which ignores a closed segment.
void VoiceActivityDetector::stop()
{
    is_active = false;
    if (is_voice_active)
        on_voice_end();
}

// Leaves the open segment incomplete, so a later flush() or stop() can still close it.
void VoiceActivityDetector::deactivate()
{
    is_active = false;
}

void VoiceActivityDetector::clear_completed_segment_audio_data()
{
    for (VoiceActivitySegment &segment : segments)
        if (segment.is_complete) {
            segment.audio_data.clear();
            // clear() alone keeps the capacity; this asks for the memory back. The segment keeps
            // its times and flags.
            segment.audio_data.shrink_to_fit();
        }
}

uint64_t VoiceActivityDetector::retained_segment_audio_byte_count() const
{
    uint64_t samples = 0;
    for (const VoiceActivitySegment &segment : segments)
        samples += segment.audio_data.size();
    return 4 * samples;
}

uint64_t VoiceActivityDetector::completed_segment_audio_byte_count() const
{
    uint64_t samples = 0;
    for (const VoiceActivitySegment &segment : segments)
        if (segment.is_complete)
            samples += segment.audio_data.size();
    return 4 * samples;
}

std::string VoiceActivityDetector::to_string() const
{
    std::string text = "VoiceActivityDetector(segments=[";
    for (const VoiceActivitySegment &segment : segments)
        text += segment.to_string() + ", ";
    return text + "])";
}

float VoiceActivityDetector::chunk_probability(const std::vector<float> &chunk)
{
    float probability = 0.0f;
    std::lock_guard<std::mutex> lock(vad_mutex);
    // Without a model the probability stays 0, which counts as silence.
    if (silero_vad)
        silero_vad->predict(chunk, &probability, nullptr);
    return probability;
}

void VoiceActivityDetector::process_audio_chunk(const float *chunk, size_t count)
{
    samples_processed += count;

    // The look-behind keeps the latest samples, newest last.
    if (count >= look_behind_audio.size()) {
        std::copy(chunk + (count - look_behind_audio.size()), chunk + count, look_behind_audio.begin());
    } else {
        // Shifts left within one buffer; copying forwards is well defined here because the
        // destination starts before the source.
        std::copy(look_behind_audio.begin() + static_cast<std::ptrdiff_t>(count), look_behind_audio.end(),
                  look_behind_audio.begin());
        std::copy(chunk, chunk + count, look_behind_audio.end() - static_cast<std::ptrdiff_t>(count));
    }

    // With a threshold of 0 or below, the model is not asked and each chunk starts out as certain
    // speech.
    float p = 1.0f;
    if (threshold > 0.0f) {
        probabilities[static_cast<size_t>(probability_index)] =
            chunk_probability(std::vector<float>(chunk, chunk + count));
        probability_index = (probability_index + 1) % window_size;
        float sum = 0.0f;
        for (float entry : probabilities)
            sum += entry;
        // Divides by the whole window even while slots still hold their initial zeros. With 16
        // slots and a threshold of 0.5, eight chunks at 1.0 give exactly 0.5 and the ninth, at
        // 0.5625, opens a segment.
        p = sum / static_cast<float>(window_size);
    }

    if (max_segment_samples != 0) {
        const uint64_t limit = (2 * max_segment_samples) / 3;
        const uint64_t size = current_segment_audio.size();
        // size excludes the current chunk. With a maximum of 3072 the limit is 2048; at 2560
        // samples p is multiplied by 512 / 2048 = 0.25, usually enough to end the segment. A
        // maximum of 1 gives a limit of 0, which must not become a divisor.
        if (limit != 0 && size > limit)
            p = p * static_cast<float>(size - limit) / static_cast<float>(limit);
    }

    const bool speech = p > threshold;
    if (speech && is_voice_active) {
        current_segment_audio.insert(current_segment_audio.end(), chunk, chunk + count);
        on_voice_continuing();
    } else if (speech) {
        // The look-behind already holds this chunk, so it is not appended again. Early in a run
        // keep is capped at the samples seen so far, which leaves out the buffer's older contents.
        const uint64_t keep = std::min(samples_processed, look_behind_sample_count);
        current_segment_audio.assign(look_behind_audio.end() - static_cast<std::ptrdiff_t>(keep),
                                     look_behind_audio.end());
        on_voice_start();
    } else if (is_voice_active) {
        current_segment_audio.insert(current_segment_audio.end(), chunk, chunk + count);
        // Must run before the clear, as it copies the buffer into the segment. The clear then
        // keeps the old length from scaling down the next chunk's probability.
        on_voice_end();
        current_segment_audio.clear();
    }
    // Updated last, since the branches above need the previous chunk's state.
    is_voice_active = speech;
}

void VoiceActivityDetector::on_voice_start()
{
    VoiceActivitySegment segment;
    segment.audio_data = current_segment_audio;
    segment.end_time = seconds(samples_processed);
    // Counts back from the end by the look-behind taken: opening at chunk 29 with 8192 samples
    // gives 0.928 - 0.512 = 0.416 s.
    segment.start_time = segment.end_time - seconds(current_segment_audio.size());
    segment.is_complete = false;
    segment.just_updated = true;
    segments.push_back(std::move(segment));
}

void VoiceActivityDetector::on_voice_continuing()
{
    // A closed segment never changes again.
    if (segments.empty() || segments.back().is_complete)
        return;
    VoiceActivitySegment &segment = segments.back();
    // Copies the whole buffer again for each chunk, so an open segment holds its complete audio so
    // far.
    segment.audio_data = current_segment_audio;
    segment.end_time = seconds(samples_processed);
    segment.is_complete = false;
    segment.just_updated = true;
}

void VoiceActivityDetector::on_voice_end()
{
    // A closed segment never changes again.
    if (segments.empty() || segments.back().is_complete)
        return;
    VoiceActivitySegment &segment = segments.back();
    // After stop() or flush() no chunk has been added since the last update, so the audio and end
    // time come out the same and only the completion is new.
    segment.audio_data = current_segment_audio;
    segment.end_time = seconds(samples_processed);
    segment.is_complete = true;
    segment.just_updated = true;
}

} // namespace lumo
