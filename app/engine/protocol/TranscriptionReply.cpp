/*
 * Copies a transcription reply out of a JsonReader, key by key, into plain records, and words the
 * voice commands for display. TranscriptionReply::read asks the reader for the nested speaker and
 * post records by type, and PostProcessing::read asks for its lists of FiredCommand the same way.
 * PostProcessing::summary works on the finished record alone.
 */
#include "TranscriptionReply.h"

#include "JsonReader.h"

namespace ravlo {
namespace {

// `text` with its first character (a whole code point, surrogate pairs kept together)
// upper-cased and the rest unchanged.
QString withCapitalStart(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two QChars. The size check keeps a high surrogate
    // standing alone at length 1. Upper-casing may lengthen the start, as "ß" becomes "SS".
    const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(firstLength).toUpper() + text.mid(firstLength);
}

} // namespace

SpeakerDecision SpeakerDecision::read(JsonReader &reader)
{
    SpeakerDecision decision;
    decision.verdict = reader.requiredString("verdict");
    decision.score = reader.requiredNumber("score");
    decision.threshold = reader.requiredNumber("threshold");
    decision.reason = reader.requiredString("reason");
    return decision;
}

FiredCommand FiredCommand::read(JsonReader &reader)
{
    FiredCommand command;
    command.action = reader.requiredString("action");
    command.count = reader.requiredInteger("count");
    command.describe = reader.requiredString("describe");
    command.phrase = reader.optionalString("phrase");
    return command;
}

PostProcessing PostProcessing::read(JsonReader &reader)
{
    PostProcessing post;
    post.commands = reader.requiredList<FiredCommand>("commands");
    post.overflow = reader.requiredList<FiredCommand>("overflow");
    post.termsApplied = reader.requiredList<QString>("terms_applied");
    return post;
}

std::optional<QString> PostProcessing::summary() const
{
    // Commands in overflow do not count: with those alone there is no summary.
    if (commands.empty())
        return std::nullopt;
    if (commands.size() == 1)
        return withCapitalStart(commands.front().describe);
    // The number is that of list entries, not the sum of their counts: two commands with count 3
    // each give "Ran 2 edits".
    return QStringLiteral("Ran %1 edits").arg(commands.size());
}

TranscriptionReply TranscriptionReply::read(JsonReader &reader)
{
    TranscriptionReply reply;
    reply.text = reader.requiredString("text");
    reply.utteranceID = reader.requiredString("utterance_id");
    reply.latencyS = reader.requiredNumber("latency_s");
    reply.durationS = reader.requiredNumber("duration_s");
    reply.rtf = reader.requiredNumber("rtf");
    reply.adapter = reader.optionalString("adapter");
    reply.rejectedReason = reader.optionalString("rejected_reason");
    reply.speaker = reader.optionalRecord<SpeakerDecision>("speaker");
    reply.post = reader.optionalRecord<PostProcessing>("post");
    reply.deleteBackwards = reader.requiredInteger("delete_backwards");
    reply.clearLastInsertion = reader.requiredBool("clear_last_insertion");
    return reply;
}

} // namespace ravlo
