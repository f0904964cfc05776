#ifndef LUMO_H
#define LUMO_H

/*
 * The live-preview transcriber library: a streaming speech-to-text model over ONNX Runtime,
 * behind a plain C interface of integer handles and negative error codes.
 *
 * Usage:
 *
 *     int32_t transcriber = lumo_load_transcriber_from_files(folder,
 *         LUMO_MODEL_ARCH_MEDIUM_STREAMING, NULL, 0, 30000);
 *     if (transcriber < 0) ... the reason was written to standard error ...
 *     ...
 *     lumo_free_transcriber(transcriber);
 *
 * Every diagnostic is one line on standard error. No C++ exception crosses this interface:
 * every failure is a result code, whose text lumo_error_to_string gives.
 *
 * Thread safety: the handle table is guarded by a lock of its own, so handles may be loaded,
 * used and freed from any thread; a transcriber must not be freed while another thread is
 * inside a call on it (callers serialise their calls on one transcriber). The library starts
 * no threads: every call works on the caller's thread.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. The entry points below return 0, -1 or -2; the others belong to the wider
 * interface and are known to lumo_error_to_string. */
#define LUMO_ERROR_NONE 0
#define LUMO_ERROR_UNKNOWN (-1)
#define LUMO_ERROR_INVALID_HANDLE (-2)
#define LUMO_ERROR_INVALID_ARGUMENT (-3)
#define LUMO_ERROR_GENERATION_IN_PROGRESS (-4)
#define LUMO_STATUS_NO_SENTENCE_YET 1
#define LUMO_STATUS_END_OF_STREAM 2
#define LUMO_STATUS_CANCELLED 3

/* Model architectures: 0 and 1 are not streaming, 2 to 5 are; a value above 5 is refused by
 * the load. */
#define LUMO_MODEL_ARCH_TINY 0u
#define LUMO_MODEL_ARCH_BASE 1u
#define LUMO_MODEL_ARCH_TINY_STREAMING 2u
#define LUMO_MODEL_ARCH_BASE_STREAMING 3u
#define LUMO_MODEL_ARCH_SMALL_STREAMING 4u
#define LUMO_MODEL_ARCH_MEDIUM_STREAMING 5u

/* One option of a load: a name (matched case-insensitively) and its value as text. Both must
 * be non-null; the caller owns them, for the duration of the call only. */
typedef struct lumo_option_t {
    const char *name;
    const char *value;
} lumo_option_t;

/* One stretch of a line spoken by one speaker (speaker identification only). text_start and
 * text_end are byte offsets into the line's text (0 and 0 when no word falls inside). */
typedef struct transcript_speaker_span_t {
    float start_time; /* seconds */
    float duration;   /* seconds */
    uint64_t speaker_id;
    uint32_t speaker_index;
    uint64_t text_start;
    uint64_t text_end;
} transcript_speaker_span_t;

/* One timed word of a line (word timings only). */
typedef struct transcript_word_t {
    const char *text; /* NUL-terminated */
    float start;      /* seconds */
    float end;        /* seconds */
    float confidence;
} transcript_word_t;

/* One line of a transcript. The flags are 1 or 0. */
typedef struct transcript_line_t {
    const char *text;        /* UTF-8, NUL-terminated; null while the line has no text yet */
    const float *audio_data; /* mono 16 kHz samples; null when the line carries no audio */
    uint64_t audio_data_count;
    float start_time; /* seconds from the start of the stream's audio */
    float duration;   /* seconds */
    uint64_t id;      /* the same across updates of the line within its stream */
    int8_t is_complete;
    int8_t is_updated;
    int8_t is_new;
    int8_t has_text_changed;
    int8_t have_speakers_changed;
    transcript_speaker_span_t *speaker_spans; /* null when there are none */
    uint64_t speaker_span_count;
    uint32_t last_transcription_latency_ms;
    transcript_word_t *words; /* null when there are none */
    uint64_t word_count;
} transcript_line_t;

/* The transcript of one stream. It and everything it points to belong to the stream: they are
 * rebuilt by the next transcribe call on that stream and become invalid then, and when the
 * stream is started or freed or its transcriber freed. Copy what you need right away. */
