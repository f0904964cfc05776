#pragma once

// The library side of the rv_ C interface (rv.h): the two handles, the texts handed out to C
// callers, the calling thread's last error and the guard that keeps exceptions inside.
//
// Ownership of engines: an RvEngine is the caller's hold on a loaded engine; every RvStream
// begun on it holds the engine too. The engine, and after it the array layer's buffer cache,
// goes when the last of these lets go, so freeing an engine before its streams leaves no
// stream pointing at a released engine.

#include "Engine.h"
#include "Stream.h"
#include "rv.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ffi {

// `text` as a NUL-terminated byte string: every NUL byte inside becomes a space, so the C side
// sees the whole text.
std::unique_ptr<char[]> c_string(std::string_view text);

// An owned NUL-terminated text handed out to C callers. It reads "" until the first replace().
// The pointer c_str() returns stays valid until the next replace() or the text's end.
class HeldText {
public:
    const char *c_str() const noexcept { return bytes_ ? bytes_.get() : ""; }
    // Holds c_string(text) instead; the old buffer's first byte is set to 0 before it is freed,
    // so a caller still reading it sees an empty text. Throws only std::bad_alloc, before
    // anything changes.
    void replace(std::string_view text);

private:
    std::unique_ptr<char[]> bytes_;
};

// Why `bytes` is not UTF-8, in the words of Rust's standard library ("invalid utf-8 sequence
// of N bytes from index I", "incomplete utf-8 byte sequence from index I"); nothing when it is.
std::optional<std::string> utf8_error(std::string_view bytes);

// The calling thread's last error ("" until the first failure on the thread).
const char *last_error() noexcept;
// Records `message` as the calling thread's last error. Never throws: should the text not fit
// in memory, the previous one stays.
void fail(std::string_view message) noexcept;

// Records "internal error: " + the message of the exception being handled (its what(), or
// "panic" for one that is not a std::exception). Call only inside a catch block.
void fail_internally() noexcept;

// Runs `body` and returns what it returns; an exception escaping it is recorded by
// fail_internally() and `failure` is returned instead.
template <typename Result, typename Body> Result guarded(Result failure, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        fail_internally();
    }
    return failure;
}

// The same for a body that returns nothing.
template <typename Body> void guarded(Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
        fail_internally();
    }
}

} // namespace ffi

// The handles of rv.h, completed for the library.

struct RvEngine {
    std::shared_ptr<const engine::Engine> engine;
};

struct RvStream {
    // Declared first so that it goes last: the session refers to the engine's decoder.
    std::shared_ptr<const engine::Engine> engine;
    // Present from rv_stream_begin until rv_stream_finish; "finished" means absent.
    std::optional<stream::Stream> session;
    ffi::HeldText committed;
    ffi::HeldText tentative;
    ffi::HeldText final_text;
};
