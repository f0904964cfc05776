// Requests to the built engine process over its socket, through the application's own request
// path (EngineRequests and DaemonClient, with the peer check on the engine's pid):
//   - "status" round trips per second, one after the other;
//   - a "transcribe" of 60 s of audio (960,000 samples, 3.84 MB of floats, 5.1 MB of base64): the time the GUI
//     thread spends on it (building and handing off the request, then taking the reply), the
//     base64 encoding being done off the GUI thread as the dictation does it.
// Prints one line with the figures and the ratio to the target (20 ms of GUI-thread time).

#include "base/Telemetry.h"
#include "engine/protocol/DaemonClient.h"
#include "engine/protocol/EngineRequests.h"
#include "tasks/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace ravlo;

constexpr double kTargetMs = 20.0;
constexpr int kStatusRounds = 300;
constexpr int kTranscribeRuns = 7;

QString base64Of(const std::vector<float> &samples)
{
    // The engine takes little-endian floats; this machine is little-endian.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)))
            .toBase64());
}

// Runs the event loop until `future` has its result; adds the GUI-thread time of the
// continuation to `guiMs`.
template <typename T> T awaitOnGui(QFuture<T> future, double &guiMs)
{
    std::optional<T> result;
    QEventLoop loop;
    future.then(&loop, [&](T value) {
        QElapsedTimer busy;
        busy.start();
        result = std::move(value);
        guiMs += double(busy.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    if (!result)
        loop.exec();
    return *std::move(result);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("strelld.sock"));

    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVANEL_HOME"), folder.path());
    engine.setProcessEnvironment(environment);
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start(QStringLiteral(RAVLO_HELPER_EXE), {"-m", "rv", "daemon", "--socket", socket});
    if (!engine.waitForStarted()) {
        std::fprintf(stderr, "engine: cannot start %s\n", RAVLO_HELPER_EXE);
        return 1;
    }
    for (int i = 0; i < 200 && !QFileInfo::exists(socket); ++i)
        QThread::msleep(50);

    const qint32 pid = qint32(engine.processId());
    EngineRequests requests(DaemonClient(socket, [pid] { return std::optional<qint32>(pid); }), Clock::system(),
                            Telemetry::logOnly());

    // "status", one request after the other.
    double ignoredMs = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kStatusRounds; ++i) {
        if (!awaitOnGui(requests.rawRequest(QStringLiteral("status"), {}, 8), ignoredMs)) {
            std::fprintf(stderr, "engine: \"status\" failed\n");
            return 1;
        }
    }
    const double perSecond = kStatusRounds / (double(timer.nsecsElapsed()) / 1e9);

    // 60 s of a quiet tone; the transcript is given, so the engine only decodes and checks.
    std::vector<float> samples(60 * 16000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * float(std::sin(double(i) * 0.05));
    QElapsedTimer encoding;
    encoding.start();
    const QString audio = detached(Pool::work, [&] { return base64Of(samples); }).result();
    const double encodeMs = double(encoding.nsecsElapsed()) / 1e6;

    std::vector<double> guiTimes;
    std::vector<double> wholeTimes;
    for (int run = 0; run < kTranscribeRuns; ++run) {
        double guiMs = 0;
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer sending;
        sending.start();
        auto future = requests.rawRequest(QStringLiteral("transcribe"),
                                          {{"audio", audio},
                                           {"sample_rate", 16000},
                                           {"retain", false},
                                           {"speech_seconds", 60.0},
                                           {"text", QStringLiteral("a benchmark of the request path")},
                                           {"asr_latency_s", 0.0}},
                                          60);
        guiMs += double(sending.nsecsElapsed()) / 1e6;
        const auto reply = awaitOnGui(std::move(future), guiMs);
        if (!reply || EngineRequests::check(reply.value())) {
            std::fprintf(stderr, "engine: \"transcribe\" failed: %s\n",
                         reply ? reply.value().left(200).constData() : qPrintable(reply.error().text()));
            return 1;
        }
        guiTimes.push_back(guiMs);
        wholeTimes.push_back(double(whole.nsecsElapsed()) / 1e6);
    }

    engine.terminate();
    engine.waitForFinished(3000);

    const double gui = median(guiTimes);
    std::printf("engine: \"status\" %.0f round trips/s; 60 s \"transcribe\" payload (%.1f MB base64, encoded off "
                "the GUI thread in %.1f ms): GUI thread %.2f ms, whole request %.1f ms (target %.0f ms: %.2fx)\n",
                perSecond, double(audio.size()) / 1e6, encodeMs, gui, median(wholeTimes), kTargetMs, gui / kTargetMs);
    return 0;
}
