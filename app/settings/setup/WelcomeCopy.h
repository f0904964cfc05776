#pragma once

#include <core/keys/Trigger.h>

#include <QString>

// The words that teach the trigger on the setup's practice page.
namespace ravlo::settings::WelcomeCopy {

// How a dictation with `trigger` goes: its action, ", speak as you would to a friend, and ",
// then "let go" (hold), "tap <key> again" (double tap) or "press <key> again" (toggle), ". Your
// words appear where your cursor is."; for hold, " Double-tap <key> to keep talking
// hands-free." follows. For the default trigger: "Hold right Ctrl, speak as you would to a
// friend, and let go. Your words appear where your cursor is. Double-tap right Ctrl to keep
// talking hands-free." The key names are read on the GUI thread (Trigger::key).
QString howTo(const Trigger &trigger);

} // namespace ravlo::settings::WelcomeCopy
