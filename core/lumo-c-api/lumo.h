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

/* The text of a result code ("Success", "Invalid handle", ...; "Unknown error" for any code
 * not listed above). The string is static. */
const char *lumo_error_to_string(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* LUMO_H */
