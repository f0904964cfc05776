/*
 * Fills the candidates reply from a JsonReader, field by field under fixed keys, and phrases a
 * candidate's context with the same quoting as the dictionary's terms.
 */
#include "CandidatesReply.h"

#include "DictionaryReply.h"
#include "JsonReader.h"

namespace ravlo {

std::optional<QString> TermCandidate::where() const
{
    // An absent list and an empty one both give nothing, so the prefix never stands alone.
    if (!context || context->empty())
        return std::nullopt;
    return QStringLiteral("beside ") + DictionaryTerm::quotedWords(*context);
}

TermCandidate TermCandidate::read(JsonReader &reader)
{
    TermCandidate candidate;
    candidate.heard = reader.requiredString("heard");
    candidate.meant = reader.requiredString("meant");
    candidate.count = reader.requiredInteger("count");
    candidate.reason = reader.requiredString("reason");
    candidate.context = reader.optionalList<QString>("context");
    return candidate;
}

CandidatesReply CandidatesReply::read(JsonReader &reader)
{
    CandidatesReply reply;
    reply.candidates = reader.requiredList<TermCandidate>("candidates");
    return reply;
}

} // namespace ravlo
