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
#include <string>

namespace {

// Transcribers by handle. A call on a transcriber takes a shared reference under the mutex and
// works on it after letting the mutex go, so a transcriber freed by another thread meanwhile
// stays alive until that call is done (it is destroyed by whichever lets go last).
struct HandleTable {
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<Transcriber>> transcribers;
    int32_t next = 0;
};

HandleTable &table()
{
    static HandleTable handles;
    return handles;
}

std::atomic<bool> logApiCalls{false};

const char *nullable(const char *text)
{
    return text ? text : "(null)";
}

} // namespace

extern "C" int32_t lumo_load_transcriber_from_files(const char *path, uint32_t model_arch, const lumo_option_t *options,
                                                    uint64_t options_count, int32_t lumo_version)
{
    try {
        OptionPairs pairs = parse_option_vector(options, options_count);
        // "log_api_calls" is the process's, not the transcriber's: each one sets the flag.
        std::string badFlag;
        for (auto pair = pairs.begin(); pair != pairs.end();) {
            if (pair->first != "log_api_calls") {
                ++pair;
                continue;
            }
            try {
                logApiCalls = bool_from_string(pair->second);
            } catch (const std::exception &error) {
                if (badFlag.empty())
                    badFlag = error.what();
            }
            pair = pairs.erase(pair);
        }
        if (logApiCalls) {
            LUMO_LOG("lumo_load_transcriber_from_files(path=%s, model_arch=%d, options=%p, options_count=%llu, "
                     "lumo_version=%d)",
                     nullable(path), int(model_arch), static_cast<const void *>(options),
                     static_cast<unsigned long long>(options_count), lumo_version);
            for (uint64_t i = 0; i < options_count; ++i)
                LUMO_LOG("  option[%llu] = %s=%s", static_cast<unsigned long long>(i), options[i].name,
                         options[i].value);
        }
        if (!badFlag.empty())
            throw std::runtime_error(badFlag);

        TranscriberOptions record;
        record.model_source = LUMO_MODEL_SOURCE_FILES;
        record.model_path = path;
        record.model_arch = model_arch;
        parse_transcriber_options(pairs, record);
        auto transcriber = std::make_shared<Transcriber>(record);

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
        std::shared_ptr<Transcriber> freed;
        {
            std::lock_guard<std::mutex> lock(table().mutex);
            const auto found = table().transcribers.find(handle);
            if (found == table().transcribers.end())
                return;
            freed = std::move(found->second);
            table().transcribers.erase(found);
        }
        // Destroyed here, unless a call in flight still holds it.
    } catch (...) {
        LUMO_LOG("Failed to free transcriber %d", handle);
    }
}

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
