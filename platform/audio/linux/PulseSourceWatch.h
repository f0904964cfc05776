#pragma once

#include "PulseConnection.h"

#include <QString>

#include <chrono>
#include <optional>

struct pa_context;
struct pa_source_info;

namespace ravlo {

// The sound server's input sources (input devices; monitors of outputs do not count), followed
// on a connection kept open: the count is taken once when the watch opens and again whenever
// the server says a source came or went, so that reading it costs no round trip. While nothing
// changes, the connection's event thread sleeps.
//
// Not synchronised: open, close and the readers are called from one thread at a time (not the
// event thread).
class PulseSourceWatch {
public:
    PulseSourceWatch() = default;
    ~PulseSourceWatch() { close(); }
    PulseSourceWatch(const PulseSourceWatch &) = delete;
    PulseSourceWatch &operator=(const PulseSourceWatch &) = delete;

    // Connects, asks for the server's source events and counts the inputs, waiting at most
    // `timeout` for each step. Returns none once watching, else the reason, with nothing left
    // running.
    std::optional<QString> open(std::chrono::milliseconds timeout);
    void close();

    // The connection stands: the server has not gone away since open().
    bool isWatching();
    // The number of input sources after the latest change the server told of.
    int inputSources();

private:
    static void onSourceEvent(pa_context *context, int type, uint32_t index, void *self);
    static void onSourceInfo(pa_context *context, const pa_source_info *info, int endOfList, void *self);
    void recount();

    PulseConnection connection_;
    // Guarded by the connection's lock.
    int inputs_ = 0;
    int counted_ = 0;         // inputs seen so far by the count under way
    bool counting_ = false;   // a count is under way
    bool countAgain_ = false; // a source came or went during it
};

} // namespace ravlo
