/*
 * Reads a reply's outcome: "ok" must be present, "error" may be absent or null.
 */
#include "ReplyEnvelope.h"

#include "JsonReader.h"

namespace ravlo {

ReplyEnvelope ReplyEnvelope::read(JsonReader &reader)
{
    ReplyEnvelope envelope;
    envelope.ok = reader.requiredBool("ok");
    envelope.error = reader.optionalString("error");
    return envelope;
}

} // namespace ravlo
