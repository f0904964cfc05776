#pragma once

#include <engine/protocol/JSONValue.h>

#include <optional>
#include <vector>

namespace ravlo::shell {

// The weekly fix rates: one element per week, oldest first, the current week last; each is the
// number of words fixed per hundred dictated words that week, or a gap (nothing) when the engine
// had no figure for it.
using WeeklySeries = std::vector<std::optional<double>>;

// The series in an "accuracy" reply: one element per element of its "weeks" array, in order, the
// element's "per_hundred" when the element is an object holding a number there, else a gap. A
// reply without "weeks", or whose "weeks" is not an array, gives nothing (the caller keeps the
// series it has).
std::optional<WeeklySeries> readWeeks(const JSONValue::Object &reply);

// The series with its gaps removed, order kept.
std::vector<double> shownWeeks(const WeeklySeries &weeks);

} // namespace ravlo::shell
