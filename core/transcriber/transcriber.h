#pragma once

// The streaming transcriber behind one handle of the C interface: its options, its models, its
// key terms and its streams.
//
// Building it loads the models; a failure raises a std::runtime_error whose text is the message,
// and nothing of the object remains. Every operation reports failure by raising an exception
// with the message as its text (the C interface turns it into a result code).
//
// Streams: create_stream gives handles 1, 2, ... (never reused). A stream is started, fed audio
// at any rate (resampled to 16 kHz), transcribed as often as the caller likes, stopped and
// freed. transcribe_stream does work only when audio is pending and either at least
// transcription_interval seconds of it are pending, flag bit 0 forces it, or the stream is not
// running; each pass cuts the audio into segments with the stream's voice detector and
// transcribes every segment that changed into its line. The transcript handed out is the
// stream's own: valid until the next transcribe_stream, start_stream or free_stream on that
// stream, or until the transcriber is destroyed.
//
// Threads: no thread is started; all work runs on the caller's thread. Locks, always in this
// order: streams_mutex; a stream's stream_mutex or its output's mutex; during a pass the
// output's mutex, then keyterms_mutex, then streaming_state_mutex (the model's own mutex
// innermost). streams_mutex is never held during detector or model work, so audio can be added
// to a stream while it is being transcribed. A stream must not be started or freed, and the
// transcriber not destroyed, while another call on it runs.

#include "context-biaser.h"
#include "transcriber-options.h"
#include "transcriber-stream.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LumoStreamingModel;
struct LumoStreamingState;

class Transcriber {
public:
    // Copies `options` (and the model path they borrow) and loads the models they name, then
    // compiles the key terms. Word timings follow speaker identification.
    explicit Transcriber(const TranscriberOptions &options);
    virtual ~Transcriber();

    Transcriber(const Transcriber &) = delete;
    Transcriber &operator=(const Transcriber &) = delete;

    // The options in force; model_path points at the transcriber's own copy.
    const TranscriberOptions &options() const { return options_; }
    // The streaming model; null for the architectures that do not stream and for no model.
    LumoStreamingModel *streaming_model() const { return streaming_model_.get(); }
    const LumoStreamingState &streaming_state() const { return *streaming_state_; }

    // Replaces the key terms and recompiles the biaser; the next decode starts without a draft.
    void set_keyterms(const std::vector<std::string> &keyterms);

    // Stream operations (see above). start_stream, stop_stream and add_audio_to_stream raise
    // "Stream with ID <h> not found" for a handle that names no stream and change nothing;
    // free_stream ignores it; transcribe_stream raises the message that lists the live streams.
    int32_t create_stream();
    void free_stream(int32_t handle);
    void start_stream(int32_t handle);
    void stop_stream(int32_t handle);
    // `samples` (null only with `count` 0) at `sample_rate` Hz. Raises for a stream that is not
    // running, and std::invalid_argument for a rate the resampler refuses.
    void add_audio_to_stream(int32_t handle, const float *samples, uint64_t count, int32_t sample_rate);
    // Flag bit 0 forces a pass whenever audio is pending; bit 1 makes lines keep their audio.
    // `*out` (when `out` is not null) receives the stream's transcript, also after a call
    // without work; after a failure the previous transcript must not be read.
    void transcribe_stream(int32_t handle, uint32_t flags, transcript_t **out);

    // One pass over the segments of a detector run: transcribes every segment marked
    // just_updated into line i of `stream`, completes every line when the stream is not
    // running, rebuilds the records and stores their address in `*out` (when not null). When it
    // fails, the records are rebuilt from the lines stored so far before the error passes on, so
    // no record points at a replaced line's text.
    void update_transcript_from_segments(const std::vector<lumo::VoiceActivitySegment> &segments,
                                         TranscriberStream &stream, uint32_t flags, transcript_t **out);
    // The text of `count` samples (the whole segment, from its first sample) of line `line_id`:
    // feeds the samples the model has not seen in 1280-sample chunks, encodes, and decodes
    // (greedily on the first pass of a line, then with the previous tokens as a draft). Never
    // fails quietly: a front-end, encoder or draft-decode failure raises. Virtual so that tests
    // can make one segment's transcription fail.
    virtual std::string transcribe_segment_with_streaming_model(const float *samples, uint64_t count, uint64_t line_id,
                                                                bool is_final);
    // `text` up to its first NUL with every byte that does not begin a whole UTF-8 sequence of
    // the right continuation bytes replaced by '?'.
    static std::string sanitize_text(const char *text);

    static std::string transcript_to_string(const transcript_t *transcript);
    static std::string transcript_line_to_string(const transcript_line_t *line);

    // The line id the next new line takes.
    uint64_t peek_next_line_id() const { return next_line_id_.load(); }

protected:
    // A new, inactive voice detector for a stream. Tests override it to hand streams a detector
    // with scripted speech probabilities; the C interface cannot reach it.
    virtual std::unique_ptr<lumo::VoiceActivityDetector> create_detector(float threshold, int32_t window_size,
                                                                         int32_t hop_size, uint64_t look_behind,
                                                                         uint64_t max_segment_samples);

private:
    // Loads the models of the folder `path` for the architecture `model_arch`.
    void load_from_files(const char *path, uint32_t model_arch);
    // The stream under `handle`; raises "Stream with ID <h> not found" otherwise. Caller holds
    // streams_mutex.
    TranscriberStream &find_stream(int32_t handle);

    TranscriberOptions options_;
    std::string model_path_; // the copy options_.model_path points at
    std::unique_ptr<LumoStreamingModel> streaming_model_;
    std::unique_ptr<LumoStreamingState> streaming_state_;

    std::mutex keyterms_mutex;
    ContextBiaser biaser_;

    std::mutex streaming_state_mutex;
    uint64_t current_line_id_ = UINT64_MAX;
    uint64_t samples_fed_ = 0;
    std::vector<int32_t> previous_tokens_;

    std::mutex streams_mutex;
    std::map<int32_t, std::unique_ptr<TranscriberStream>> streams_;
    int32_t next_stream_id_ = 1;

    std::atomic<uint64_t> next_line_id_{0};
};
