/*
 * Turns the engine's loosely typed reply into a VoiceStatus, with a default for each value it
 * cannot use, and words that status for the voice switch's help.
 */
#include "VoiceStatus.h"

#include <algorithm>

namespace ravlo::settings {
namespace {

// The fallback serves both a missing key and a value that toBool cannot read.
bool flag(const JSONValue::Object &reply, const char *key, bool fallback)
{
    const auto found = reply.find(QString::fromLatin1(key));
    return found == reply.end() ? fallback : found->second.toBool().value_or(fallback);
}

qint64 count(const JSONValue::Object &reply, const char *key)
{
    const auto found = reply.find(QString::fromLatin1(key));
    return found == reply.end() ? 0 : found->second.toWholeNumber().value_or(0);
}

} // namespace

VoiceStatus VoiceStatus::from(const JSONValue::Object &reply)
{
    VoiceStatus status;
    status.enabled = flag(reply, "enabled", true);
    status.enrolled = flag(reply, "enrolled", false);
    status.active = flag(reply, "active", false);
    status.clips = count(reply, "clips");
    status.required = count(reply, "required");
    return status;
}

// The order matters: a check that is off wins over an active one, and progress is told only when
// neither applies.
QString VoiceStatus::help(const std::optional<VoiceStatus> &status)
{
    const QString leftOut = QStringLiteral("Someone talking nearby is left out");
    if (!status)
        return leftOut;
    if (!status->enabled)
        return QStringLiteral("Off: every voice is written");
    if (status->active)
        return leftOut;
    QString text = QStringLiteral("Learning your voice from your dictations");
    // Clips are capped at the requirement, so 12 of 10 reads "(10 of 10)"; a requirement below 1
    // drops the count.
    if (status->required >= 1)
        text += QStringLiteral(" (%1 of %2)")
                    .arg(QString::number(std::min(status->clips, status->required)), QString::number(status->required));
    return text;
}

} // namespace ravlo::settings
