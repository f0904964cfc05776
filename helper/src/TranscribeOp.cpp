/*
 * Handles a dictation request from its raw parameters to its JSON reply, and checks the excerpts
 * of a voice request. Parameters and audio are checked before any recognition, and storing comes
 * after the text is processed, so a request refused on the way leaves no row. The words come from
 * the request or the recogniser, pass through TextPipeline, and are stored if asked. Bad input and
 * failed recognition reach the caller as a RequestError, while a recording that cannot be saved is
 * only logged.
 */
#include "TranscribeOp.h"

#include "AudioDecoder.h"
#include "Clock.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "FieldLines.h"
#include "LiveMemory.h"
#include "Log.h"
#include "RandomId.h"
#include "RecognizerHost.h"
#include "RecordingFolder.h"
#include "RequestError.h"
#include "TermTable.h"
#include "TextPipeline.h"
#include "UtteranceTable.h"

#include <cstdio>
#include <optional>

namespace ravlo::helper {
namespace {

constexpr std::size_t kContextBytes = 20000;

struct Context {
    std::optional<std::string> bundleId, appName, windowTitle, before, after, fieldKind;
};

Context transcriptionContext(const Params &p)
{
    // The values fill Context by position, and the fields share one type, so a changed order in
    // either place would compile and silently mix them up.
    return {p.optionalText("app_bundle_id", 1000),          p.optionalText("app_name", 1000),
            p.optionalText("window_title", kContextBytes),  p.optionalText("context_before", kContextBytes),
            p.optionalText("context_after", kContextBytes), p.optionalText("field_kind", 100)};
}

nlohmann::json commandsJson(const std::vector<FiredCommand> &commands)
{
    // Starts as an explicit array so that no commands gives [] in the reply; a default json value
    // would be null.
    nlohmann::json list = nlohmann::json::array();
    for (const FiredCommand &c : commands)
        list.push_back({{"action", c.action}, {"count", c.count}, {"describe", c.describe}, {"phrase", c.phrase}});
    return list;
}

std::string figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The recogniser's words for the audio; the reason for no words when there is one to give.
struct Heard {
    std::string words;
    std::optional<std::string> rejectedReason;
};

// An empty recording never reaches the recogniser and is not an error: it gives no words and a
// reason for the reply. A runtime error while decoding becomes a RequestError that carries its
// message.
Heard hear(EngineServices &s, const std::vector<float> &samples)
{
    if (samples.empty())
        return {"", "the recording is empty"};
    try {
        return {s.recognizer.decode(samples), std::nullopt};
    } catch (const std::runtime_error &error) {
        throw RequestError(std::string("the recording could not be recognised: ") + error.what());
    }
}

// The row is written before the recording takes its name, so that a kill at any point leaves
// no recording without its row: only a draft, which the next start completes or removes. The
// folder's lock keeps "prune_audio" from running between the two.
std::string keep(EngineServices &s, const std::vector<float> &samples, Utterance utterance)
{
    utterance.id = RandomId::make();
    std::optional<RecordingFolder::Draft> recording;
    if (!samples.empty()) {
        // A failed draft costs only the recording: the warning is logged and the row is still
        // inserted with its text.
        try {
            recording.emplace(s.recordings.draft(utterance.id, samples));
            utterance.audioFile = recording->fileName();
        } catch (const std::exception &error) {
            Log::warning(std::string("the recording was not kept: ") + error.what());
        }
    }
    // Held until the function returns, so the correction after a failed placement also runs under
    // the lock.
    const auto lock = s.recordings.lock();
    s.utterances.insert(utterance);
    if (recording) {
        try {
            recording->place();
        } catch (const std::exception &error) {
            Log::warning(std::string("the recording was not kept: ") + error.what());
            // The row already names the file at this point, so that reference has to go when the
            // file could not be placed. The utterance keeps its id and text.
            s.utterances.forgetRecording(*utterance.audioFile);
        }
    }
    return utterance.id;
}

} // namespace

nlohmann::json TranscribeOp::transcribe(EngineServices &s, const Params &p)
{
    // Taken before the parameters are read, so the latency includes decoding the audio as well as
    // recognition and processing.
    const double started = s.clock.steadySeconds();
    const std::string_view audio = p.textView("audio", kMaxAudioTextBytes);
    if (p.integer("sample_rate", 1, 1000000) != AudioDecoder::kSampleRate)
        throw RequestError("\"params.sample_rate\" must be 16000");
    const bool retain = p.boolean("retain");
    const double speechSeconds = p.number("speech_seconds");
    const std::optional<std::string> given = p.optionalText("text");
    const std::optional<double> asrLatency = p.optionalNumber("asr_latency_s");
    if (given && !asrLatency)
        throw RequestError("\"params.asr_latency_s\" is missing (it goes with \"params.text\")");
    p.optionalText("preview_text");
    const Context context = transcriptionContext(p);
    // Decoded even when the request brings its own text, since the duration and a kept recording
    // still come from the samples.
    const std::vector<float> samples = AudioDecoder::decode(audio, "\"params.audio\"");
    // The cast keeps fractions of a second: 24000 samples at 16000 per second give 1.5, not 1.
    const double duration = static_cast<double>(samples.size()) / AudioDecoder::kSampleRate;

    const Heard heard = given ? Heard{*given, std::nullopt} : hear(s, samples);
    const double recognition = s.clock.steadySeconds() - started;

    TextRequest request;
    request.text = heard.words;
    request.commands = s.live.voiceCommands();
    request.finished = true;
    request.contextBefore = context.before;
    request.contextAfter = context.after;
    // The pipeline is built anew from the current terms for each request, so a changed term counts
    // from the next dictation on.
    const ProcessedText processed = TextPipeline(s.terms.all(), &s.capitals).process(request);
    // Lines to delete beyond this dictation can be measured only in the text before the caret;
    // when that is unknown, the reply asks for no deletion.
    const int deleteBackwards =
        processed.overflowLines > 0 && context.before
            ? static_cast<int>(FieldLines::charactersOfLastLines(*context.before, processed.overflowLines))
            : 0;
    // Time the application spent on recognition is added to the time spent here: 0.2 s here and
    // 0.9 s there give 1.1 s.
    const double latency = s.clock.steadySeconds() - started + asrLatency.value_or(0);

    std::string utteranceId;
    // A dictation whose text comes out empty, such as one made only of commands, is not stored
    // even with retain set, and its id stays empty.
    if (retain && !processed.text.empty()) {
        Utterance u;
        u.createdAt = s.clock.wallSeconds();
        // Keeps the words as they were before terms, commands and tidying, beside the processed
        // text.
        u.rawText = heard.words;
        u.finalText = processed.text;
        u.text = processed.text;
        u.durationS = duration;
        u.latencyS = latency;
        u.speechS = speechSeconds;
        u.appName = context.appName;
        u.appBundleId = context.bundleId;
        u.fieldKind = context.fieldKind;
        utteranceId = keep(s, samples, std::move(u));
    }

    // Time taken per second of audio: 6 s for a 4 s recording gives 1.5 and a warning. An empty
    // recording gives 0 instead of a division by zero. Requests that bring text are not judged, as
    // no recognition ran here.
    const double rtf = duration > 0 ? recognition / duration : 0;
    if (!given && duration >= 1 && rtf > 1)
        Log::warning("slow decode: " + figure(recognition) + " s for " + figure(duration) + " s of audio");
    nlohmann::json reply{{"text", processed.text},
                         {"utterance_id", utteranceId},
                         {"latency_s", latency},
                         {"duration_s", duration},
                         {"rtf", rtf},
                         {"post",
                          {{"commands", commandsJson(processed.commands)},
                           {"overflow", commandsJson(processed.overflow)},
                           {"terms_applied", processed.termsApplied}}},
                         {"delete_backwards", deleteBackwards},
                         {"clear_last_insertion", processed.overflowClear}};
    // The key is present only when there is a reason to give; an empty text sent by the
    // application gets none.
    if (processed.text.empty() && heard.rejectedReason)
        reply["rejected_reason"] = *heard.rejectedReason;
    return reply;
}

nlohmann::json TranscribeOp::voicePrepare(const Params &p)
{
    const nlohmann::json &excerpts = p.array("excerpts");
    if (excerpts.empty() || excerpts.size() > 8)
        throw RequestError("\"params.excerpts\" must hold 1 to 8 excerpts");
    for (std::size_t i = 0; i < excerpts.size(); ++i) {
        const std::string what = "\"params.excerpts[" + std::to_string(i) + "]\"";
        if (!excerpts[i].is_string())
            throw RequestError(what + " must be a string");
        // Called for its checks alone, and the samples are dropped. The type test above must come
        // first, because get_ref throws its own error for a value that is not a string.
        AudioDecoder::decode(excerpts[i].get_ref<const std::string &>(), what, 10 * AudioDecoder::kSampleRate);
    }
    return nlohmann::json::object();
}

void TranscribeOp::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    // The handler holds a reference to the services, so they must outlive the dispatcher's use of
    // it.
    dispatcher.add("transcribe", [&services](const Params &p) { return transcribe(services, p); });
    dispatcher.add("voice_prepare", [](const Params &p) { return voicePrepare(p); });
}

} // namespace ravlo::helper
