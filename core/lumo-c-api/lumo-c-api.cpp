// The C interface of the transcriber library: the handle table, the API-call log and the entry
// points. Every entry point catches everything: no C++ exception crosses into C.

#include "lumo.h"

#include "transcriber-options.h"
#include "transcriber.h"

#include "debug-utils.h"
#include "string-utils.h"

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Transcribers by handle. A call on a transcriber takes a shared reference under the mutex and
// works on it after letting the mutex go, so a transcriber freed by another thread meanwhile
// stays alive until that call is done (it is destroyed by whichever lets go last).
struct HandleTable {
    // Guards the map and the counter. It is held only to look up, insert or remove an entry, not
    // while a transcriber is built, used or destroyed, so a slow call doesn't hold up calls on
    // other handles.
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<Transcriber>> transcribers;
    // Counts up from 0 and is not lowered by a free, so a stale handle is reported as invalid
    // instead of reaching a newer transcriber.
    int32_t next = 0;
};

HandleTable &table()
{
    // Built on first use, which C++ makes thread-safe, so it doesn't depend on the order in which
    // static objects are initialised.
    static HandleTable handles;
    return handles;
}

// Shared by the whole process and atomic, because a load on one thread may set it while entry
// points on others read it.
std::atomic<bool> logApiCalls{false};

const char *nullable(const char *text)
{
    // Passing a null pointer for %s is undefined behaviour.
    return text ? text : "(null)";
}

// The transcriber under `handle`, held for the caller's call; null (after the invalid-handle
// line) when the handle names none.
std::shared_ptr<Transcriber> lookup(const char *function, int32_t handle)
{
    std::shared_ptr<Transcriber> found;
    // Handles start at 0, so a negative one, such as the -1 of a failed load passed on unchecked,
    // is refused without taking the mutex.
    if (handle >= 0) {
        std::lock_guard<std::mutex> lock(table().mutex);
        if (const auto entry = table().transcribers.find(handle); entry != table().transcribers.end())
            found = entry->second;
    }
    if (!found)
        lumo_log(__FILE__, __LINE__, function, "Lumo transcriber handle is invalid: handle %d", handle);
    return found;
}

// Runs `operation` on the transcriber under `handle`, which it keeps alive for the call: -2 for
// an unknown handle, `invalid_code` for a std::invalid_argument (an argument of the caller's that
// the entry point refuses) and -1 for any other failure, each failure logged as `failure` with
// its reason on behalf of the entry point `function`; otherwise what `operation` returns.
template <typename Operation>
int32_t guarded(const char *function, int32_t handle, const char *failure, Operation operation,
                int32_t invalid_code = LUMO_ERROR_UNKNOWN)
{
    // Declared before the try so that the handlers of both levels can use it.
    const auto log = [function, failure](const char *reason) {
        lumo_log(__FILE__, __LINE__, function, "%s: %s\n", failure, reason);
    };
    try {
        // This reference lives until the operation has returned, which is what keeps the
        // transcriber alive if another thread frees the handle meanwhile.
        const std::shared_ptr<Transcriber> transcriber = lookup(function, handle);
        if (!transcriber)
            return LUMO_ERROR_INVALID_HANDLE;
        // std::invalid_argument derives from std::exception, so its handler has to come first or
        // `invalid_code` would never be returned. The second handler only logs and falls through
        // to the common return at the end.
        try {
            return operation(*transcriber);
        } catch (const std::invalid_argument &error) {
            log(error.what());
            return invalid_code;
        } catch (const std::exception &error) {
            log(error.what());
        }
    } catch (...) {
        // Reached by exceptions not derived from std::exception, and by anything thrown in
        // lookup(), which runs outside the inner try.
        log("unknown error");
    }
    return LUMO_ERROR_UNKNOWN;
}

} // namespace

