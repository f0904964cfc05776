/*
 * Plays a recording through the live application as one dictation and notes each stage in the
 * journey's log. The samples are handed to the capture first, then the trigger goes down, is held
 * for the audio's length and is let go, after which the dictation state is polled until it shows
 * an outcome. All state is reached through the runner, which also supplies the pauses during which
 * the application gets to work. A slow or missing outcome is noted rather than thrown; an
 * unreadable recording throws.
 */
#include "JourneyDictation.h"

#include "JourneyRecording.h"
#include "JourneyRunner.h"

#include "journeys/keys/KeyPresses.h"
#include "journeys/spec/JourneySpec.h"

#include "core/audio/AudioCapture.h"
#include "core/state/AppState.h"

namespace ravlo::journeys {

using namespace std::chrono_literals;

namespace {

// Whole milliseconds, cut off and not rounded: 1.9 ms counts as 1.
qint64 millisecondsSince(Clock &clock, Clock::Instant start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
}

} // namespace

bool JourneyDictation::busy() const
{
    return runner_.state().strellState().isBusy();
}

void JourneyDictation::pressTrigger(bool down)
{
    // The trigger is read from the settings at each call, so the press and the release must see
    // the same setting for the key to come up again.
    press(runner_.keys(), runner_.state().settings().trigger, down);
}

Task<> JourneyDictation::dictate(QString path, double tailSeconds, int step, bool byKey,
                                 std::optional<double> freeDuring)
{
    AppState &state = runner_.state();
    Clock &clock = runner_.clock();
    JourneyLog &log = runner_.journeyLog();
    Result<std::vector<float>, QString> recording = readRecording(path, tailSeconds);
    if (!recording)
        throw JourneyError(recording.error().toStdString());
    // Counted before the move on the next line, which hands the samples to the capture. The replay
    // has to be in place before the trigger goes down, or the dictation would start without it.
    const std::size_t samples = recording->size();
    state.capture().setReplay(std::move(recording).value());
    log.note(QStringLiteral("memory"), JourneyRunner::measured(QJsonObject{{QStringLiteral("name"), QStringLiteral("before")},
                                                                           {QStringLiteral("step"), step}}));
    log.note(QStringLiteral("key down"), QJsonObject{{QStringLiteral("step"), step},
                                                     {QStringLiteral("file"), path},
                                                     {QStringLiteral("seconds"), double(samples) / 16000.0},
                                                     {QStringLiteral("by_key"), byKey}});
    const Clock::Instant started = clock.now();
    if (byKey)
        pressTrigger(true);
    else
        state.beginDictation();
    // Waits up to 40 times 10 ms for the dictation to begin. Running out is no error: the note
    // below says "started" false and the step goes on.
    for (int check = 0; check < kStartChecks && !busy(); ++check)
        co_await runner_.pauseFor(10ms);
    log.note(QStringLiteral("listening"), QJsonObject{{QStringLiteral("step"), step},
                                                      {QStringLiteral("after_ms"), double(millisecondsSince(clock, started))},
                                                      {QStringLiteral("started"), busy()}});
    // The silent tail counts as well: 1 s of speech with a 2 s tail is 48,000 samples, held for
    // 3,150 ms.
    const std::chrono::milliseconds hold{holdMilliseconds(samples)};
    if (!freeDuring) {
        co_await runner_.pauseFor(hold);
    } else {
        // A time that cannot be converted counts as 0, so the models are released at once.
        const std::chrono::milliseconds at = millisecondsOf(*freeDuring).value_or(0ms);
        co_await runner_.pauseFor(at);
        co_await runner_.modelReleased();
        log.note(QStringLiteral("free during"), QJsonObject{{QStringLiteral("step"), step},
                                                            {QStringLiteral("at"), *freeDuring},
                                                            {QStringLiteral("in_flight"), busy()}});
        // Only the rest of the hold: with 3,150 ms and a release at 1,000 ms, 2,150 ms remain. The
        // wait for the release itself comes on top. A release time past the hold leaves a negative
        // rest, which pauses for nothing.
        co_await runner_.pauseFor(hold - at);
    }
    log.note(QStringLiteral("key up"), QJsonObject{{QStringLiteral("step"), step}});
    const Clock::Instant stopped = clock.now();
    if (byKey)
        pressTrigger(false);
    else
        state.endDictation();
    for (int poll = 0;; ++poll) {
        const StrellState &now = state.strellState();
        // Tested before the busy state, so that an outcome with a text is noted with its message;
        // a plain end of work is noted without one.
        if (now.isAnnouncement() || now.isError()) {
            log.note(QStringLiteral("landed"), QJsonObject{{QStringLiteral("step"), step},
                                                           {QStringLiteral("message"), now.text()},
                                                           {QStringLiteral("after_ms"), double(millisecondsSince(clock, stopped))}});
            break;
        }
        if (!now.isBusy()) {
            log.note(QStringLiteral("landed"), QJsonObject{{QStringLiteral("step"), step},
                                                           {QStringLiteral("after_ms"), double(millisecondsSince(clock, stopped))}});
            break;
        }
        // Reached after 300 pauses of 100 ms, about 30 s. The early return skips the closing
        // memory note and the web text.
        if (poll == kLandingPolls) {
            log.note(QStringLiteral("timeout"), QJsonObject{{QStringLiteral("step"), step},
                                                            {QStringLiteral("state"), stateText(now)}});
            co_return;
        }
        co_await runner_.pauseFor(100ms);
    }
    co_await runner_.pauseFor(400ms);
    log.note(QStringLiteral("memory"), JourneyRunner::measured(QJsonObject{{QStringLiteral("name"), QStringLiteral("after")},
                                                                           {QStringLiteral("step"), step}}));
    runner_.recordWebText();
}

Task<> JourneyDictation::settle(int step)
{
    // The first pause gives a dictation started by the keys time to show as busy; without it the
    // loop could end before the work began. The loop then adds up to 100 times 100 ms, and a
    // dictation still running after that is noted as "in_flight".
    co_await runner_.pauseFor(600ms);
    for (int check = 0; check < kSettleChecks && busy(); ++check)
        co_await runner_.pauseFor(100ms);
    const StrellState &now = runner_.state().strellState();
    const bool withText = now.isAnnouncement() || now.isError();
    runner_.journeyLog().note(QStringLiteral("settled"), QJsonObject{{QStringLiteral("step"), step},
                                                                     {QStringLiteral("in_flight"), busy()},
                                                                     {QStringLiteral("state"), stateText(now)},
                                                                     {QStringLiteral("message"), withText ? now.text() : QString()}});
}

} // namespace ravlo::journeys
