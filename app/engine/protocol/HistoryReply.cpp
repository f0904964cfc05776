/*
 * Decodes the history reply by reading each element of "entries" through Row::read; one bad row
 * fails the whole reply instead of being skipped.
 */
#include "HistoryReply.h"

#include "JsonReader.h"

namespace ravlo {

HistoryReply::Row HistoryReply::Row::read(JsonReader &reader)
{
    Row row;
    row.id = reader.requiredString("id");
    row.createdAt = reader.requiredNumber("created_at");
    row.text = reader.requiredString("text");
    row.durationS = reader.requiredNumber("duration_s");
    row.latencyS = reader.requiredNumber("latency_s");
    row.appName = reader.optionalString("app_name");
    row.edited = reader.requiredBool("edited");
    return row;
}

HistoryReply HistoryReply::read(JsonReader &reader)
{
    HistoryReply reply;
    // An empty array is accepted and gives no rows.
    reply.entries = reader.requiredList<Row>("entries");
    return reply;
}

} // namespace ravlo
