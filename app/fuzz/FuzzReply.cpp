// The engine's replies, as the application reads them: the envelope check, every reply record
// through JsonReader, the generic dictionary of values (JSONValue) and, from that dictionary,
// a request written with Param and RequestEnvelope and read back.
#include "FuzzSupport.h"

#include "engine/protocol/CandidatesReply.h"
#include "engine/protocol/DictionaryReply.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"
#include "engine/protocol/HistoryReply.h"
#include "engine/protocol/JSONValue.h"
#include "engine/protocol/JsonReader.h"
#include "engine/protocol/Param.h"
#include "engine/protocol/ReplyEnvelope.h"
#include "engine/protocol/RequestEnvelope.h"
#include "engine/protocol/TranscriptionReply.h"

#include <cmath>
#include <limits>

namespace ravlo {
namespace {

using fuzz::check;

// The texts the records make for the user, from whatever the reply held.
void useTexts(const TranscriptionReply &reply)
{
    if (reply.post)
        (void)reply.post->summary();
}
void useTexts(const DictionaryReply &reply)
{
    for (const DictionaryTerm &term : reply.terms)
        (void)term.description();
}
void useTexts(const CandidatesReply &reply)
{
    for (const TermCandidate &candidate : reply.candidates)
        (void)candidate.where();
}
void useTexts(const EngineStatus &status)
{
    (void)status.lifecycle.summary();
    check(status.looksTheSame(status), "a status looks the same as itself");
}
void useTexts(const HistoryReply &)
{}
void useTexts(const ReplyEnvelope &)
{}

// The reply as `Record`, through the path a request takes (the envelope check first) and
// straight through the reader; both must agree.
template <typename Record> void decodeAs(const QByteArray &reply, bool envelopeOk)
{
    const Result<Record, QString> direct = JsonReader::decode<Record>(reply);
    if (!direct)
        check(!direct.error().isEmpty(), "a failed decoding says why");
    else
        useTexts(direct.value());

    const EngineRequests::Reply<Record> requested = EngineRequests::decoded<Record>(reply);
    if (!envelopeOk) {
        check(!requested, "a reply refused by its envelope gives no record");
        return;
    }
    check(requested.ok() == direct.ok(), "a checked reply decodes as the reader decodes it");
    if (requested)
        check(requested.value() == direct.value(), "a checked reply gives the reader's record");
    else
        check(requested.error().kind() == RequestError::Kind::decoding,
              "a record that cannot be read is a decoding error");
}

// The dictionary as request parameters: whole numbers that fit 64 bits as integers, every
// other number as a double, like a requester writing them.
Param paramOf(const JSONValue &value)
{
    if (const auto text = value.toString())
        return *text;
    if (const auto flag = value.toBool())
        return *flag;
    if (const auto number = value.toNumber()) {
        constexpr double twoTo63 = 9223372036854775808.0;
        if (std::isfinite(*number) && std::trunc(*number) == *number && *number >= -twoTo63 && *number < twoTo63)
            return static_cast<qint64>(*number);
        return *number;
    }
    if (const JSONValue::Object *members = value.toObject()) {
        Param::Object object;
        for (const auto &[key, member] : *members)
            object.emplace(key, paramOf(member));
        return object;
    }
    if (const JSONValue::Array *elements = value.toArray()) {
        Param::Array array;
        for (const JSONValue &element : *elements)
            array.push_back(paramOf(element));
        return array;
    }
    return nullptr;
}

bool allFinite(const JSONValue &value)
{
    if (const auto number = value.toNumber())
        return std::isfinite(*number);
    if (const JSONValue::Object *members = value.toObject()) {
        for (const auto &[key, member] : *members) {
            if (!allFinite(member))
                return false;
        }
    }
    if (const JSONValue::Array *elements = value.toArray()) {
        for (const JSONValue &element : *elements) {
            if (!allFinite(element))
                return false;
        }
    }
    return true;
}

// Writes the dictionary as the parameters of a request and reads the request back: the
// parameters come back as they went, and only a number that is not finite stops the writer.
void writeBack(const JSONValue::Object &dictionary)
{
    Param::Object params;
    for (const auto &[key, member] : dictionary)
        params.emplace(key, paramOf(member));
    const Result<QByteArray, QString> envelope = RequestEnvelope::build(QStringLiteral("fuzz"), params);
    const JSONValue original(dictionary);
    check(envelope.ok() == allFinite(original), "the writer refuses exactly the numbers that are not finite");
    if (!envelope)
        return;
    const Result<JSONValue::Object, QString> read = JSONValue::decodeObject(envelope.value());
    check(read.ok(), "a written request reads back");
    const auto found = read.value().find(QStringLiteral("params"));
    check(found != read.value().end(), "a written request holds its parameters");
    check(found->second == original, "the parameters read back as they were written");
}

void decodeDictionary(const QByteArray &reply)
{
    const Result<JSONValue::Object, QString> dictionary = JSONValue::decodeObject(reply);
    const Result<QJsonObject, QString> object = JsonReader::parseReply(reply);
    check(dictionary.ok() == object.ok(), "the dictionary reads what the reader reads");
    if (!dictionary)
        return;
    check(static_cast<qsizetype>(dictionary.value().size()) == object.value().size(),
          "the dictionary keeps every member");
    writeBack(dictionary.value());
}

} // namespace
} // namespace ravlo

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    const QByteArray reply = fuzz::bytes(data, size);

    const std::optional<RequestError> refused = EngineRequests::check(reply);
    if (refused) {
        fuzz::check(!refused->userText().isEmpty(), "a refused reply says why");
        (void)EngineRequests::ipcKind(*refused);
    }
    const bool envelopeOk = !refused;
    decodeAs<ReplyEnvelope>(reply, envelopeOk);
    decodeAs<TranscriptionReply>(reply, envelopeOk);
    decodeAs<EngineStatus>(reply, envelopeOk);
    decodeAs<HistoryReply>(reply, envelopeOk);
    decodeAs<DictionaryReply>(reply, envelopeOk);
    decodeAs<CandidatesReply>(reply, envelopeOk);
    decodeDictionary(reply);
    return 0;
}
