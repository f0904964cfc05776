/*
 * Turns the audio added to each stream into lines of text. add_audio_to_stream queues samples;
 * transcribe_stream takes the queue, runs it through the stream's voice detector and has each
 * changed segment transcribed into the line at the same position. All streams share one model and
 * one model state, which belongs to the line worked on last, so a growing line only needs its new
 * audio fed. A stream must be started before it accepts audio, and once it is stopped the next
 * transcription completes its lines. Where locks nest, streams_mutex comes before stream_mutex,
 * and keyterms_mutex before streaming_state_mutex.
 */
#include "transcriber.h"

#include "lumo-streaming-model.h"
#include "lumo-streaming-state.h"

#include "debug-utils.h"
#include "string-utils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

// Highest architecture number load_from_files accepts; numbers from LUMO_MODEL_ARCH_TINY_STREAMING
// up to this one take the streaming path.
constexpr uint32_t kMaxArchitecture = LUMO_MODEL_ARCH_MEDIUM_STREAMING;

// Whether anything exists at `path`; a status that cannot be read for another reason (no
// permission, for instance) raises std::filesystem::filesystem_error.
bool exists(const std::string &path)
{
    return std::filesystem::exists(std::filesystem::path(path));
}

// (a << 32) | b of two successive 32-bit draws from the system's random device.
uint64_t random_line_id_seed()
{
    uint32_t draws[2] = {0, 0};
    if (std::FILE *device = std::fopen("/dev/urandom", "rb")) {
        const size_t read = std::fread(draws, sizeof draws[0], 2, device);
        std::fclose(device);
        // After a short read part of the array is still zero, so anything but two full draws is
        // dropped in favour of the fallback.
        if (read == 2)
            return (uint64_t(draws[0]) << 32) | draws[1];
    }
    std::random_device fallback;
    return (uint64_t(fallback()) << 32) | fallback();
}

// The model is fed in pieces of exactly this size; at 16 kHz, 1280 samples are 80 ms.
constexpr uint64_t kChunkSamples = 1280;
constexpr float kSampleRate = 16000.0f;
constexpr uint64_t kTokenCap = 256;

} // namespace

Transcriber::Transcriber(const TranscriberOptions &options)
    : options_(options), streaming_state_(std::make_unique<LumoStreamingState>())
{
    // The path is the caller's, for the duration of the load call only: keep a copy.
    if (options_.model_path) {
        model_path_ = options_.model_path;
        options_.model_path = model_path_.c_str();
    }
    // Speaker identification implies word timings. Both are refused further down, speakers first,
    // so the caller reads about the option actually set.
    if (options_.identify_speakers)
        options_.word_timestamps = true;
    // One counter serves all streams. Ids must differ between streams too, because the shared
    // model state recognises its line by id alone.
    next_line_id_.store(random_line_id_seed(), std::memory_order_release);
    switch (options_.model_source) {
    case LUMO_MODEL_SOURCE_FILES:
        load_from_files(options_.model_path, options_.model_arch);
        break;
    case LUMO_MODEL_SOURCE_MEMORY:
    case LUMO_MODEL_SOURCE_MEMORY_FILES:
        throw std::runtime_error("Models from caller memory are not supported by this build (model source " +
                                 std::to_string(options_.model_source) + ")");
    case LUMO_MODEL_SOURCE_NONE:
        break;
    default:
        throw std::runtime_error("Invalid model source: " + std::to_string(options_.model_source));
    }
    // What only the wider library offers is refused rather than quietly left out.
    if (options_.identify_speakers)
        throw std::runtime_error("Speaker identification is not supported by this build");
    if (!options_.spelling_model_path.empty())
        throw std::runtime_error("The spelling model is not supported by this build");
    if (!options_.context.empty())
        throw std::runtime_error("Key terms from a context text are not supported by this build");
    if (!options_.save_input_wav_path.empty())
        throw std::runtime_error("Saving the input audio is not supported by this build");
    if (options_.word_timestamps)
        throw std::runtime_error("Word timings are not supported by this build");
    // Has to follow the loading of the model, whose tokenizer compiles the terms; without a model
    // they are only kept in the options.
    if (!options_.keyterms.empty())
        set_keyterms(options_.keyterms);
}

