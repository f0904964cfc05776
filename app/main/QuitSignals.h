#pragma once

#include <QString>

#include <optional>

class QCoreApplication;

namespace ravlo {

// Makes SIGINT and SIGTERM end `application`'s event loop, so that the shutdown runs in order
// (the pending settings are written, the engine is stopped). The signal handler only writes a
// byte into a socket pair that the event loop watches. Returns none when the signals are
// watched; otherwise why they cannot be, and nothing is installed: the caller must not run
// without it, since a signal would then end the process without its shutdown. Call once, on
// the GUI thread, before the event loop runs.
std::optional<QString> quitOnSignals(QCoreApplication &application);

} // namespace ravlo
