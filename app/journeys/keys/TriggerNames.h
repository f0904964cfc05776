#pragma once

#include "core/keys/Trigger.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo::journeys {

// The trigger a journey file names, or none:
// - a preset by its stored name: "fn_hold", "fn_double", "rcmd_hold", "ropt_hold", "ctrl_opt_d";
// - "mod:<modifier>:<mode>": a modifier key by its stored name ("fn", "lcmd", ... "rshift");
// - "keys:<code>:<words>:<mode>": the key with the decimal canonical code `code` (0-65535) and
//   the modifiers that the comma-separated modifier words name (keyModifiersNamed());
// with the mode "hold", "double_tap" or "toggle". Names are matched case-sensitively and split
// at ":" with empty pieces dropped, so "keys:36::hold" is three pieces and no trigger. A mode
// that the input does not allow (toggle for a modifier key, double tap for a combination)
// becomes hold.
std::optional<Trigger> triggerNamed(const QString &name);

// The modifiers of a combination that modifier words name: "ctrl" control, "opt" option,
// "shift" shift, "cmd" command; any other word names none.
KeyModifiers keyModifiersNamed(const QStringList &words);

} // namespace ravlo::journeys
