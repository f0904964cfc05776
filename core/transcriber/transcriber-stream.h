#pragma once

// One stream of a Transcriber: a continuous audio source with its own voice detector, its own
// transcript lines and the audio added since the last transcription pass.
//
// Threads: the owning Transcriber's streams_mutex guards new_audio_buffer and running;
// stream_mutex guards vad while a transcription pass or a stop works with it; the output has its
// own mutex (transcript-stream-output.h). Lock order: streams_mutex, then stream_mutex or the
// output's mutex.

#include "transcript-stream-output.h"
#include "voice_activity_detector.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TranscriberStream {
public:
    // Owns `vad` (inactive). `stream_id` is the stream's handle (-1 for an internal stream).
    // Keeping input audio in wav files is not part of this library: `save_directory` is kept
    // only as a record.
    TranscriberStream(std::unique_ptr<lumo::VoiceActivityDetector> vad, int32_t stream_id,
                      const std::string &save_directory);

    TranscriberStream(const TranscriberStream &) = delete;
    TranscriberStream &operator=(const TranscriberStream &) = delete;

    // Starts the detector (active, segments forgotten) and empties the lines. Caller holds the
    // transcriber's streams_mutex.
    void start();
    // Deactivates the detector; an open segment stays open. Caller serialises.
    void stop();
    // Copies `count` samples at `sample_rate` Hz, resampled to 16 kHz, to new_audio_buffer.
    // Raises std::invalid_argument for a rate the resampler refuses. Caller holds streams_mutex.
    void add_to_new_audio_buffer(const float *samples, uint64_t count, int32_t sample_rate);

    std::unique_ptr<lumo::VoiceActivityDetector> vad;
    std::mutex stream_mutex;
    std::unique_ptr<TranscriptStreamOutput> output;
    std::vector<float> new_audio_buffer; // 16 kHz samples no pass has consumed yet
    std::string save_directory;
    std::vector<float> wav_buffer;
    int32_t wav_sample_rate = 0;
    int32_t stream_id = -1;
    int32_t speaker_stream_id = -1;
    // The detector's running state as the stream's callers see it: set by start, cleared by
    // stop; read under streams_mutex so that adding audio never waits for a running pass.
    bool running = false;
};