// Takes no lock, so no other call on this object may still be running.
Transcriber::~Transcriber()
{
    streaming_model_.reset();
    while (!streams_.empty())
        streams_.erase(streams_.begin());
}

void Transcriber::load_from_files(const char *path, uint32_t model_arch)
{
    if (!path)
        throw std::runtime_error("Model path is null");
    if (model_arch > kMaxArchitecture)
        throw std::runtime_error("Invalid model architecture: " + std::to_string(model_arch));
    // Only existence is checked here: what is not a model folder fails when its files are read.
    const std::string folder = path;
    if (!exists(folder))
        throw std::runtime_error("Model directory does not exist at path '" + folder + "'");
    const std::string tokenizer = append_path_component(folder, "tokenizer.bin");
    if (!exists(tokenizer))
        throw std::runtime_error("Required tokenizer file does not exist at path '" + tokenizer + "'");

    if (model_arch >= LUMO_MODEL_ARCH_TINY_STREAMING) {
        auto model = std::make_unique<LumoStreamingModel>(options_.log_ort_run, options_.ort_providers,
                                                          options_.coreml_cache_dir);
        // A failed load is reported as a code and turned into an exception here. The model is
        // stored in streaming_model_ only after it has loaded and the shared state has been reset
        // to its config.
        if (const int code = model->load(path, tokenizer.c_str(), int(model_arch)); code != 0)
            throw std::runtime_error("Failed to load Lumo streaming models from " + folder +
                                     ". Error code: " + std::to_string(code));
        streaming_state_->reset(model->config);
        streaming_model_ = std::move(model);
        return;
    }
    // Missing files are reported before the refusal below, so a folder without encoder_model.ort
    // gets the message about that file.
    const std::pair<const char *, const char *> parts[] = {{"encoder_model.ort", "encoder model"},
                                                           {"decoder_model_merged.ort", "decoder model"}};
    for (const auto &[name, what] : parts)
        if (const std::string file = append_path_component(folder, name); !exists(file))
            throw std::runtime_error(std::string("Required ") + what + " file does not exist at path '" + file + "'");
    throw std::runtime_error("Non-streaming model architectures are not supported by this build (" +
                             std::to_string(model_arch) + ")");
}

void Transcriber::set_keyterms(const std::vector<std::string> &keyterms)
{
    // Held until the last term is compiled, so that a decoding pass, which takes the same mutex,
    // never uses a half-filled biaser.
    std::lock_guard<std::mutex> keyterms_lock(keyterms_mutex);
    // The constructor passes options_.keyterms itself, so this can be a self-assignment, which
    // keeps the list.
    options_.keyterms = keyterms;
    biaser_.clear();
    biaser_.set_boost(options_.keyterm_boost);
    {
        // Tokens decoded under the old terms must not serve as the draft for the next pass. With
        // the list empty, that pass decodes step by step.
        std::lock_guard<std::mutex> state_lock(streaming_state_mutex);
        previous_tokens_.clear();
    }
    if (keyterms.empty() || !streaming_model_)
        return;
    for (const std::string &term : keyterms)
        for (const std::string &variant : ContextBiaser::variants_for_term(term)) {
            // Each variant becomes a sequence of its own; one that yields no tokens is left out.
            const std::vector<int> tokens = streaming_model_->text_to_tokens(variant);
            if (!tokens.empty())
                biaser_.add_token_sequence(std::vector<int32_t>(tokens.begin(), tokens.end()));
        }
    if (options_.log_output_text)
        LUMO_LOG("Compiled %zu key terms for contextual biasing (boost %.2f)", keyterms.size(),
                 double(options_.keyterm_boost));
}

std::unique_ptr<lumo::VoiceActivityDetector> Transcriber::create_detector(float threshold, int32_t window_size,
                                                                          int32_t hop_size, uint64_t look_behind,
                                                                          uint64_t max_segment_samples)
{
    return std::make_unique<lumo::VoiceActivityDetector>(threshold, window_size, hop_size, look_behind,
                                                         max_segment_samples);
}

