#pragma once

#include <memory>

namespace ravlo::testing {

// Keeps one request of a local test service waiting on the server's thread until the test
// releases it, so that a test can act while a client's request is in flight:
//
//     hold.arm();                     // the test: the next request that asks is held
//     hold.holdIfArmed();             // the server's handler: waits here when armed
//     ASSERT_TRUE(hold.waitUntilHeld());
//     ... hold.release();             // the handler goes on and answers
//
// Which requests ask is the service's choice (one path, or every batch). Thread safety: every
// member may be called from any thread; one mutex of its own guards it.
class RequestHold {
public:
    RequestHold();
    ~RequestHold();
    RequestHold(const RequestHold &) = delete;
    RequestHold &operator=(const RequestHold &) = delete;

    void arm();

    // Returns at once unless armed; else disarms, and waits until release() or stop().
    void holdIfArmed();

    // Returns once a request is held (true), or false when none was within a generous bound.
    // Runs the calling thread's event loop in between when there is one, so that a client
    // whose request starts from that loop can send it.
    bool waitUntilHeld();

    // Lets the held request go on; a hold whose request has not come yet is given up.
    void release();

    // Lets the held request go on and holds none from now on: for the end of the service.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ravlo::testing
