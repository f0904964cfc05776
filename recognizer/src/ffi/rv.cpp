// The rv_ functions of rv.h. Each turns its C arguments into the library's values and the
// library's failures into the calling thread's last error; every one but rv_last_error and
// rv_stream_free runs under ffi::guarded, so no exception reaches the C caller.

#include "rv.h"

#include "ffi.h"
#include "memory.h"

#include <memory>
#include <span>
#include <string>
#include <utility>

namespace {

// Takes the loaded engine into a shared hold whose last holder, the caller's RvEngine or one of
// its streams, releases the engine and then the array layer's buffer cache.
std::shared_ptr<const engine::Engine> shared_engine(std::unique_ptr<engine::Engine> loaded)
{
    return std::shared_ptr<const engine::Engine>(loaded.release(), [](const engine::Engine *engine) {
        delete engine;
        rv::clear_cache();
    });
}

} // namespace

extern "C" {

RvEngine *rv_engine_load(const char *model_dir)
{
    return ffi::guarded<RvEngine *>(nullptr, [&]() -> RvEngine * {
        if (model_dir == nullptr) {
            ffi::fail("no model directory");
            return nullptr;
        }
        const std::string dir(model_dir);
        if (const auto invalid = ffi::utf8_error(dir)) {
            ffi::fail(*invalid);
            return nullptr;
        }
        auto loaded = engine::Engine::load(dir);
        if (!loaded) {
            ffi::fail(loaded.error());
            return nullptr;
        }
        // A failing warm-up releases the engine with `loaded`.
        if (const auto warm = loaded.value()->decoder().warm_up(); !warm) {
            ffi::fail(warm.error());
            return nullptr;
        }
        auto handle = std::make_unique<RvEngine>();
        handle->engine = shared_engine(std::move(loaded).value());
        return handle.release();
    });
}

void rv_engine_free(RvEngine *engine)
{
    ffi::guarded([&] { delete engine; });
}

RvStream *rv_stream_begin(RvEngine *engine, double seconds_stable)
{
    return ffi::guarded<RvStream *>(nullptr, [&]() -> RvStream * {
        if (engine == nullptr) {
            ffi::fail("no engine");
            return nullptr;
        }
        auto stream = std::make_unique<RvStream>();
        stream->engine = engine->engine;
        stream->session.emplace(stream->engine->decoder(), seconds_stable);
        return stream.release();
    });
}

void rv_stream_push(RvStream *stream, const float *samples, size_t count)
{
    ffi::guarded([&] {
        if (stream == nullptr) {
            ffi::fail("no stream");
            return;
        }
        if (samples == nullptr || count == 0 || !stream->session)
            return;
        stream->session->push(std::span<const float>(samples, count));
    });
}

int rv_stream_update(RvStream *stream, const char **committed, const char **tentative)
{
    return ffi::guarded(-1, [&] {
        if (stream == nullptr) {
            ffi::fail("no stream");
            return -1;
        }
        if (!stream->session) {
            ffi::fail("the stream has finished");
            return -1;
        }
        auto update = stream->session->update();
        if (!update) {
            ffi::fail(update.error());
            return -1;
        }
        if (!update.value())
            return 0;
        stream->committed.replace(update.value()->committed);
        stream->tentative.replace(update.value()->tentative);
        if (committed != nullptr)
            *committed = stream->committed.c_str();
        if (tentative != nullptr)
            *tentative = stream->tentative.c_str();
        return 1;
    });
}

int rv_stream_finish(RvStream *stream, const char **text)
{
    return ffi::guarded(-1, [&] {
        if (stream == nullptr) {
            ffi::fail("no stream");
            return -1;
        }
        if (!stream->session) {
            ffi::fail("the stream has finished");
            return -1;
        }
        // From here on the stream is finished, whatever the outcome.
        stream::Stream session = std::move(*stream->session);
        stream->session.reset();
        auto final_text = std::move(session).finish();
        if (!final_text) {
            ffi::fail(final_text.error());
            return -1;
        }
        stream->final_text.replace(final_text.value());
        if (text != nullptr)
            *text = stream->final_text.c_str();
        return 1;
    });
}

void rv_stream_free(RvStream *stream)
{
    if (stream == nullptr)
        return;
    stream->session.reset();
    delete stream;
}

const char *rv_last_error(void)
{
    return ffi::last_error();
}

void rv_memory(size_t *active_bytes, size_t *cache_bytes, size_t *peak_bytes)
{
    ffi::guarded([&] {
        if (active_bytes != nullptr)
            *active_bytes = rv::get_active_memory();
        if (cache_bytes != nullptr)
            *cache_bytes = rv::get_cache_memory();
        if (peak_bytes != nullptr)
            *peak_bytes = rv::get_peak_memory();
    });
}

void rv_memory_trim(void)
{
    ffi::guarded([] { rv::clear_cache(); });
}

} // extern "C"