int32_t Transcriber::create_stream()
{
    std::lock_guard<std::mutex> lock(streams_mutex);
    const int32_t handle = next_stream_id_;
    const float hop = float(options_.vad_hop_size);
    // The window is counted in hops and rounded up: 0.5 s with a hop of 512 samples gives 8000 /
    // 512 = 15.625, so 16 hops.
    const float window = std::ceil(options_.vad_window_duration * kSampleRate / hop);
    const float max_segment = std::round(options_.vad_max_segment_duration * kSampleRate);
    // The options are positive; what no detector can hold is refused before any conversion.
    if (!(window <= float(1 << 24)))
        throw std::runtime_error("Voice detector window too long: " + std::to_string(window) + " hops");
    // The limit lies just under 2^64, about 1.845e19, so the cast to uint64_t below cannot
    // overflow. Written as a negated comparison, the test also refuses NaN, as does the one above.
    if (!(max_segment < 1.8e19f))
        throw std::runtime_error("Voice detector segment limit too long: " + std::to_string(max_segment) + " samples");
    auto stream = std::make_unique<TranscriberStream>(
        create_detector(options_.vad_threshold, int32_t(window), options_.vad_hop_size,
                        uint64_t(options_.vad_look_behind_sample_count), uint64_t(max_segment)),
        handle, options_.save_input_wav_path);
    streams_.emplace(handle, std::move(stream));
    // Raised only once the stream is stored, so a failed creation uses up no handle.
    ++next_stream_id_;
    return handle;
}

// Caller holds streams_mutex. The reference is good only while the stream stays in the map.
TranscriberStream &Transcriber::find_stream(int32_t handle)
{
    const auto found = streams_.find(handle);
    if (found == streams_.end() || !found->second)
        throw std::runtime_error("Stream with ID " + std::to_string(handle) + " not found");
    return *found->second;
}

void Transcriber::free_stream(int32_t handle)
{
    // Declared before the lock and therefore destroyed after it: the stream is torn down once
    // streams_mutex is free again. An unknown handle is ignored.
    std::unique_ptr<TranscriberStream> freed;
    std::lock_guard<std::mutex> lock(streams_mutex);
    const auto found = streams_.find(handle);
    if (found == streams_.end())
        return;
    freed = std::move(found->second);
    streams_.erase(found);
}

void Transcriber::start_stream(int32_t handle)
{
    std::lock_guard<std::mutex> lock(streams_mutex);
    TranscriberStream &stream = find_stream(handle);
    stream.output->clear();
    stream.start();
}

// Audio still queued is kept: the next transcribe_stream finds running false and flushes it
// through the detector.
void Transcriber::stop_stream(int32_t handle)
{
    std::lock_guard<std::mutex> lock(streams_mutex);
    TranscriberStream &stream = find_stream(handle);
    // stop takes no lock itself, whereas start locks stream_mutex on its own; taking it in
    // start_stream as well would deadlock.
    std::lock_guard<std::mutex> stream_lock(stream.stream_mutex);
    stream.stop();
}

void Transcriber::add_audio_to_stream(int32_t handle, const float *samples, uint64_t count, int32_t sample_rate)
{
    std::lock_guard<std::mutex> lock(streams_mutex);
    TranscriberStream &stream = find_stream(handle);
    if (!stream.running)
        throw std::runtime_error("Adding new audio for stream with ID " + std::to_string(handle) +
                                 " but VAD is not active. Did you call start_stream()?");
    // Checked after running, so even an empty call on a stopped stream throws, and before the
    // pointer, so null samples are fine with a count of 0.
    if (count == 0)
        return;
    if (!samples)
        throw std::invalid_argument("Audio samples are null");
    stream.add_to_new_audio_buffer(samples, count, sample_rate);
}

