/*
 * Types a dictation into the target field while the user is still speaking. On a tick, new samples
 * go to the recognizer; changed committed text then passes through a read of the field's context,
 * the engine and the formatter before the typer gets it, and handled() starts the next wait. Each
 * step starts from the result of the one before, so a loop has one update under way at a time. The
 * typer, the tentative tail and the count of fed samples live on the Dictation and outlast a
 * cancelled loop. finish() and discard() act on the stream that start() opened.
 */
#include "LiveTypingDriver.h"

#include "Dictation.h"
#include "DictationParts.h"
#include "LiveReply.h"
#include "VoiceCheck.h"
#include "core/audio/AudioCapture.h"
#include "base/DictationLog.h"
#include "base/Log.h"
#include "core/state/AppState.h"
#include "typing/corrections/CorrectionServices.h"
#include "typing/insertion/LiveTyper.h"
#include "typing/text/TextFormatter.h"

#include "clock/Clock.h"
#include "tasks/Tasks.h"
#include "text/TextClusters.h"

#include <algorithm>
#include <cmath>

namespace ravlo {

// One dictation's run of the loop, a child of its dictation (so it ends with it at the
// latest). Cancelling it, or its ending by itself, stops every step: the continuations and
// the next tick check it, and the driver deletes a cancelled loop, which drops whatever result
// is still on its way.
class LiveTypingDriver::Loop final : public QObject {
public:
    explicit Loop(Dictation &dictation) : QObject(&dictation), dictation(dictation) {}

    // Continues `future` on this loop while it runs.
    template <typename T, typename Next> void then(const QFuture<T> &future, Next next)
    {
        continueOn(future, this, [this, next = std::move(next)](const T &value) mutable {
            // A loop that is cancelled but not yet deleted can still receive a result, which stops
            // here.
            if (running())
                next(value);
        });
    }

    bool running() const { return !cancelled && !ended; }

