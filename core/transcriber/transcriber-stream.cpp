/*
 * Prepares one stream for transcription: start and stop switch its detector and the running flag
 * together, and incoming audio is brought to 16 kHz before it is queued.
 */
#include "transcriber-stream.h"

#include "resample_audio.h"

TranscriberStream::TranscriberStream(std::unique_ptr<lumo::VoiceActivityDetector> detector, int32_t id,
                                     const std::string &directory)
    : vad(std::move(detector)), output(std::make_unique<TranscriptStreamOutput>()), save_directory(directory),
      stream_id(id)
{}

void TranscriberStream::start()
{
    {
        std::lock_guard<std::mutex> lock(stream_mutex);
        vad->start();
    }
    output->clear();
    running = true;
}

void TranscriberStream::stop()
{
    vad->deactivate();
    running = false;
}

void TranscriberStream::add_to_new_audio_buffer(const float *samples, uint64_t count, int32_t sample_rate)
{
    std::vector<float> copy(samples, samples + count);
    // A refused rate throws here, before the insert, so the queued audio stays as it was.
    const std::vector<float> resampled = resample_audio(copy, float(sample_rate), 16000.0f);
    new_audio_buffer.insert(new_audio_buffer.end(), resampled.begin(), resampled.end());
}