// Bit 1 of `flags` asks for a pass even if little audio is waiting; bit 2 has the audio copied
// into the updated lines. `out` may be null; otherwise it receives a pointer to the stream's own
// transcript, not a copy.
void Transcriber::transcribe_stream(int32_t handle, uint32_t flags, transcript_t **out)
{
    std::unique_lock<std::mutex> lock(streams_mutex);
    const auto found = streams_.find(handle);
    if (found == streams_.end()) {
        std::string message = "Stream with ID " + std::to_string(handle) + " not found in " +
                              std::to_string(streams_.size()) + " streams: ";
        for (const auto &[id, entry] : streams_) {
            char address[32];
            std::snprintf(address, sizeof address, "%p", static_cast<const void *>(entry.get()));
            message += "ID: " + std::to_string(id) + ", Address: " + address + "\n";
        }
        throw std::runtime_error(message);
    }
    if (!found->second)
        throw std::runtime_error("Stream with ID " + std::to_string(handle) + " is null");
    // Used after streams_mutex is released, so the stream must not be freed before this call
    // returns.
    TranscriberStream &stream = *found->second;

    const bool active = stream.running;
    const size_t pending = stream.new_audio_buffer.size();
    const float seconds = float(pending) / kSampleRate;
    // An active stream waits until enough audio has gathered. With an interval of 0.5 s, 4800
    // samples (0.3 s) wait and 8000 run; flag bit 1 or a stopped stream lets any non-empty amount
    // through.
    const bool works = pending > 0 && !(active && seconds < options_.transcription_interval && (flags & 1u) == 0);
    if (!works) {
        lock.unlock();
        // Nothing is transcribed in this call, so changes reported by the previous one must not
        // show up again.
        stream.output->clear_update_flags();
        if (!active) {
            {
                std::lock_guard<std::mutex> stream_lock(stream.stream_mutex);
                stream.vad->stop();
            }
            stream.output->mark_all_lines_as_complete();
        }
        if (out)
            *out = &stream.output->transcript;
        return;
    }

    // The pending audio is moved out; audio added from here on waits for a later call.
    std::vector<float> taken;
    taken.swap(stream.new_audio_buffer);
    lock.unlock();

    std::vector<lumo::VoiceActivitySegment> segments;
    {
        // Held for the detector's work and the copying only; the slow transcription below runs on
        // the copies without it.
        std::lock_guard<std::mutex> stream_lock(stream.stream_mutex);
        if (active)
            stream.vad->process_audio(taken.data(), taken.size(), int32_t(kSampleRate));
        else
            stream.vad->flush(taken.data(), taken.size(), int32_t(kSampleRate));
        segments.reserve(stream.vad->segments.size());
        for (const lumo::VoiceActivitySegment &segment : stream.vad->segments) {
            lumo::VoiceActivitySegment copy;
            copy.start_time = segment.start_time;
            copy.end_time = segment.end_time;
            copy.is_complete = segment.is_complete;
            copy.just_updated = segment.just_updated;
            // Audio is copied only for segments that will be transcribed. The others are still
            // pushed, since a segment's position selects its line.
            if (segment.just_updated)
                copy.audio_data = segment.audio_data;
            segments.push_back(std::move(copy));
        }
    }
    update_transcript_from_segments(segments, stream, flags, out);
    // Comes after transcription, which is the last use of a completed segment's audio unless the
    // caller wants it returned.
    if (!options_.return_audio_data) {
        std::lock_guard<std::mutex> stream_lock(stream.stream_mutex);
        stream.vad->clear_completed_segment_audio_data();
    }
}

