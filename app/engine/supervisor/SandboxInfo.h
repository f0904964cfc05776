#pragma once

#include <QByteArray>

#include <optional>
#include <sys/types.h>

namespace ravlo {

// The engine's pid from bubblewrap's --info-fd report, a JSON object such as
// {"child-pid": 4711, "cgroup-namespace": ...}: its "child-pid" when the report is one whole
// JSON object and that member is a whole number from 1 to the largest pid; none for anything
// else (a report not complete yet, another member type, a fraction, zero, a negative or too
// large number). The report comes from another program, so nothing in it is trusted. Pure and
// safe from any thread.
std::optional<pid_t> childPidFromInfo(const QByteArray &report);

} // namespace ravlo