// Reads the options, builds the transcriber and only then enters it in the table. The result is a
// handle of 0 or more, or LUMO_ERROR_UNKNOWN, with the reason going to the log alone.
extern "C" int32_t lumo_load_transcriber_from_files(const char *path, uint32_t model_arch, const lumo_option_t *options,
                                                    uint64_t options_count, int32_t lumo_version)
{
    try {
        OptionPairs pairs = parse_option_vector(options, options_count);
        // "log_api_calls" is the process's, not the transcriber's: each one sets the flag.
        std::string badFlag;
        // The header has no increment because erase() already returns the next element. Removing
        // the pair keeps it from parse_transcriber_options(), which gets only what is left.
        for (auto pair = pairs.begin(); pair != pairs.end();) {
            if (pair->first != "log_api_calls") {
                ++pair;
                continue;
            }
            try {
                logApiCalls = bool_from_string(pair->second);
            } catch (const std::exception &error) {
                // Only the first bad value is remembered, and the loop goes on, so a valid
                // "log_api_calls" before or after it still takes effect.
                if (badFlag.empty())
                    badFlag = error.what();
            }
            pair = pairs.erase(pair);
        }
        // Tested after the loop, so the load that switches logging on is itself logged. The flag
        // keeps its value even when this load then fails.
        if (logApiCalls) {
            LUMO_LOG("lumo_load_transcriber_from_files(path=%s, model_arch=%d, options=%p, options_count=%llu, "
                     "lumo_version=%d)",
                     nullable(path), int(model_arch), static_cast<const void *>(options),
                     static_cast<unsigned long long>(options_count), lumo_version);
            // Lists the caller's array rather than `pairs`, from which the "log_api_calls" entries
            // are already gone.
            for (uint64_t i = 0; i < options_count; ++i)
                LUMO_LOG("  option[%llu] = %s=%s", static_cast<unsigned long long>(i), options[i].name,
                         options[i].value);
        }
        // Raised only now so that a refused call still appears in the log; the handler below turns
        // it into the return code.
        if (!badFlag.empty())
            throw std::runtime_error(badFlag);

        TranscriberOptions record;
        record.model_source = LUMO_MODEL_SOURCE_FILES;
        record.model_path = path;
        record.model_arch = model_arch;
        parse_transcriber_options(pairs, record);
        // Built before the mutex is taken, so other threads can go on using their transcribers
        // during a load, and a constructor that throws uses up no handle.
        auto transcriber = std::make_shared<Transcriber>(record);

        // Taking the number and inserting the entry under one lock gives simultaneous loads
        // different handles.
        std::lock_guard<std::mutex> lock(table().mutex);
        const int32_t handle = table().next++;
        table().transcribers.emplace(handle, std::move(transcriber));
        return handle;
    } catch (const std::exception &error) {
        LUMO_LOG("Failed to load transcriber: %s\n", error.what());
    } catch (...) {
        LUMO_LOG("Failed to load transcriber: %s\n", "unknown error");
    }
    return LUMO_ERROR_UNKNOWN;
}

extern "C" void lumo_free_transcriber(int32_t handle)
{
    try {
        if (logApiCalls)
            LUMO_LOG("lumo_free_transcriber(transcriber_handle=%d)", handle);
        // Declared outside the locked block so that it is released after the mutex; a
        // transcriber's destruction then doesn't block the table.
        std::shared_ptr<Transcriber> freed;
        {
            std::lock_guard<std::mutex> lock(table().mutex);
            const auto found = table().transcribers.find(handle);
            // An unknown or already freed handle is ignored without a message, so freeing twice
            // does nothing the second time.
            if (found == table().transcribers.end())
                return;
            // Moved out first, so erase() destroys just an empty pointer while the mutex is held.
            freed = std::move(found->second);
            table().transcribers.erase(found);
        }
        // Destroyed here, unless a call in flight still holds it.
    } catch (...) {
        LUMO_LOG("Failed to free transcriber %d", handle);
    }
}

// Returns string literals, which stay valid for the life of the process and must not be freed.
// LUMO_ERROR_UNKNOWN has no case of its own and shares the default text with unlisted values.
extern "C" const char *lumo_error_to_string(int32_t code)
{
    switch (code) {
    case LUMO_ERROR_NONE:
        return "Success";
    case LUMO_ERROR_INVALID_HANDLE:
        return "Invalid handle";
    case LUMO_ERROR_INVALID_ARGUMENT:
        return "Invalid argument";
    case LUMO_ERROR_GENERATION_IN_PROGRESS:
        return "A streaming generation is in progress";
    case LUMO_STATUS_NO_SENTENCE_YET:
        return "No complete sentence is buffered yet";
    case LUMO_STATUS_END_OF_STREAM:
        return "End of stream";
    case LUMO_STATUS_CANCELLED:
        return "Streaming generation was cancelled";
    default:
        return "Unknown error";
    }
}

extern "C" int32_t lumo_create_stream(int32_t transcriber_handle, uint32_t flags)
{
    if (logApiCalls)
        LUMO_LOG("lumo_create_stream(transcriber_handle=%d, flags=%d)", transcriber_handle, int(flags));
    // __func__ is taken here because inside the lambda it would name the call operator instead of
    // the entry point. The value of create_stream() is passed back as it is, where the other
    // stream calls return LUMO_ERROR_NONE.
    return guarded(__func__, transcriber_handle, "Failed to create stream",
                   [](Transcriber &transcriber) { return transcriber.create_stream(); });
}

extern "C" int32_t lumo_start_stream(int32_t transcriber_handle, int32_t stream_handle)
{
    if (logApiCalls)
        LUMO_LOG("lumo_start_stream(transcriber_handle=%d, stream_handle=%d)", transcriber_handle, stream_handle);
    // With the default `invalid_code`, whatever start_stream() throws comes back as
    // LUMO_ERROR_UNKNOWN, a std::invalid_argument included.
    return guarded(__func__, transcriber_handle, "Failed to start stream", [stream_handle](Transcriber &transcriber) {
        transcriber.start_stream(stream_handle);
        return LUMO_ERROR_NONE;
    });
}

