#pragma once

#include <chrono>

struct xcb_connection_t;

namespace ravlo::xcbwait {

// Waits until `deadline` for the reply to request `sequence` on `connection`, which the
// calling thread alone uses. Answers the reply (to free with std::free) or null when the
// request failed, the connection broke or the deadline passed; a reply that comes later is
// discarded, and `*late` (when given) is set to whether the deadline passed. The request must
// have been sent (the function flushes the connection).
void *replyBy(xcb_connection_t *connection, unsigned int sequence, std::chrono::steady_clock::time_point deadline,
              bool *late = nullptr);

} // namespace ravlo::xcbwait
