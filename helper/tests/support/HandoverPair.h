#pragma once

namespace ravlo::helper::testing {

// The application's side of the engine's handover, as the supervisor makes it (a twin of the
// application's EngineHandover, which needs nothing of Qt but lives in its library): a socket
// pair (SOCK_SEQPACKET, close-on-exec) whose engine end goes to the engine under test, over
// which `connect` hands the engine connections of the application's own. Throws
// std::runtime_error when the pair cannot be made.
class HandoverPair {
public:
    HandoverPair();
    ~HandoverPair(); // closes both ends that are still its own
    HandoverPair(const HandoverPair &) = delete;
    HandoverPair &operator=(const HandoverPair &) = delete;

    int engineEnd() const { return engineEnd_; }
    // Gives the engine end away (to a Handover, which then closes it).
    int releaseEngineEnd();
    // Closes the application's end, as the application does when it stops the engine.
    void closeOwnEnd();

    // A connected stream socket (the caller closes it) whose other end has been handed over.
    // Throws std::runtime_error when the handover does not take it.
    int connect() const;
    // Hands over `fd` (any descriptor; the caller keeps its own copy); false when the
    // handover does not take it.
    bool handOver(int fd) const;

private:
    int ownEnd_ = -1;
    int engineEnd_ = -1;
};

} // namespace ravlo::helper::testing