// Segment i belongs to line_ids[i], so the detector's list must keep its order while a stream
// runs. Starting the stream again empties both sides together.
void Transcriber::update_transcript_from_segments(const std::vector<lumo::VoiceActivitySegment> &segments,
                                                  TranscriberStream &stream, uint32_t flags, transcript_t **out)
{
    TranscriptStreamOutput &output = *stream.output;
    output.clear_update_flags();
    try {
        for (size_t i = 0; i < segments.size(); ++i) {
            const lumo::VoiceActivitySegment &segment = segments[i];
            // Held through the model run for this segment, so other users of output_mutex wait
            // that long. keyterms_mutex and streaming_state_mutex are taken inside it.
            std::unique_lock<std::mutex> output_lock(output.output_mutex);
            if (!segment.just_updated)
                continue;
            TranscriberLine line;
            line.start_time = segment.start_time;
            line.duration = segment.end_time - segment.start_time;
            line.is_complete = segment.is_complete ? 1 : 0;
            line.just_updated = 1;
            // The id is listed before transcription can fail. With two ids listed, segment 2 gets
            // a new one; if its transcription throws, the next pass finds three and uses the same
            // id again.
            if (output.line_ids.size() <= i)
                output.line_ids.push_back(next_line_id_.fetch_add(1));
            line.id = output.line_ids[i];
            const auto started = std::chrono::steady_clock::now();
            // Without a model the text stays absent, which the output tells apart from the empty
            // string a model run can give.
            if (streaming_model_)
                line.text = transcribe_segment_with_streaming_model(
                    segment.audio_data.data(), segment.audio_data.size(), line.id, segment.is_complete);
            const auto elapsed = std::chrono::steady_clock::now() - started;
            // Whole milliseconds, rounded down: 2,700,000 ns gives 2.
            line.last_transcription_latency_ms =
                int32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000);
            if ((flags & 2u) != 0 || options_.return_audio_data)
                line.audio_data = segment.audio_data;
            output.add_or_update_line(std::move(line));
        }
    } catch (...) {
        // Lines stored before the failure replaced the texts the old records point at: the
        // records are rebuilt so that none of them is left pointing at freed text.
        output.update_transcript_from_lines();
        throw;
    }
    bool active = false;
    {
        std::lock_guard<std::mutex> stream_lock(stream.stream_mutex);
        // The detector is asked again rather than the state read at the start of the call, so a
        // stop made during the pass completes the lines now.
        active = stream.vad->is_active;
    }
    if (!active)
        output.mark_all_lines_as_complete();
    output.update_transcript_from_lines();
    if (out)
        *out = &output.transcript;
}

