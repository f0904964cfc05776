#pragma once

#include "core/state/Pane.h"

#include <QString>

#include <optional>

namespace ravlo::journeys {

// The main window's pane that a journey names: a pane's sidebar title in lower case ("home",
// "history", "your words", "commands", "general", "dictation", "model", "privacy",
// "account"), or "words" for the words pane. The name is compared as it is: "History" names
// no pane.
std::optional<Pane> journeyPaneNamed(const QString &name);

} // namespace ravlo::journeys
