#include "ffi.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace ffi {

std::unique_ptr<char[]> c_string(std::string_view text)
{
    auto bytes = std::make_unique<char[]>(text.size() + 1);
    std::replace_copy(text.begin(), text.end(), bytes.get(), '\0', ' ');
    bytes[text.size()] = '\0';
    return bytes;
}

void HeldText::replace(std::string_view text)
{
    auto fresh = c_string(text);
    if (bytes_)
        bytes_[0] = '\0';
    bytes_ = std::move(fresh);
}

namespace {

// The number of bytes of the sequence a lead byte starts: 1 for ASCII, 2 to 4 for the lead
// bytes of well-formed sequences, 0 for bytes that start none (continuations, C0, C1, F5..FF).
int sequence_length(std::uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool continuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// Whether `second` may follow `lead` in a well-formed sequence: the ranges that exclude overlong
// forms, surrogates and code points above U+10FFFF.
bool valid_second(std::uint8_t lead, std::uint8_t second)
{
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return continuation(second);
    }
}

} // namespace

std::optional<std::string> utf8_error(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    std::size_t index = 0;
    while (index < size) {
        const std::size_t start = index;
        const int length = sequence_length(at(index));
        // The bytes of the sequence checked so far, each one being the first that is wrong
        // when its check fails; running out of bytes first makes the sequence incomplete.
        int good = 1;
        bool ok = length != 0;
        while (ok && good < length) {
            if (start + std::size_t(good) >= size)
                return "incomplete utf-8 byte sequence from index " + std::to_string(start);
            const std::uint8_t next = at(start + std::size_t(good));
            ok = good == 1 ? valid_second(at(start), next) : continuation(next);
            if (ok)
                ++good;
        }
        if (!ok)
            return "invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " + std::to_string(start);
        index = start + std::size_t(length);
    }
    return std::nullopt;
}

namespace {

HeldText &thread_error()
{
    thread_local HeldText text;
    return text;
}

} // namespace

const char *last_error() noexcept
{
    return thread_error().c_str();
}

void fail(std::string_view message) noexcept
{
    try {
        thread_error().replace(message);
    } catch (const std::bad_alloc &) {
        // The previous text stays: there is no memory to say anything new.
    }
}

void fail_internally() noexcept
{
    try {
        throw;
    } catch (const std::exception &error) {
        try {
            fail("internal error: " + std::string(error.what()));
        } catch (const std::bad_alloc &) {
            fail("internal error: std::bad_alloc");
        }
    } catch (...) {
        fail("internal error: panic");
    }
}

} // namespace ffi