// `samples` holds the segment from its beginning, not just what is new; samples_fed_ tells how
// much of it the model state has already taken in.
std::string Transcriber::transcribe_segment_with_streaming_model(const float *samples, uint64_t count, uint64_t line_id,
                                                                 bool is_final)
{
    if (count == 0 || !streaming_model_)
        return std::string();
    LumoStreamingModel &model = *streaming_model_;
    std::lock_guard<std::mutex> keyterms_lock(keyterms_mutex);
    std::lock_guard<std::mutex> state_lock(streaming_state_mutex);
    LumoStreamingState &state = *streaming_state_;

    const bool same_line = line_id == current_line_id_;
    bool feed = true;
    if (same_line) {
        feed = count > samples_fed_;
    } else {
        // Another line takes over the shared state, so its audio is fed from sample 0. Streams
        // that alternate therefore have their open lines fed in full each time.
        state.reset(model.config);
        current_line_id_ = line_id;
        samples_fed_ = 0;
        previous_tokens_.clear();
    }
    if (feed) {
        const uint64_t fresh = count - samples_fed_;
        // Only whole chunks are fed. For a new line of 3000 samples that is 2 chunks, or 2560
        // samples; when the line has grown to 4000, 1440 are fresh and 1 more chunk goes in.
        const uint64_t chunks = fresh / kChunkSamples;
        for (uint64_t k = 0; k < chunks; ++k) {
            const float *chunk = samples + samples_fed_ + k * kChunkSamples;
            if (const int code = model.process_audio_chunk(&state, chunk, kChunkSamples, nullptr); code != 0) {
                LUMO_LOG("Failed to process audio chunk: %d", code);
                throw std::runtime_error("Failed to process audio chunk: " + std::to_string(code));
            }
        }
        if (const int code = model.encode(&state, is_final, nullptr); code != 0) {
            LUMO_LOG("Failed to encode: %d", code);
            throw std::runtime_error("Failed to encode: " + std::to_string(code));
        }
        samples_fed_ += chunks * kChunkSamples;
    }
    if (state.memory_len == 0)
        return std::string();
    // The audio has been encoded by now, so with decoding of open lines switched off, the final
    // pass still builds on everything fed before.
    if (!is_final && !options_.decode_incomplete_lines)
        return std::string();

    model.decoder_reset(&state);
    // Compared as a float before any conversion, so that no rate makes the cast overflow.
    const float budget = std::ceil(float(count) / kSampleRate * options_.max_tokens_per_second);
    // Limits the step-by-step loop below. At 6.5 tokens per second, 40000 samples (2.5 s) give
    // 16.25, so 17 tokens; 60 s would give 390 and is cut to 256.
    const uint64_t cap = budget >= float(kTokenCap) ? kTokenCap : uint64_t(std::max(budget, 0.0f));
    TokenBiaser *biaser = biaser_.sequence_count() > 0 ? &biaser_ : nullptr;
    const int32_t bos = model.config.bos_id;
    const int32_t eos = model.config.eos_id;

    std::vector<int32_t> tokens{bos};
    // The line's previous tokens serve as a draft for the longer audio. A change of line or of key
    // terms empties them, which leads to the other branch.
    if (same_line && options_.use_speculative_decoding && !previous_tokens_.empty()) {
        std::vector<int32_t> candidates;
        for (const int32_t token : previous_tokens_)
            if (token != bos && token != eos)
                candidates.push_back(token);
        int *decoded = nullptr;
        int decoded_count = 0;
        // The draft can be empty although previous_tokens_ is not, since that list always starts
        // with bos; null and 0 are passed then.
        const int code = model.decode_full(&state, candidates.empty() ? nullptr : candidates.data(),
                                           int(candidates.size()), &decoded, &decoded_count, biaser);
        if (code != 0) {
            LUMO_LOG("Speculative decode_full failed: %d", code);
            throw std::runtime_error("Speculative decode_full failed: " + std::to_string(code));
        }
        tokens.insert(tokens.end(), decoded, decoded + decoded_count);
        // The buffer comes from decode_full and is released here with free, after its tokens have
        // been copied.
        std::free(decoded);
    } else {
        const int vocab = model.config.vocab_size;
        // At least one element, because the search below reads logits[0] whatever the vocabulary
        // size.
        std::vector<float> logits(size_t(std::max(vocab, 1)), 0.0f);
        if (biaser)
            biaser->reset();
        int32_t current = bos;
        for (uint64_t produced = 0; budget >= 1.0f && produced < cap;) {
            // A failed step ends the loop and keeps the tokens found so far, unlike a failed
            // decode_full, which throws.
            if (model.decode_step(&state, current, logits.data()) != 0)
                break;
            if (biaser)
                biaser->apply(logits.data(), vocab);
            // Picks the highest score after biasing. The strict comparison lets the lower id win a
            // tie: scores 1, 3, 3 give id 1.
            int32_t next = 0;
            for (int32_t id = 1; id < vocab; ++id)
                if (logits[size_t(id)] > logits[size_t(next)])
                    next = id;
            tokens.push_back(next);
            if (next == eos)
                break;
            if (biaser)
                biaser->advance(next);
            ++produced;
            current = next;
        }
    }
    // Kept with bos and a possible eos, which is why both are filtered out when the list becomes a
    // draft.
    previous_tokens_ = tokens;

    const std::string text = model.tokens_to_text(std::vector<int64_t>(tokens.begin(), tokens.end()));
    if (options_.log_output_text)
        LUMO_LOG("Streaming model transcribed text: '%s'", text.c_str());
    return sanitize_text(text.c_str());
}

// Copies well-formed UTF-8 sequences and puts '?' for each byte that does not begin one. Only the
// pattern of lead and continuation bytes is checked, not the value of the code point. Null gives
// an empty string.
std::string Transcriber::sanitize_text(const char *text)
{
    std::string out;
    if (!text)
        return out;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const size_t size = std::strlen(text);
    // The bounds test makes a sequence cut off at the end of the text count as broken.
    const auto continuation = [&](size_t at) { return at < size && (bytes[at] & 0xC0) == 0x80; };
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        // The length is still 0 for a stray continuation byte and for leads from 0xF8 up.
        bool whole = length > 0;
        for (size_t k = 1; whole && k < length; ++k)
            whole = continuation(i + k);
        if (!whole) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.append(text + i, length);
        i += length;
    }
    return out;
}

std::string Transcriber::transcript_to_string(const transcript_t *transcript)
{
    // The leading :: selects the free function; without it the method would call itself.
    return ::transcript_to_string(transcript);
}

std::string Transcriber::transcript_line_to_string(const transcript_line_t *line)
{
    return ::transcript_line_to_string(line);
}
