#pragma once

#include <QString>

namespace ravlo::account {

// The sign-in trace: an opt-in diagnostic log of the account steps. While it is on, every step
// the account flows, the OAuth exchange and the browser step announce goes to Log::account()
// and is appended, time-stamped, to "signin.log" in the "logs" folder of the user's data folder,
// so that a failed sign-in can be followed afterwards. It never reports a failure: a folder or a
// file that cannot be made or written loses the line. Every member is safe from any thread.
//
// File format: UTF-8, appended, no escaping. A stamped entry is "2026-12-14T15:04:05.123Z",
// two spaces, the text and a line feed (a text holding line feeds spreads over several lines,
// only the first stamped); an unstamped entry is the text as given. Before each entry, a file
// larger than 1,048,576 bytes becomes the one backup "signin.log.1" (replacing an older one).
// Each entry opens and closes the file; one process-wide lock keeps entries whole.
class Trace {
public:
    // Whether the trace is on, decided once per process at the first use: on when the
    // environment variable RAVLO_TRACE_SIGNIN is "1" exactly, otherwise the boolean preference
    // "trace_signin" (missing: off). A later change of either takes effect at the next launch.
    static bool enabled();

    // Paths::dataFolder() + "/logs/signin.log", decided once per process (the user's real data
    // folder, also while a journey works in another one). When the trace is on, deciding it
    // creates the folder, private to the user.
    static QString path();

    // When enabled(): logs `text` at the info level on Log::account(), then write(text, true).
    // Otherwise nothing, at the cost of reading one flag.
    static void signIn(const QString &text);

    // Appends one entry to the file (stamped or as given), rotating first. Does not look at
    // enabled(): its callers do.
    static void write(const QString &text, bool stamped);

    // The entry written once at launch while the trace is on, unstamped:
    // "\n===== RAVLO <version> started <stamp> =====\n".
    static QString sessionHeader(const QString &version);

    // Makes enabled() and path() decide again at their next use (tests change the environment
    // and the folders between cases).
    static void resetForTesting();
};

} // namespace ravlo::account
