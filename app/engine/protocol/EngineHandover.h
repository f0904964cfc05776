#pragma once

namespace ravlo {

// The application's end of the handover: a socket pair (SOCK_SEQPACKET) made for one launch of
// the engine, whose other end only that engine gets (as "--handover-fd"). `connect` makes a
// connection of the application's own and hands its other end to the engine over the pair, so
// the engine knows it is the application's: no other process can reach the pair (it has no
// name, and a socket cannot be opened again through /proc), while every process of the user
// can reach the engine's socket file, and inside the sandbox's pid namespace they all look
// alike there. The engine never closes such a connection to make room for another client and
// never cuts it off for a pause in the middle of a request.
//
// Made, and its engine end closed, on the launching thread before it is shared; `connect` is
// safe from several threads at once (each handover is one message).
class EngineHandover {
public:
    EngineHandover(); // isOpen() is false when the pair cannot be made
    ~EngineHandover();
    EngineHandover(const EngineHandover &) = delete;
    EngineHandover &operator=(const EngineHandover &) = delete;

    bool isOpen() const { return ownEnd_ >= 0; }
    // The engine's end, close-on-exec (the launch lets the engine's process alone inherit
    // it); -1 once closed.
    int engineEnd() const { return engineEnd_; }
    // Once the engine's process holds its copy: the handover then ends when the engine does.
    void closeEngineEnd();

    // A connected stream socket (close-on-exec; the caller closes it) whose other end now
    // belongs to the engine; -1 when the engine does not take it (it has exited, or it has not
    // taken the connections handed over before and the pair is full). Never blocks.
    int connect() const;

private:
    // Hands the engine a copy of `fd`: one message of one byte carrying the descriptor. False
    // when the engine does not take it.
    bool handOver(int fd) const;

    int ownEnd_ = -1;
    int engineEnd_ = -1;
};

} // namespace ravlo
