#pragma once

// lumo::VoiceActivityDetector cuts one stream of audio into speech segments.
//
// process_audio() resamples what it is given to 16 kHz, slices it into chunks of `hop_size`
// (512) samples, asks the shared Silero model for each chunk's speech probability, averages the
// latest `window_size` probabilities and opens, extends and closes VoiceActivitySegment records.
// Times are seconds of 16 kHz audio counted from the last start(): a sample count / 16000.0f.
//
// Behaviour kept as designed:
// - Length cap: with `max_segment_samples` M not 0 and L = 2 * M / 3, once the open segment holds
//   more than L samples a chunk's averaged probability is scaled by (size - L) / L. With the
//   default threshold 0.5 this closes a segment at the first chunk after it passes L samples
//   (160 000 samples, about 10 s, for M = 240 000), not at M. Speech that goes on opens a new
//   segment at the next chunk, its look-behind repeating the end of the closed one.
// - start() keeps the probabilities of the previous run in the averaging ring (only entries added
//   by a larger window start at 0), and the shared model's state carries over between runs and
//   between detectors.
//
// Thread contract (for ThreadSanitizer runs too):
// - A detector has no lock of its own. Every call on one detector, and every read of its public
//   fields, must be serialised by its owner (the transcriber stream's lock).
// - The one Silero model of the process (`silero_vad`) is created exactly once, by the first
//   constructor (std::call_once), and never destroyed. Every inference on it runs under a
//   process-wide mutex (`vad_mutex`, file scope), so detectors of different streams and
//   transcribers may run on different threads at once.
// - Everything runs on the caller's thread; no thread is started.
// - Nothing is raised except std::bad_alloc, and std::invalid_argument from the resampling of a
//   sample rate that resample_audio refuses (outside 1000-1000000 Hz): process_audio() and
//   flush() check the rate before any state changes, so a refused call leaves the detector as
//   it was. A model failure counts that chunk as probability 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SileroVad;

namespace lumo {

// One speech segment of a stream.
struct VoiceActivitySegment {
    // The segment's 16 kHz samples: look-behind audio, then every chunk up to and including the
    // one that closed it; emptied by clear_completed_segment_audio_data() once complete.
    std::vector<float> audio_data;
    // Seconds: sample count at the opening chunk's end / 16000 minus the look-behind length / 16000.
    float start_time = 0.0f;
    // Seconds: sample count at the end of the last chunk added / 16000.
    float end_time = 0.0f;
    // The segment is closed; it never changes again.
    bool is_complete = false;
    // The segment was opened, extended or closed since the last process_audio() began.
    bool just_updated = false;

    // "VoiceActivitySegment(start_time=S, end_time=E, is_complete=0|1), audio_data=<stats>";
    // times with six decimals, the audio as float_vector_stats_to_string gives it.
    std::string to_string() const;
};

class VoiceActivityDetector {
public:
    // `threshold`: speech threshold of the averaged probability; 0 or less turns the model off
    // (every chunk is speech). `window_size`: chunk probabilities averaged (>= 1). `hop_size`:
    // samples per chunk (the model's window, 512). `look_behind_sample_count`: samples kept
    // before a segment opens (>= hop_size). `max_segment_samples`: length cap, 0 for none.
    // Settings outside these limits raise std::invalid_argument. Creates the shared model when
    // there is none yet.
    VoiceActivityDetector(float threshold, int32_t window_size, int32_t hop_size, uint64_t look_behind_sample_count,
                          uint64_t max_segment_samples);
    virtual ~VoiceActivityDetector();

    VoiceActivityDetector(const VoiceActivityDetector &) = delete;
    VoiceActivityDetector &operator=(const VoiceActivityDetector &) = delete;

    // Begins a run: active, times from 0, segments and pending audio emptied, not voice-active.
    void start();
    // When active: resamples `count` samples at `sample_rate` Hz to 16 kHz and processes every
    // whole chunk; a remainder shorter than one chunk waits for the next call. When inactive the
    // audio is dropped. `audio` may be null only when `count` is 0.
    void process_audio(const float *audio, uint64_t count, int32_t sample_rate);
    // Processes the given audio (when not null and `count` is not 0) even while inactive, leaves
    // the detector inactive and closes the open segment. A remainder shorter than one chunk stays
    // unprocessed.
    void flush(const float *audio, uint64_t count, int32_t sample_rate);
    // Inactive; an open segment is closed at its current end_time.
    void stop();
    // Inactive only; an open segment stays open (until flush() or stop()).
    void deactivate();
    // Frees the audio_data of every complete segment.
    void clear_completed_segment_audio_data();
    // 4 x the samples held in all segments / in complete segments.
    uint64_t retained_segment_audio_byte_count() const;
    uint64_t completed_segment_audio_byte_count() const;
    // "VoiceActivityDetector(segments=[" + each segment's to_string() + ", " ... + "])".
    std::string to_string() const;

    float threshold;
    int32_t window_size;
    int32_t hop_size;
    uint64_t look_behind_sample_count;
    uint64_t max_segment_samples;
    bool is_active = false;
    std::vector<float> probabilities;
    int32_t probability_index = 0;
    // Every segment since start(), oldest first; at most the last one is open.
    std::vector<VoiceActivitySegment> segments;
    uint64_t samples_processed = 0;
    std::vector<float> current_segment_audio;
    std::vector<float> look_behind_audio;
    std::vector<float> unprocessed_audio;
    bool is_voice_active = false;

    // The process's one Silero model, shared by every detector; created by the first
    // constructor, never destroyed. Use it only under the detector's model mutex.
    static SileroVad *silero_vad;

protected:
    // The speech probability of one chunk: the shared model's, under the model mutex; 0 when the
    // model reports a failure. Tests override it to script probabilities.
    virtual float chunk_probability(const std::vector<float> &chunk);

private:
    void process_audio_chunk(const float *chunk, size_t count);
    void on_voice_start();
    void on_voice_continuing();
    void on_voice_end();
};

} // namespace lumo
