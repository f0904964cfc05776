/*
 * Turns the samples captured while recording into a running preview text by passing them through a
 * transcriber and then the engine. The steps form a ring of tick, transcribed, replied and wait,
 * each started from the result of the one before, so two ticks of a loop never overlap. The
 * transcriber runs off the GUI thread through work_, while the panel text and committed_ are used
 * on the GUI thread, where publish() updates both during the loop. Stopping cancels the ring first
 * and may then send one last transcript through flush().
 */
#include "LivePreviewDriver.h"

#include "DictationParts.h"
#include "LiveReply.h"
#include "core/audio/AudioCapture.h"
#include "base/Log.h"
#include "core/state/AppState.h"

#include "clock/Clock.h"
#include "tasks/Tasks.h"
#include "text/TextClusters.h"

#include <algorithm>

namespace ravlo {

// One run of the preview loop. Cancelling it (or its ending by itself) stops every step: the
// continuations and the next tick check it, and the driver deletes a cancelled loop, which
// drops whatever result is still on its way.
class LivePreviewDriver::Loop final : public QObject {
public:
    explicit Loop(QObject *parent) : QObject(parent) {}

    // Continues `future` on this loop while it runs.
    template <typename T, typename Next> void then(const QFuture<T> &future, Next next)
    {
        continueOn(future, this, [this, next = std::move(next)](const T &value) mutable {
            // Checked when the result arrives: a cancelled loop lives on until the event loop
            // deletes it, and a result that reaches it before then must have no effect.
            if (running())
                next(value);
        });
    }

    bool running() const { return !cancelled && !ended; }