    Dictation &dictation;
    bool cancelled = false;
    bool ended = false;
    QString lastCommitted; // the committed text last handled (sent, or skipped for a protected target)
    // Kept beside the text because the flag can change while the committed text stays the same.
    bool lastComplete = false;
    // Stays true even if no typer could be made, so that binding is tried once per loop.
    bool typerTried = false;
    int quietTicks = 0; // ticks in a row on which the audio was only pushed
};

// One committed text on its way to the field.
struct LiveTypingDriver::Update {
    QString committed;
    // True when the tentative tail held no words.
    bool complete = false;
    // Empty until contextForInsertion() has answered.
    AppContext context;
};

LiveTypingDriver::LiveTypingDriver(AppState &state, AudioCapture &capture, Clock &clock, DictationEngine &engine,
                                   DictationTarget &target, RecognizerHost &host, QObject *parent)
    : QObject(parent), state_(state), capture_(capture), clock_(clock), engine_(engine), target_(target), host_(host)
{}

LiveTypingDriver::~LiveTypingDriver() = default;

bool LiveTypingDriver::isRunning() const
{
    return loop_ && loop_->running();
}

// --- helpers ---

Param::Object LiveTypingDriver::liveParams(const QString &committed, bool complete, bool voiceCommands,
                                           const AppContext &context)
{
    Param::Object params{{QStringLiteral("text"), committed},
                         {QStringLiteral("voice_commands"), voiceCommands},
                         {QStringLiteral("apply_dictionary"), true},
                         {QStringLiteral("complete"), complete}};
    for (auto &[key, value] : contextParameters(context))
        params.emplace(key, std::move(value)); // a shared key keeps the first value
    return params;
}

// Counts Unicode code points and not UTF-16 units: a surrogate pair moves the end by 2, a lone
// surrogate by 1. For "a", a pair and "b", 4 units in all, a count of 2 gives the first 3 units. A
// count past the end returns the whole text, and one of 0 or less an empty one.
QString LiveTypingDriver::firstScalars(const QString &text, qint64 count)
{
    qsizetype end = 0;
    for (qint64 taken = 0; taken < count && end < text.size(); ++taken)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

// Squaring keeps positive and negative samples from cancelling out: 0.5 and -0.5 give 0.5, though
// their mean is 0. Empty input gives 0, which avoids a division by zero.
double LiveTypingDriver::rootMeanSquare(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return std::sqrt(sum / double(samples.size()));
}

void LiveTypingDriver::writeLog(const QString &line) const
{
    DictationLog::append(line, DictationLog::location(), DictationLog::kSizeLimit);
}

// --- starting and stopping ---

void LiveTypingDriver::start(Dictation &dictation)
{
    cancelLoop();
    dictation.setLiveTyper(nullptr);
    // The new stream has heard nothing yet, so the first tick starts from the beginning of the
    // buffer.
    dictation.setLiveFed(0);
    voicePrepared_ = 0;
    dictation_ = &dictation;
    Loop *loop = new Loop(dictation);
    loop_ = loop;
    // Continued on the driver and not through loop->then(), so that streamOpened is emitted even
    // if the loop was cancelled while the model loaded. The loop may be deleted by then, hence the
    // QPointer.
    continueOn(work_.run([host = &host_] { return host->begin(); }), this,
               [this, loop = QPointer<Loop>(loop)](const Result<void, HostFailure> &begun) { opened(loop, begun); });
}

void LiveTypingDriver::cancelLoop()
{
    if (!loop_)
        return;
    loop_->cancelled = true;
    loop_->deleteLater();
    loop_ = nullptr;
}

// Stops the ticks but leaves the stream open and the typed text in place, so that finish() can
// still complete the stream.
void LiveTypingDriver::cancel()
{
    cancelLoop();
}

void LiveTypingDriver::discard()
{
    // The loop goes first, so that none of its steps advances the typer while the typed text is
    // being taken back.
    cancelLoop();
    (void)work_.run([host = &host_] {
        host->discard();
        return true;
    });
    if (!dictation_)
        return;
    if (std::shared_ptr<LiveTyper> typer = dictation_->takeLiveTyper()) {
        // The typer lives until it has taken its text back: destroying it would drop the work.
        continueOn(typer->show(QString()), this, [typer](bool) {});
        typer->end();
    }
    dictation_->setLiveTail(QString());
}

// Touches neither the loop nor the typer: it feeds the last samples, closes the stream and hands
// over the text. Stopping the ticks is left to cancel().
QFuture<Result<QString, HostFailure>> LiveTypingDriver::finish(std::vector<float> unheard)
{
    return work_.run([host = &host_, unheard = std::move(unheard)] { return host->finish(unheard); });
}

// --- the loop ---

void LiveTypingDriver::opened(const QPointer<Loop> &loop, const Result<void, HostFailure> &begun)
{
    if (!begun) {
        qCCritical(Log::app, "live typing unavailable: %s", qUtf8Printable(begun.error().description));
        if (loop)
            loop->ended = true;
        return;
    }
    emit streamOpened();
    // Only the ticks depend on the loop; without one the stream stays open for finish() or
    // discard().
    if (loop && loop->running())
        wait(loop);
}

void LiveTypingDriver::wait(Loop *loop)
{
    clock_.singleShot(kTick, loop, [this, loop] {
        if (loop->running())
            tick(loop);
    });
    emit waiting();
}

void LiveTypingDriver::tick(Loop *loop)
{
    if (!state_.strellState().isRecording()) {
        loop->ended = true;
        return;
    }
    Dictation &dictation = loop->dictation;
    const std::vector<float> &buffer = capture_.buffer();
    if (buffer.size() <= dictation.liveFed()) {
        wait(loop);
        return;
    }
    std::vector<float> chunk(buffer.begin() + static_cast<std::ptrdiff_t>(dictation.liveFed()), buffer.end());
    // Counted as fed when the job is about to be queued and not when it ends: if the loop is
    // cancelled in between, the result is dropped but the samples still go to the recognizer and
    // must not be fed twice.
    dictation.setLiveFed(buffer.size());

    // Quiet audio is pushed without asking for text, but only while the tail holds no words, since
    // such words are still waiting to be committed. After kMaxQuietPushes pushes in a row an
    // update is asked for anyway; handled() then sets the count back to 0, and pushing can start
    // again.
    if (!VoiceCheck::hasWords(dictation.liveTail()) && loop->quietTicks < kMaxQuietPushes &&
        rootMeanSquare(chunk) < kQuietRms) {
        auto push = [host = &host_, chunk = std::move(chunk)] {
            host->push(chunk);
            // The continuation takes its value as a const reference, which void cannot form, so
            // the job returns a placeholder value.
            return true;
        };
        loop->then(work_.run(std::move(push)), [this, loop](bool) { pushed(loop); });
        return;
    }
    loop->then(work_.run([host = &host_, chunk = std::move(chunk)] { return host->update(chunk); }),
               [this, loop](const Result<std::optional<RecognizerHost::Texts>, HostFailure> &update) {
                   if (!update) {
                       qCCritical(Log::app, "live transcription failed: %s",
                                  qUtf8Printable(update.error().description));
                       loop->ended = true;
                       return;
                   }
                   updated(loop, update.value());
               });
}

void LiveTypingDriver::pushed(Loop *loop)
{
    // Only the first of a run of quiet ticks prepares the voice check, and only once a typer
    // exists; the later ones just count.
    if (loop->quietTicks == 0) {
        if (loop->dictation.liveTyper())
            prepareVoiceCheck();
        loop->quietTicks = 1;
    } else {
        ++loop->quietTicks;
    }
    wait(loop);
}

void LiveTypingDriver::updated(Loop *loop, const std::optional<RecognizerHost::Texts> &texts)
{
    // Nothing new was heard, so the text recorded last stays as it is.
    if (!texts) {
        handled(loop, nullptr);
        return;
    }
    Dictation &dictation = loop->dictation;
    dictation.setLiveTail(texts->tentative);
    // In practice the committed text and the tail go to the panel, and nothing is sent to the
    // engine or typed. The settled count is only cut to the new length: 12 settled with 8
    // characters shown becomes 8.
    if (state_.dictatingIntoPractice()) {
        QString shown = texts->committed;
        if (!texts->tentative.isEmpty())
            shown += (shown.isEmpty() ? QString() : QStringLiteral(" ")) + texts->tentative;
        const int settled = int(std::min<qsizetype>(state_.livePreviewSettled(), TextClusters::count(shown)));
        state_.setLivePreview(shown, settled);
        handled(loop, nullptr);
        return;
    }
    const bool complete = !VoiceCheck::hasWords(texts->tentative);
    // The same committed text goes on again if only the flag changed, as when the words in the
    // tail disappear; with the same flag it is skipped.
    if (texts->committed.isEmpty() || (texts->committed == loop->lastCommitted && complete == loop->lastComplete)) {
        handled(loop, nullptr);
        return;
    }
    loop->then(dictation.contextForInsertion(), [this, loop, update = Update{texts->committed, complete, {}}](
                                                    const Dictation::InsertionContext &taken) mutable {
        update.context = taken.context;
        const AppContext &context = taken.context;
        // A read given up as too slow tells nothing of the field, which may be a
        // password field: it is protected like one.
        const bool protectedTarget = taken.abandoned || context.isSecureField ||
                                     target_.isSensitiveApplication(context.bundleIdentifier.value_or(QString()));
        // Decided before contextRead(), so for such a field the text goes neither into a "live"
        // request nor to the typer. It is still recorded, so the context is asked for again only
        // when the text or its flag changes.
        if (protectedTarget) {
            handled(loop, &update);
            return;
        }
        contextRead(loop, update);
    });
}

void LiveTypingDriver::contextRead(Loop *loop, const Update &update)
{
    const Param::Object params =
        liveParams(update.committed, update.complete, state_.settings().applyVoiceCommands, update.context);
    loop->then(engine_.request(QStringLiteral("live"), params),
               [this, loop, update](const DictationEngine::Reply<JSONValue::Object> &reply) {
                   // A failed request becomes a null reply, which typeFrom() treats like one
                   // without usable keys.
                   typeFrom(loop, update, reply ? &reply.value() : nullptr);
               });
}

void LiveTypingDriver::typeFrom(Loop *loop, const Update &update, const JSONValue::Object *reply)
{
    const std::optional<QString> text = reply ? LiveReply::string(*reply, QStringLiteral("text")) : std::nullopt;
    const std::optional<qint64> settled = reply ? LiveReply::integer(*reply, QStringLiteral("settled")) : std::nullopt;
    // Without text and at least one settled character the typer is not called. The update is
    // recorded all the same, so it is not requested again unchanged.
    if (!text || !settled || *settled < 1) {
        handled(loop, &update);
        return;
    }
    const TextFormatter::Context field{update.context.fieldKind, update.context.textBeforeCursor, std::nullopt};
    const bool commands = state_.settings().applyVoiceCommands;
    // The cut comes before formatting, because the settled count refers to the text of the reply,
    // whose length formatting may change.
    const QString formattedSettled = TextFormatter::format(firstScalars(*text, *settled), field, commands);
    const QString formattedWhole = TextFormatter::format(*text, field, commands);
    if (formattedSettled.isEmpty()) {
        handled(loop, &update);
        return;
    }
    // After the first attempt the path leads straight to advance(), also when no typer came of it;
    // advance() then just records the update.
    if (loop->dictation.liveTyper() || loop->typerTried) {
        advance(loop, update, formattedSettled, formattedWhole);
        return;
    }
    // The first typing of the dictation: the correction watches of the application end first, so
    // that the typing is not taken for a correction.
    target_.corrections().finish(update.context.bundleIdentifier);
    loop->typerTried = true;
    loop->then(target_.bindLiveTyper(), [this, loop, update, formattedSettled,
                                         formattedWhole](const std::optional<LiveTyperBus::Binding> &binding) {
        std::unique_ptr<LiveTyper> typer = binding ? target_.makeLiveTyper(*binding) : nullptr;
        // Logged with or without a typer, and before the move below, which leaves the local
        // pointer empty.
        writeLog(DictationLog::liveTypingStartedLine(
            typer ? std::optional(LiveTyper::routeName(typer->route())) : std::nullopt, clock_.wallNow()));
        loop->dictation.setLiveTyper(std::move(typer));
        advance(loop, update, formattedSettled, formattedWhole);
    });
}

void LiveTypingDriver::advance(Loop *loop, const Update &update, const QString &settled, const QString &whole)
{
    LiveTyper *typer = loop->dictation.liveTyper();
    // A stopped typer is not used again, but the ticks go on, so the recognizer keeps hearing the
    // speech.
    if (!typer || typer->stopped()) {
        handled(loop, &update);
        return;
    }
    loop->then(typer->advance(settled, whole), [this, loop, update](bool) {
        // Looked up again because the dictation owns the typer and the wait lies in between. The
        // stop is logged once, as later updates leave at the check above.
        if (LiveTyper *typer = loop->dictation.liveTyper(); typer && typer->stopped())
            writeLog(DictationLog::liveTypingStoppedLine(
                typer->stopReason(), DictationLog::characterCount(typer->typed()), clock_.wallNow()));
        handled(loop, &update);
    });
}

// Ends a tick that asked for text. With a record, the same text and flag are skipped next time;
// without one, the earlier record stands. Having asked for text also ends the run of quiet ticks.
void LiveTypingDriver::handled(Loop *loop, const Update *record)
{
    if (record) {
        loop->lastCommitted = record->committed;
        loop->lastComplete = record->complete;
    }
    loop->quietTicks = 0;
    wait(loop);
}

// --- the voice check ---

// Sends the trimmed speech heard so far, in at most two excerpts, when it has grown since the
// last preparation and holds at least a second.
void LiveTypingDriver::prepareVoiceCheck()
{
    const std::vector<float> speech = AudioCapture::trim(capture_.buffer());
    if (speech.size() < VoiceCheck::kMinimumSamples || speech.size() == voicePrepared_)
        return;
    // Remembered before the encoding is done, so that another call in the meantime does not send
    // the same speech again.
    voicePrepared_ = speech.size();
    // The encoding does not go through work_, so it is not queued behind recognizer calls. It
    // continues on the driver, so the excerpts are sent even if the loop ends first.
    continueOn(detached(Pool::work,
                        [excerpts = VoiceCheck::excerpts(speech)] {
                            Param::Array encoded;
                            for (const std::vector<float> &excerpt : excerpts)
                                encoded.emplace_back(Dictation::encodeAudio(excerpt));
                            return encoded;
                        }),
               this, [this](const Param::Array &excerpts) {
                   engine_.send(QStringLiteral("voice_prepare"), {{QStringLiteral("excerpts"), excerpts}});
               });
}

} // namespace ravlo
