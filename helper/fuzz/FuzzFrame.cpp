// Any bytes through FrameReader over a socket pair, as a client would send them: the first
// byte picks the size limit (0: the engine's own), the second how the rest is cut into writes
// (1 to 64 bytes each, all at once for 0) and whether the client half-closes (shutdown) or
// closes. The reader must end with the outcome the bytes call for: the request up to the first
// line feed, a request closed early, an empty connection, or one over the limit.

#include "FrameReader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <thread>

namespace {

using ravlo::helper::FrameReader;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_frame: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

// Sends `bytes` in writes of `chunk` bytes (all at once for 0), then ends the connection.
void sendAsClient(int fd, std::string_view bytes, std::size_t chunk, bool halfClose)
{
    while (!bytes.empty()) {
        const std::size_t size = chunk == 0 ? bytes.size() : std::min(chunk, bytes.size());
        const ssize_t sent = ::send(fd, bytes.data(), size, MSG_NOSIGNAL);
        if (sent <= 0)
            break; // the reader stopped reading (a request over the limit)
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
    else
        ::close(fd);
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

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        fail("socketpair failed");
    std::thread client(sendAsClient, pair[1], payload, chunk, halfClose);
    const FrameReader::Frame frame = FrameReader::read(pair[0], limits);
    ::close(pair[0]);
    client.join();
    if (halfClose)
        ::close(pair[1]);

    const std::string_view request = payload.substr(0, payload.find('\n'));
    const bool hasLineFeed = request.size() < payload.size();
    if (request.size() > limits.maxBytes) {
        if (frame.outcome != FrameReader::Outcome::TooLarge)
            fail("a request over the limit was not refused");
        if (frame.bytes.size() <= limits.maxBytes || !request.starts_with(frame.bytes))
            fail("a refused request holds bytes that were not sent");
    } else if (hasLineFeed) {
        if (frame.outcome != FrameReader::Outcome::Complete || frame.bytes != request)
            fail("a request ending in a line feed was not read whole");
    } else if (payload.empty()) {
        if (frame.outcome != FrameReader::Outcome::Empty || !frame.bytes.empty())
            fail("an empty connection was not seen as empty");
    } else if (frame.outcome != FrameReader::Outcome::ClosedEarly || frame.bytes != payload) {
        fail("a request closed without a line feed was not read whole");
    }
    return 0;
}
