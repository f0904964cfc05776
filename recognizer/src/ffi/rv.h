#ifndef RV_H
#define RV_H

/*
 * The streaming recognizer: 16 kHz mono audio in, committed and tentative text out, behind a
 * plain C interface of two opaque handles.
 *
 * Usage:
 *
 *     RvEngine *engine = rv_engine_load("/path/to/model");   (model.safetensors, tokenizer.json)
 *     if (!engine) ... rv_last_error() says why ...
 *     RvStream *stream = rv_stream_begin(engine, 1.5);
 *     while (speaking) {
 *         rv_stream_push(stream, samples, count);
 *         const char *committed, *tentative;
 *         if (rv_stream_update(stream, &committed, &tentative) == 1) ... copy both texts ...
 *     }
 *     const char *text;
 *     if (rv_stream_finish(stream, &text) == 1) ... copy the final text ...
 *     rv_stream_free(stream);
 *     rv_engine_free(engine);
 *
 * The functions:
 *   rv_engine_load    loads and warms up the model of a folder (a UTF-8 path); NULL on failure.
 *   rv_engine_free    gives up the caller's hold on an engine; NULL does nothing.
 *   rv_stream_begin   opens a session on an engine; seconds_stable is how long a word must
 *                     decode the same before it is committed (1.5 s is usual). NULL on failure.
 *   rv_stream_push    appends count samples (32-bit float, 16 000 Hz, mono); a NULL or empty
 *                     block, or a finished stream, is ignored.
 *   rv_stream_update  decodes the recent audio: 1 with new texts, 0 when there is nothing new
 *                     (under 320 ms pushed, or nothing pushed since the last 1; the out pointers
 *                     are then left as they were), -1 on failure. Either out pointer may be NULL.
 *   rv_stream_finish  decodes what remains and ends the session: 1 with the final text, -1 on
 *                     failure. The stream is finished either way; it can only be freed after.
 *   rv_stream_free    releases a stream, finished or not; NULL does nothing.
 *   rv_last_error     the text of the calling thread's last failure ("" when none yet).
 *   rv_memory         bytes in use by arrays, kept in the buffer cache, and the peak in use;
 *                     each only through a pointer that is not NULL.
 *   rv_memory_trim    frees the buffer cache (memory kept for reuse, not memory in use).
 *
 * Failures: a function that fails returns NULL or -1 (the void ones return nothing) and
 * records a text for rv_last_error. A success never clears that text. No C++ exception
 * crosses this interface: an unexpected failure inside becomes "internal error: ...".
 *
 * Ownership: every text handed out is UTF-8, NUL-terminated and owned by the library (a NUL
 * byte inside a text is handed out as a space). The committed and tentative texts stay valid
 * until the next rv_stream_update that returns 1 on the same stream, or rv_stream_free; the
 * final text until rv_stream_free; the last error until the next failure on the same thread.
 * Copy what you keep. An engine lives until rv_engine_free and until every stream begun on it
 * is freed, whichever is later; the buffer cache is cleared when it goes.
 *
 * Threads: the library starts no threads and takes no locks. Calls on one engine and on the
 * streams begun on it must come from one thread at a time (the caller serialises them). The
 * last error is per thread: read it on the thread of the failing call. The memory figures and
 * the buffer cache are process-wide.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A loaded model. */
typedef struct RvEngine RvEngine;
/* One streaming session on an engine. */
typedef struct RvStream RvStream;

RvEngine *rv_engine_load(const char *model_dir);
void rv_engine_free(RvEngine *engine);

RvStream *rv_stream_begin(RvEngine *engine, double seconds_stable);
void rv_stream_push(RvStream *stream, const float *samples, size_t count);
int rv_stream_update(RvStream *stream, const char **committed, const char **tentative);
int rv_stream_finish(RvStream *stream, const char **text);
void rv_stream_free(RvStream *stream);

const char *rv_last_error(void);

void rv_memory(size_t *active_bytes, size_t *cache_bytes, size_t *peak_bytes);
void rv_memory_trim(void);

#ifdef __cplusplus
}
#endif

#endif