extern "C" int32_t lumo_transcribe_add_audio_to_stream(int32_t transcriber_handle, int32_t stream_handle,
                                                       const float *new_audio_data, uint64_t audio_length,
                                                       int32_t sample_rate, uint32_t flags)
{
    if (logApiCalls)
        LUMO_LOG("lumo_transcribe_add_audio_to_stream(transcriber_handle=%d, stream_handle=%d, new_audio_data=%p, "
                 "audio_length=%llu, sample_rate=%d, flags=%d)",
                 transcriber_handle, stream_handle, static_cast<const void *>(new_audio_data),
                 static_cast<unsigned long long>(audio_length), sample_rate, int(flags));
    // The one entry point that asks for LUMO_ERROR_INVALID_ARGUMENT; a std::invalid_argument from
    // add_audio_to_stream() itself gets that code too. The checks run inside the operation, so an
    // unknown transcriber handle is reported ahead of bad audio arguments.
    return guarded(
        __func__, transcriber_handle, "Failed to add audio to stream",
        [&](Transcriber &transcriber) {
            // A null pointer with length 0 passes as an empty block, while null with 480 samples
            // is refused.
            if (!new_audio_data && audio_length > 0)
                throw std::invalid_argument("Audio samples are null (" + std::to_string(audio_length) + " samples)");
            // Checked even when there are no samples.
            if (sample_rate <= 0)
                throw std::invalid_argument("Invalid sample rate: " + std::to_string(sample_rate));
            transcriber.add_audio_to_stream(stream_handle, new_audio_data, audio_length, sample_rate);
            return LUMO_ERROR_NONE;
        },
        LUMO_ERROR_INVALID_ARGUMENT);
}

extern "C" int32_t lumo_transcribe_stream(int32_t transcriber_handle, int32_t stream_handle, uint32_t flags,
                                          transcript_t **out_transcript)
{
    if (logApiCalls)
        LUMO_LOG("lumo_transcribe_stream(transcriber_handle=%d, stream_handle=%d, flags=%d, out_transcript=%p)",
                 transcriber_handle, stream_handle, int(flags), static_cast<const void *>(out_transcript));
    return guarded(__func__, transcriber_handle, "Failed to transcribe stream", [&](Transcriber &transcriber) {
        // The transcript is handed out only when the call succeeds.
        transcript_t *transcript = nullptr;
        transcriber.transcribe_stream(stream_handle, flags, &transcript);
        // A null `out_transcript` is accepted: the transcription still runs and only its result
        // isn't handed out.
        if (out_transcript)
            *out_transcript = transcript;
        return LUMO_ERROR_NONE;
    });
}

extern "C" int32_t lumo_stop_stream(int32_t transcriber_handle, int32_t stream_handle)
{
    if (logApiCalls)
        LUMO_LOG("lumo_stop_stream(transcriber_handle=%d, stream_handle=%d)", transcriber_handle, stream_handle);
    return guarded(__func__, transcriber_handle, "Failed to stop stream", [stream_handle](Transcriber &transcriber) {
        transcriber.stop_stream(stream_handle);
        return LUMO_ERROR_NONE;
    });
}

extern "C" int32_t lumo_free_stream(int32_t transcriber_handle, int32_t stream_handle)
{
    if (logApiCalls)
        LUMO_LOG("lumo_free_stream(transcriber_handle=%d, stream_handle=%d)", transcriber_handle, stream_handle);
    // Only the stream is given up; the transcriber stays in the table under its handle.
    return guarded(__func__, transcriber_handle, "Failed to free stream", [stream_handle](Transcriber &transcriber) {
        transcriber.free_stream(stream_handle);
        return LUMO_ERROR_NONE;
    });
}

extern "C" int32_t lumo_transcriber_set_keyterms(int32_t transcriber_handle, const char *keyterms)
{
    if (logApiCalls)
        LUMO_LOG("lumo_transcriber_set_keyterms(transcriber_handle=%d, keyterms=%s)", transcriber_handle,
                 nullable(keyterms));
    return guarded(__func__, transcriber_handle, "Failed to set key terms", [keyterms](Transcriber &transcriber) {
        // Null means no key terms and passes an empty list. Parsing happens inside guarded(), so a
        // failure there is logged and returned as a code; capturing the bare pointer is enough
        // because the operation finishes before this function returns.
        transcriber.set_keyterms(keyterms ? parse_keyterms(keyterms) : std::vector<std::string>());
        return LUMO_ERROR_NONE;
    });
}
