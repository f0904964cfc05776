#pragma once

#include "JourneyLog.h"
#include "Task.h"

#include "base/AppContext.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {
class AppState;
class Clock;
class FrontApp;
class Launcher;
} // namespace ravlo

namespace ravlo::journeys {

class JourneyDictation;
class KeyPoster;
struct Spec;
struct Step;

// A build-verification journey run against the live application: it reads the journey file,
// makes the application listen to its trigger keys when the journey drives them, waits for the
// engine in the journey's data folder to be ready, starts the target program with its log and
// command files, runs every step's fields in their fixed order (note, trigger, dictate, keys,
// probe, free, idle, memory, wait, correct, press, snapshot, panes) with the fixed pauses between
// them, and ends by writing the report and asking the target to quit. Every event goes through
// the log (JourneyLog::note).
//
// The run is one task on the GUI thread whose pauses are timers of the clock seam, so the
// application (the status tick, the dictation reacting to the synthetic keys and the replayed
// audio, the HUD) runs in between. Durations of the journey file are whole milliseconds,
// truncated; none of zero or less pauses. An error that ends the run is noted as "failed" and the
// report is written; the target is then left running.
//
// The target starts without a shell: the journey's `target` as the program, its `targetArgs` as
// separate arguments, PAD_LOG and PAD_COMMANDS in its environment. "Activating" it asks the
// window manager to bring its window forward; its quit request is SIGTERM.
//
// GUI thread only; the parts must outlive the runner.
class JourneyRunner : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppState &state;
        Clock &clock;
        FrontApp &frontApp;
        KeyPoster &keys; // the user's keys, posted to the desktop
        // The probe's reading of the focused field (run on the context pool) and the word that
        // says how that reading found the caret text.
        std::function<AppContext()> readField;
        std::function<QString()> fieldSource;
        // Where "rv-journey: unreadable spec: …" is written. Empty: standard error.
        std::function<void(const QByteArray &)> writeError;
    };

    explicit JourneyRunner(Parts parts, QObject *parent = nullptr);
    ~JourneyRunner() override;

    // The whole journey of the file at `specPath`; never throws. An unreadable file ends it
    // with its message and no report.
    Task<> run(QString specPath);
    // The journey of `spec`; throws the error that ends it.
    Task<> runSpec(Spec spec);

    const JourneyLog &log() const { return log_; }

    // What the dictation step shares.
    AppState &state() { return parts_.state; }
    Clock &clock() { return parts_.clock; }
    JourneyLog &journeyLog() { return log_; }
    KeyPoster &keys() { return parts_.keys; }
    // The note's fields with the memory figures merged in.
    static QJsonObject measured(QJsonObject fields);
    // Notes the target's web text when the journey asks for it.
    void recordWebText();
    // Awaits the release of the speech models. (Made outside the co_await, so that no frame
    // holds a lambda's type.)
    detail::AnsweredWithoutValue modelReleased();
    // Pauses the run for `delay` (none for zero or less).
    auto pauseFor(std::chrono::milliseconds delay) { return pause(parts_.clock, this, delay); }

    // Rounds and pauses of the engine wait.
    static constexpr int kEngineRounds = 360;
    static constexpr std::chrono::milliseconds kEngineRoundPause{500};
    // 96,000 zero samples: the silence a keys step leaves for the next capture.
    static constexpr std::size_t kKeysSilence = 96000;
    // The last and first characters of a probe's texts.
    static constexpr int kProbeCharacters = 60;

private:
    void writeError(const QByteArray &text) const;
    Task<> listenToKeys(const Spec &spec);
    Task<> waitForEngine();
    detail::AnsweredWithoutValue statusRefreshed();
    void launchTarget(const Spec &spec);
    Task<> runStep(const Spec &spec, const Step &step, int index);
    Task<> trigger(const QString &name, int index);
    Task<> pressKeys(const Step &step, int index);
    Task<> probe(const QString &name, int index);
    Task<> idle(double seconds, int index);
    Task<> correct(const Spec &spec, const Step &step, int index);
    Task<> pressReturn(int index);
    Task<> finish(const Spec &spec);
    Task<> report(const Spec &spec);
    void activateTarget();

    Parts parts_;
    JourneyLog log_;
    std::unique_ptr<JourneyDictation> dictation_;
    std::optional<qint64> targetPid_;
    bool webTitle_ = false;
};

} // namespace ravlo::journeys
