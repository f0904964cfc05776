// Any bytes through FrameReader as the connection loop hands them over: the first byte picks
// the size limit (0: the engine's own), the second how the rest is cut into reads (1 to 64
// bytes each, all at once for 0) and whether the client ends its stream after them. The
// reader must end with the outcome the bytes call for: the request up to the first line feed,
// a request closed early, an empty connection, one over the limit, or still reading.

#include "FrameReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

using ravlo::helper::FrameReader;

// Time stands still: the limit on the whole request is the connection loop's tests' concern.
class StillClock final : public ravlo::helper::Clock {
public:
    double steadySeconds() const override { return 100; }
    double wallSeconds() const override { return 1'800'000'000; }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_frame: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    FrameReader::Limits limits;
    if (data[0] != 0)
        limits.maxBytes = data[0];
    const std::size_t chunk = data[1] & 0x3f ? (data[1] & 0x3f) : 0;
    const bool halfClose = (data[1] & 0x40) != 0;
    const std::string_view payload(reinterpret_cast<const char *>(data) + 2, size - 2);

    const StillClock clock;
    FrameReader reader(clock, limits);
    for (std::string_view rest = payload; !rest.empty();) {
        const std::size_t piece = chunk == 0 ? rest.size() : std::min(chunk, rest.size());
        reader.append(rest.substr(0, piece));
        rest.remove_prefix(piece);
    }
    if (halfClose)
        reader.endOfStream();
    const FrameReader::Outcome outcome = reader.outcome();
    const std::string_view got = reader.bytes();

    const std::string_view request = payload.substr(0, payload.find('\n'));
    const bool hasLineFeed = request.size() < payload.size();
    if (request.size() > limits.maxBytes) {
        if (outcome != FrameReader::Outcome::TooLarge)
            fail("a request over the limit was not refused");
        if (!request.starts_with(got))
            fail("a refused request holds bytes that were not sent");
    } else if (hasLineFeed) {
        if (outcome != FrameReader::Outcome::Complete || got != request)
            fail("a request ending in a line feed was not read whole");
    } else if (!halfClose) {
        if (outcome != FrameReader::Outcome::Reading || got != payload)
            fail("an unfinished request was not kept whole while reading");
    } else if (payload.empty()) {
        if (outcome != FrameReader::Outcome::Empty || !got.empty())
            fail("an empty connection was not seen as empty");
    } else if (outcome != FrameReader::Outcome::ClosedEarly || got != payload) {
        fail("a request closed without a line feed was not read whole");
    }
    return 0;
}
