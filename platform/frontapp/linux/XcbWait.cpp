/*
 * Waits for one reply with a time limit, which xcb's own blocking reply calls lack, by alternating
 * a non-blocking check with poll() on the connection's socket until a reply, an error or the
 * deadline ends it.
 */
#include "XcbWait.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <cstdlib>

namespace ravlo::xcbwait {

void *replyBy(xcb_connection_t *connection, unsigned int sequence, std::chrono::steady_clock::time_point deadline,
              bool *late)
{
    if (late)
        *late = false;
    xcb_flush(connection);
    for (;;) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, &reply, &error)) {
            std::free(error);
            return reply;
        }
        if (xcb_connection_has_error(connection))
            return nullptr;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            xcb_discard_reply(connection, sequence);
            if (late)
                *late = true;
            return nullptr;
        }
        // The cast above rounds down, so one is added: 12.7 ms left waits 13, not 12.
        pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&watched, 1, int(left.count()) + 1);
    }
}

} // namespace ravlo::xcbwait