    bool cancelled = false;
    // Set when the loop finishes by itself; the object then stays until cancelLoop() or the end of
    // the driver removes it.
    bool ended = false;
    // How many samples of the capture buffer the transcriber has been handed in this loop.
    std::size_t handed = 0;
};

LivePreviewDriver::LivePreviewDriver(AppState &state, AudioCapture &capture, Clock &clock, DictationEngine &engine,
                                     PreviewHost &host, QObject *parent)
    : QObject(parent), state_(state), capture_(capture), clock_(clock), engine_(engine), host_(host)
{}

LivePreviewDriver::~LivePreviewDriver() = default;

bool LivePreviewDriver::isRunning() const
{
    return loop_ && loop_->running();
}

// --- the rules of a reply ---

LivePreviewDriver::Applied LivePreviewDriver::applied(const Panel &panel, const JSONValue::Object *reply)
{
    if (!reply)
        return {};
    if (LiveReply::isTrue(*reply, QStringLiteral("cleared")))
        return {Panel{}, true};
    if (const std::optional<qint64> trim = LiveReply::integer(*reply, QStringLiteral("trim")); trim && *trim > 0) {
        QString kept;
        // With "hello world" shown and a trim of 5, "hello " is left and trimmed to "hello", with
        // 5 settled characters. A trim as long as the text or longer leaves nothing.
        if (*trim < TextClusters::count(panel.shown))
            kept = TextClusters::withoutLast(panel.shown, *trim).trimmed();
        return {Panel{kept, TextClusters::count(kept), kept}, true};
    }
    const std::optional<QString> text = LiveReply::string(*reply, QStringLiteral("text"));
    const bool consumed = LiveReply::isTrue(*reply, QStringLiteral("consumed"));
    // An empty "text" counts only together with "consumed"; the panel then falls back to the
    // committed text. A missing "text" changes nothing, even with "consumed".
    if (!text || (text->isEmpty() && !consumed))
        return {};

    const QString &committed = panel.committed;
    const QString shown = committed.isEmpty() ? *text
                          : text->isEmpty()   ? committed
                                              : committed + QLatin1Char(' ') + *text;
    const qint64 length = TextClusters::count(shown);
    // The settled characters of "text" come after the committed text and its space.
    const qint64 offset = committed.isEmpty() ? 0 : TextClusters::count(committed) + 1;
    // With "hello" committed and "big world" arriving with 3 settled, the offset is 6 and the
    // length 15, so 9 characters are settled: "hello big". The first clamp keeps the count near
    // the length, so that adding the offset cannot overflow when the count lies at the end of the
    // 64-bit range.
    const qint64 settled =
        std::clamp(LiveReply::integer(*reply, QStringLiteral("settled")).value_or(0), -length - offset, length);
    Panel next{shown, std::clamp<qint64>(settled + offset, 0, length), consumed ? shown : committed};
    return {std::move(next), consumed};
}

std::optional<LivePreviewDriver::Panel> LivePreviewDriver::flushed(const QString &committed,
                                                                   const JSONValue::Object *reply)
{
    if (!reply)
        return std::nullopt;
    const std::optional<QString> text = LiveReply::string(*reply, QStringLiteral("text"));
    if (!text || text->isEmpty() || LiveReply::isTrue(*reply, QStringLiteral("cleared")))
        return std::nullopt;
    // Unlike in applied(), a negative count matters here too and rejects the reply.
    if (const std::optional<qint64> trim = LiveReply::integer(*reply, QStringLiteral("trim")); trim && *trim != 0)
        return std::nullopt;
    const QString final = committed.isEmpty() ? *text : committed + QLatin1Char(' ') + *text;
    return Panel{final, TextClusters::count(final), committed};
}

// --- the loop ---

void LivePreviewDriver::start()
{
    cancelLoop();
    committed_.clear();
    Loop *loop = new Loop(this);
    loop_ = loop;
    // The job captures the host and not the driver, because queued work can outlast the driver.
    loop->then(work_.run([host = &host_] { return host->begin(); }),
               [this, loop](const Result<void, HostFailure> &begun) { opened(loop, begun); });
}

void LivePreviewDriver::cancelLoop()
{
    if (!loop_)
        return;
    // The flag stops the loop at once, while deleteLater() puts the deletion off until the event
    // loop runs, so a step of this loop that is still on the call stack can return through a live
    // object.
    loop_->cancelled = true;
    loop_->deleteLater();
    loop_ = nullptr;
}

void LivePreviewDriver::opened(Loop *loop, const Result<void, HostFailure> &begun)
{
    if (!begun) {
        qCInfo(Log::app, "live preview unavailable: %s", qUtf8Printable(begun.error().description));
        loop->ended = true;
        return;
    }
    loop->handed = 0;
    wait(loop);
}

void LivePreviewDriver::wait(Loop *loop)
{
    clock_.singleShot(kTick, loop, [this, loop] {
        if (loop->running())
            tick(loop);
    });
    emit waiting();
}

void LivePreviewDriver::tick(Loop *loop)
{
    if (!state_.strellState().isRecording()) {
        loop->ended = true;
        return;
    }
    const std::vector<float> &buffer = capture_.buffer();
    const std::size_t length = buffer.size();
    // The comparison also covers a buffer shorter than the count, for which the range below would
    // be invalid.
    if (length <= loop->handed) {
        wait(loop);
        return;
    }
    // With 4000 samples handed and 8000 in the buffer, the chunk is samples 4000 to 7999. It is a
    // copy because the job reads it on another thread, after this method has returned.
    std::vector<float> chunk(buffer.begin() + static_cast<std::ptrdiff_t>(loop->handed), buffer.end());
    auto read = [host = &host_, chunk = std::move(chunk)] {
        host->append(chunk, kSampleRate);
        return host->transcript();
    };
    loop->then(work_.run(std::move(read)),
               [this, loop, length](const QString &transcript) { transcribed(loop, length, transcript); });
}

void LivePreviewDriver::transcribed(Loop *loop, std::size_t length, const QString &transcript)
{
    if (transcript.isEmpty()) {
        // The stream has these samples although it gave no words, so they must not be appended
        // again.
        loop->handed = length;
        wait(loop);
        return;
    }
    loop->then(engine_.request(QStringLiteral("preview"), previewParams(transcript, state_.livePreview())),
               [this, loop, length](const DictationEngine::Reply<JSONValue::Object> &reply) {
                   replied(loop, length, reply ? &reply.value() : nullptr);
               });
}

void LivePreviewDriver::replied(Loop *loop, std::size_t length, const JSONValue::Object *reply)
{
    const Applied outcome = applied(Panel{state_.livePreview(), state_.livePreviewSettled(), committed_}, reply);
    if (outcome.panel)
        publish(*outcome.panel);
    if (outcome.restart)
        restartStream();
    // The length is the buffer size at the tick and not the present one, so samples that came in
    // during the request go to the next tick.
    loop->handed = length;
    wait(loop);
}

// Queued before the next tick's samples, so that they go to the new stream; its failure is
// ignored (the following transcripts are then empty and send nothing).
void LivePreviewDriver::restartStream()
{
    (void)work_.run([host = &host_] { (void)host->begin(); });
}

void LivePreviewDriver::publish(const Panel &panel)
{
    committed_ = panel.committed;
    state_.setLivePreview(panel.shown, int(panel.settled));
}

Param::Object LivePreviewDriver::previewParams(const QString &text, const QString &panel) const
{
    return {{QStringLiteral("text"), text},
            {QStringLiteral("voice_commands"), state_.settings().applyVoiceCommands},
            {QStringLiteral("apply_dictionary"), true},
            {QStringLiteral("panel"), panel}};
}

// --- stopping ---

void LivePreviewDriver::stop(bool flushingPanel)
{
    cancelLoop();
    // With nothing to flush, end() still has to run to close the stream; its transcript is
    // dropped.
    if (!flushingPanel || state_.livePreview().isEmpty()) {
        (void)work_.run([host = &host_] { (void)host->end(); });
        return;
    }
    // Continues on the driver, because the loop is already cancelled. The two texts are copied
    // now, since a later start() clears committed_, possibly before the transcript arrives.
    continueOn(work_.run([host = &host_] { return host->end(); }), this,
               [this, shown = state_.livePreview(), committed = committed_](const QString &final) {
                   flush(shown, committed, final);
               });
}

// The last words of the stream into the panel, while it still shows what it showed at the stop
// (a later dictation empties it) and the machine is still on its way to the text.
void LivePreviewDriver::flush(const QString &shown, const QString &committed, const QString &final)
{
    // Evaluated before the request and again on its reply, because the panel or the machine can
    // change during either wait.
    const auto unchanged = [this, shown] { return state_.livePreview() == shown && !state_.strellState().isAtRest(); };
    if (!unchanged() || final.isEmpty())
        return;
    continueOn(engine_.request(QStringLiteral("preview"), previewParams(final, shown)), this,
               [this, unchanged, shown, committed](const DictationEngine::Reply<JSONValue::Object> &reply) {
                   if (!unchanged())
                       return;
                   if (const std::optional<Panel> panel = flushed(committed, reply ? &reply.value() : nullptr))
                       state_.setLivePreview(panel->shown, int(panel->settled));
               });
}

} // namespace ravlo
