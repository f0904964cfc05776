#pragma once

#include <engine/protocol/JSONValue.h>

#include <QString>

#include <optional>

namespace ravlo::settings {

// The engine's voice check as its "speaker_status" reply tells it. A value: two statuses are
// equal when every field is.
struct VoiceStatus {
    bool enabled = true;   // "enabled": the check is switched on
    bool enrolled = false; // "enrolled": the engine holds a learned voice that can be forgotten
    bool active = false;   // "active": enough of the voice is learned for the check to be in force
    qint64 clips = 0;      // "clips": recordings of the user's voice collected so far
    qint64 required = 0;   // "required": recordings needed before the check is in force

    // Reads the reply object; never fails. A key that is missing or of another JSON kind keeps
    // the default above; a number loses its fraction (toward zero), and one that is not finite
    // or lies outside the 64-bit range keeps the default too.
    static VoiceStatus from(const JSONValue::Object &reply);

    // The help text of the voice switch for `status` (none: no status read yet).
    static QString help(const std::optional<VoiceStatus> &status);

    friend bool operator==(const VoiceStatus &, const VoiceStatus &) = default;
};

} // namespace ravlo::settings
