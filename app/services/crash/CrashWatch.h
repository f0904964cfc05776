#pragma once

#include <QString>

namespace ravlo {
class Telemetry;
}

namespace ravlo::crash {

// Notices that the previous run of the application crashed and reports it once.
//
// When a crash signal or an uncaught C++ exception ends the process, a handler writes one word
// naming the cause into the breadcrumb file "last-crash" in the user's data folder
// (Paths::dataFolder(), the real one also while a journey works in a folder of its own). At the
// next start the word is read, logged, reported as the error event "unexpected_error" with the
// word as its kind, the report is flushed at once, and the file is deleted.
//
// Breadcrumb: the word alone, no line feed, mode 0600 when a handler creates it:
//     SIGSEGV "sigsegv", SIGABRT "sigabrt", SIGBUS "sigbus", SIGILL "sigill", SIGFPE "sigfpe",
//     SIGTRAP "sigtrap", any other signal "signal", an uncaught exception "exception".
//
// The signal handlers (for the six signals above) use only async-signal-safe calls: they open
// the path prepared by start(), write the word, close, set the signal back to its default and
// raise it again, so that the process still ends by that signal (and a core dump, where one is
// made, still shows it). They run on an alternate signal stack, so that a stack overflow on the
// thread that called start() also leaves its word. The terminate handler (std::terminate, which
// an uncaught exception calls) writes "exception" when an exception is in flight and then sets
// SIGABRT back to its default before the process aborts, so that the abort does not replace the
// word with "sigabrt"; a terminate without an exception is an abort like any other ("sigabrt").
// Each write truncates the file: when a second handler runs in the same crash, its word stays.
class CrashWatch {
public:
    CrashWatch() = delete;

    // Once at start-up, on the GUI thread, with the application's telemetry (which must live as
    // long as the process; it sends the report only under the user's consent). Prepares the
    // breadcrumb's path, reports the previous run's crash, then installs the handlers, which stay
    // for the life of the process. Calling it again prepares the path anew from the environment,
    // reports what is there and installs the handlers again.
    static void start(Telemetry &telemetry);

    // Paths::dataFolder() + "/last-crash"; creates the data folder when it is missing (a failure
    // leaves a path the handlers cannot open: the crash then goes unrecorded).
    static QString breadcrumb();

    // The word the signal handler writes for `signal` (a static string).
    static const char *wordFor(int signal);
};

} // namespace ravlo::crash