typedef struct transcript_t {
    transcript_line_t *lines; /* may be null when line_count is 0 */
    uint64_t line_count;
} transcript_t;

/* Loads a transcriber from the model folder `path` for the architecture `model_arch`, with
 * `options_count` options (`options` may be null when the count is 0); `lumo_version` is only
 * logged. Returns the new transcriber's handle (0 or greater; handles are never reused), or -1
 * with the reason on standard error: a null path, an unknown option or a value out of its
 * range, a missing or malformed model file, an invalid architecture. Takes as long as loading
 * the models does. */
int32_t lumo_load_transcriber_from_files(const char *path, uint32_t model_arch, const lumo_option_t *options,
                                         uint64_t options_count, int32_t lumo_version);

/* Frees the transcriber `handle` with its models (and its streams). An unknown or negative
 * handle changes nothing. */
void lumo_free_transcriber(int32_t handle);

/* Stream entry points. Each first looks up `transcriber_handle`: one that names no transcriber
 * gives LUMO_ERROR_INVALID_HANDLE (-2) with the line "Lumo transcriber handle is invalid:
 * handle <h>" on standard error. A failure of the operation gives -1 (-3 for an invalid
 * argument) with a failure line carrying its reason. The transcriber stays alive until the call
 * returns, even when another thread frees its handle meanwhile; a stream must not be started or
 * freed while another call on it runs.
 *
 * Order of use: create, start, any number of add-audio and transcribe calls, stop, one more
 * transcribe for the final lines, free. A stopped stream may be started again; starting
 * empties its transcript. */

/* A new stream of the transcriber, not yet started: its handle (1, 2, ... per transcriber,
 * never reused). `flags` has no effect. */
int32_t lumo_create_stream(int32_t transcriber_handle, uint32_t flags);

/* Starts (or restarts) the stream: its transcript is emptied and it accepts audio. 0, or -1
 * for a stream handle that names no stream of the transcriber. */
int32_t lumo_start_stream(int32_t transcriber_handle, int32_t stream_handle);

/* Adds `audio_length` mono samples at `sample_rate` Hz to a started stream; they are copied and
 * resampled to 16 kHz, so the caller keeps its buffer. Cheap: no model work happens here. 0;
 * -1 when the stream is not started (or was stopped) or names no stream; -3 for null samples
 * with a non-zero length, or a rate that is not positive or outside 1000..1000000 Hz. `flags`
 * has no effect. */
int32_t lumo_transcribe_add_audio_to_stream(int32_t transcriber_handle, int32_t stream_handle,
                                            const float *new_audio_data, uint64_t audio_length, int32_t sample_rate,
                                            uint32_t flags);

/* Transcribes the stream's pending audio when at least the transcription interval (0.5 s by
 * default) of it is pending, when bit 0 of `flags` forces it, or when the stream is stopped;
 * otherwise only clears the lines' change flags. Bit 1 makes every line keep its segment audio.
 * Then stores the stream's transcript in `*out_transcript` (when not null); it belongs to the
 * stream and is valid until the next transcribe, start or free of the stream. 0, or -1 (the
 * transcript is then not stored and the previous one must not be read). */
int32_t lumo_transcribe_stream(int32_t transcriber_handle, int32_t stream_handle, uint32_t flags,
                               transcript_t **out_transcript);

/* Stops the stream: it accepts no more audio, and the next transcribe call transcribes what is
 * pending and completes every line. 0, or -1 for a stream handle that names no stream. */
int32_t lumo_stop_stream(int32_t transcriber_handle, int32_t stream_handle);

/* Frees the stream with its transcript. 0, also for a stream handle that names no stream. */
int32_t lumo_free_stream(int32_t transcriber_handle, int32_t stream_handle);

/* Replaces the transcriber's key terms with the comma-separated `keyterms` (blanks and tabs
 * around each trimmed, empty ones dropped; null or empty for none). 0, or -1. */
int32_t lumo_transcriber_set_keyterms(int32_t transcriber_handle, const char *keyterms);

/* The text of a result code ("Success", "Invalid handle", ...; "Unknown error" for any code
 * not listed above). The string is static. */
const char *lumo_error_to_string(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* LUMO_H */
