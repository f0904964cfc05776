// live_preview_lag: how far the live preview panel trails the speaker. A 20 s dictation of
// short phrases (flite's "hello", each followed by 1.2 s of silence) is captured at real-time
// pace (100 ms fragments on the system clock) while the live preview driver runs on the real
// preview host over the transcriber library's generated test models, which transcribe every
// speech segment the voice detector finds as "hello world". The engine's "preview" answer is
// stood in for by an echo of the transcript, all of it settled, so the figure is the
// transcriber's and the driver's own: for each phrase, the time from the end of its audio to
// the panel first showing its two words. Also counts the words shown against the words spoken
// at the end of the dictation. Prints one line that says what it measures, for example
//     live preview lag of the driver on generated test models with an echo engine: median 114 ms,
//     max 253 ms over 9 phrases (20 s); 18 of 18 words shown; target 1000 ms: median 0.11x
// and exits with 1 when nothing is shown. Run on request: build/bench/dictation/live_preview_lag

#include "FliteSpeech.h"

#include "base/Preferences.h"
#include "base/tests/RecordingTelemetry.h"
#include "core/audio/AudioCapture.h"
#include "core/dictation/DictationParts.h"
#include "core/dictation/LivePreviewDriver.h"
#include "core/dictation/LumoPreviewHost.h"
#include "core/state/AppState.h"
#include "core/state/tests/FakeComponents.h"
#include "engine/models/LumoPreview.h"

#include "audio/fake/FakeMicrophone.h"
#include "clock/Clock.h"
#include "clock/Timer.h"
#include "tasks/Tasks.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace ravlo;
using namespace std::chrono_literals;

constexpr double kSeconds = 20;
constexpr double kPauseSeconds = 1.2;
constexpr std::size_t kFragment = 1600;
constexpr double kTargetMs = 1000;
// What the figure is of, at the head of the printed line.
constexpr const char *kMeasured = "live preview lag of the driver on generated test models with an echo engine";

// "preview" answered with the transcript as it is (its lines joined by spaces), all settled;
// every other request with an empty object.
class EchoEngine final : public DictationEngine {
public:
    void send(const QString &, const Param::Object &) override {}
    QFuture<Reply<JSONValue::Object>> request(const QString &op, const Param::Object &params) override
    {
        JSONValue::Object reply;
        if (op == QLatin1String("preview")) {
            QString text = params.at(QStringLiteral("text")).jsonObject().toString();
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            reply.emplace(QStringLiteral("text"), text);
            reply.emplace(QStringLiteral("settled"), double(text.size()));
        }
        return QtFuture::makeReadyFuture(Reply<JSONValue::Object>(std::move(reply)));
    }
    QFuture<Reply<TranscriptionReply>> transcribe(const Param::Object &) override
    {
        return QtFuture::makeReadyFuture(Reply<TranscriptionReply>(TranscriptionReply{}));
    }
    QFuture<bool> engineBack(std::chrono::milliseconds) override { return QtFuture::makeReadyFuture(false); }
};

int words(const QString &text)
{
    return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

// The dictation's audio and the sample index at which each phrase ends.
struct Script {
    std::vector<float> samples;
    std::vector<std::size_t> phraseEnds;
};

Script script(const std::vector<float> &phrase)
{
    Script made;
    const auto total = std::size_t(kSeconds * 16000);
    const auto pause = std::size_t(kPauseSeconds * 16000);
    made.samples.assign(pause, 0.0f);
    while (made.samples.size() + phrase.size() + pause <= total) {
        made.samples.insert(made.samples.end(), phrase.begin(), phrase.end());
        made.phraseEnds.push_back(made.samples.size());
        made.samples.insert(made.samples.end(), pause, 0.0f);
    }
    made.samples.resize(total, 0.0f);
    return made;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const testing::Sound hello = testing::flite(QStringLiteral("hello"), folder.filePath(QStringLiteral("hello.wav")));
    if (hello.rate != 16000 || hello.samples.empty()) {
        std::fprintf(stderr, "live preview lag: flite gave no 16 kHz speech\n");
        return 1;
    }
    const Script dictation = script(hello.samples);

    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    Preferences preferences(folder.filePath(QStringLiteral("config/preferences.json")));
    testing::FakeComponents fakes(folder, &preferences);
    FakeMicrophone *microphone = fakes.microphone;
    testing::RecordingTelemetry telemetry;
    Clock &clock = Clock::system();
    AppState state(clock, telemetry, std::move(fakes.components));

    LumoPreview lumo(QStringLiteral(LUMO_TEST_MODELS) + QStringLiteral("/valid"), [] { return 8.0; });
    LumoPreviewHost host(lumo);
    if (!lumo.load()) {
        std::fprintf(stderr, "live preview lag: the test models do not load\n");
        return 1;
    }
    EchoEngine engine;
    LivePreviewDriver driver(state, state.capture(), clock, engine, host);

    state.setStrellState(StrellState::listening());
    if (const auto problem = state.capture().start()) {
        std::fprintf(stderr, "live preview lag: the capture does not start\n");
        return 1;
    }
    driver.start();

    const Clock::Instant began = clock.now();
    std::vector<std::optional<Clock::Instant>> ended(dictation.phraseEnds.size());
    std::vector<std::optional<Clock::Instant>> shown(dictation.phraseEnds.size());
    std::size_t fed = 0;
    Timer *feed = clock.createTimer(&application);
    QObject::connect(feed, &Timer::timeout, &application, [&] {
        // Real-time pace: every fragment due by now on the clock.
        const auto due = std::size_t(Clock::seconds(clock.now() - began) * 16000) / kFragment * kFragment;
        while (fed + kFragment <= std::min(due, dictation.samples.size())) {
            microphone->push(std::vector<float>(dictation.samples.begin() + std::ptrdiff_t(fed),
                                                dictation.samples.begin() + std::ptrdiff_t(fed + kFragment)));
            fed += kFragment;
            for (std::size_t i = 0; i < dictation.phraseEnds.size(); ++i)
                if (!ended[i] && fed >= dictation.phraseEnds[i])
                    ended[i] = clock.now();
        }
    });
    QObject::connect(&state, &AppState::livePreviewChanged, &application, [&] {
        const int count = words(state.livePreview());
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (!shown[i] && ended[i] && count >= 2 * int(i + 1))
                shown[i] = clock.now();
    });
    Timer *stop = clock.createTimer(&application);
    stop->setSingleShot(true);
    QObject::connect(stop, &Timer::timeout, &application, [&] { application.quit(); });
    feed->start(20ms);
    stop->start(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(kSeconds + 1.5)));
    application.exec();

    driver.stop(false);
    state.setStrellState(StrellState::idle());
    (void)state.capture().stop();
    waitForPools();

    std::vector<double> lags;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] && ended[i])
            lags.push_back(Clock::seconds(*shown[i] - *ended[i]) * 1000);
    const int spoken = 2 * int(dictation.phraseEnds.size());
    const int onPanel = words(state.livePreview());
    if (lags.empty()) {
        std::printf("%s: nothing shown over %zu phrases (%.0f s); %d of %d words shown\n", kMeasured,
                    dictation.phraseEnds.size(), kSeconds, onPanel, spoken);
        return 1;
    }
    const double middle = median(lags);
    std::printf("%s: median %.0f ms, max %.0f ms over %zu phrases (%.0f s); %d of %d words shown; "
                "target %.0f ms: median %.2fx\n",
                kMeasured, middle, *std::max_element(lags.begin(), lags.end()), lags.size(), kSeconds, onPanel, spoken,
                kTargetMs, middle / kTargetMs);
    return 0;
}
