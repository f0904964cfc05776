// The journey runner on a state object that talks to an engine stand-in, on the manual clock.
// The target is /bin/sleep: a real process the runner starts and asks to quit. The run is
// driven a millisecond of virtual time at a time, and only while it waits in one of its pauses,
// so the times of its events are exact.

#include "journeys/JourneyRunner.h"

#include "journeys/keys/TriggerNames.h"
#include "journeys/keys/testing/RecordingKeyPoster.h"

#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeBackends.h"

#include "clock/fake/ManualClock.h"
#include "core/audio/AudioCapture.h"
#include "base/AppContext.h"
#include "base/Telemetry.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "core/state/DictationGestures.h"
#include "engine/protocol/DaemonClient.h"
#include "engine/protocol/EngineStatus.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <numbers>
#include <vector>

#include <unistd.h>

namespace ravlo::journeys {
namespace {

using namespace std::chrono_literals;

// A status that says the engine is ready, its model loaded.
constexpr const char *kReady = R"({"ok":true,"ready":true,"engine":{"loaded":true}})";

// Whether the process `pid` runs: it is there and not a zombie waiting to be reaped.
bool running(qint64 pid)
{
    // The line reads like "1234 (sleep) S 1 ...". The name in parentheses may hold a ')' itself,
    // so the last one is looked for, and the state letter stands two characters after it: here ')'
    // is at 11 and the 'S' at 13. A file that cannot be opened means that the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

// Writes `seconds` of a 200 Hz tone at `rate` Hz, mono.
QString writeTone(const QString &path, int rate, double seconds)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    // Rounded and not cut, so a product that falls slightly below a whole number does not lose a
    // sample: 2.5 s at 16000 Hz gives 40000.
    std::vector<float> samples(std::size_t(std::lround(rate * seconds)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 200 * double(i) / rate));
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return path;
}

// The runner's clock: the manual clock, telling whether a timer made through it (a pause of the
// run) is waiting.
class RunClock final : public Clock {
public:
    explicit RunClock(ManualClock &clock) : clock_(clock) {}

    Instant now() const override { return clock_.now(); }
    WallTime wallNow() const override { return clock_.wallNow(); }
    Timer *createTimer(QObject *parent) override
    {
        Timer *timer = clock_.createTimer(parent);
        // Noted through a QPointer, which turns null when the timer is destroyed, so the list
        // never owns a timer nor keeps a dangling pointer to one.
        made_.emplace_back(timer);
        return timer;
    }

    bool pausing()
    {
        // Has to run before the search, which dereferences each entry, and also keeps the list
        // from growing with every pause of a run.
        std::erase_if(made_, [](const QPointer<Timer> &timer) { return !timer; });
        return std::any_of(made_.begin(), made_.end(), [](const QPointer<Timer> &timer) { return timer->isActive(); });
    }

private:
    ManualClock &clock_;
    std::vector<QPointer<Timer>> made_;
};

// The dictation as the controller would carry it out, reduced to the states it shows: a start
// listens at once, a stop goes to `afterEnd`.
class ScriptedGestures final : public DictationGestures {
public:
    // Each gesture sets the state directly and at once, so no virtual time passes between a
    // gesture and its effect.
    explicit ScriptedGestures(AppState &state) : state_(state) {}

    void begin() override { state_.setStrellState(StrellState::listening()); }
    void end() override { state_.setStrellState(afterEnd); }
    void cancel() override { state_.setStrellState(StrellState::idle()); }
    void releasedTooSoon() override {}
    void goHandsFree() override {}

    // Read at the moment of end(). A test sets it to transcribing for a dictation that never
    // lands.
    StrellState afterEnd = StrellState::idle();

private:
    AppState &state_;
};

// Runs a JourneyRunner on a real AppState whose client talks to an EngineStandIn over a socket in
// a temporary folder. A test writes a file with journey(), passes it to run(), and then reads the
// runner's log through names(), fields() and at(). For a table of cases, again() makes a new
// runner, while the clock, the state, the engine and the folder live on, so what a case leaves in
// them is seen by the next.
class JourneyRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ravlo::testing::useFakeBackendsInTemporaryFolders();
        testApplication();
    }

    JourneyRunnerTest()
    {
        // The answer to each status request from here on, so by default a run finds the engine
        // ready at its first question.
        engine->reply("status", kReady);
        state.setDictationGestures(&gestures);
    }

    ~JourneyRunnerTest() override
    {
        // The pids come from the runner's log, so this must happen in the body, while the runner
        // still exists. It ends the targets that a journey left running on purpose or after a
        // failed check.
        stopTargets();
        // The gestures are declared after the state and destroyed before it; without this the
        // state would keep a pointer to a destroyed object.
        state.setDictationGestures(nullptr);
    }

    std::unique_ptr<JourneyRunner> makeRunner()
    {
        // The lambdas capture the fixture and not copies, so the runner sees the value `field` has
        // when it asks, and its error texts land in `errors`.
        return std::make_unique<JourneyRunner>(JourneyRunner::Parts{
            state, runClock, frontApp, keys, [this] { return field; }, [] { return QStringLiteral("cache"); },
            [this](const QByteArray &text) { errors.append(text); }});
    }

    // A new runner for the next case of a table, the targets of the last one gone.
    void again()
    {
        // Comes before the new runner, because the old one's log is the only place that knows the
        // pids.
        stopTargets();
        runner = makeRunner();
        // Left at true, it would make drive() return before the next run has done anything.
        ended = false;
        escaped = false;
        errors.clear();
        keys.clear();
        // Otherwise a run that writes no report could be checked against the report of the case
        // before.
        QFile::remove(path("report.json"));
    }

    void stopTargets() const
    {
        for (const qint64 pid : targets())
            ::kill(pid_t(pid), SIGKILL);
    }

    std::string socketPath() const { return folder.path().toStdString() + "/engine.sock"; }
    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    // A journey file of the fixture's target and files with `steps`, the JSON text of the
    // steps' array as given (so that a test chooses the order of a step's keys).
    QString journey(const QByteArray &steps)
    {
        // The target sleeps for 120 real seconds, longer than a test waits for it, so when it is
        // gone early it was asked to go.
        const QJsonObject head{{"target", "/bin/sleep"},
                               {"targetArgs", QJsonArray{"120"}},
                               {"padLog", path("pad.log")},
                               {"padCommands", path("pad.commands")},
                               {"report", path("report.json")}};
        QByteArray text = QJsonDocument(head).toJson(QJsonDocument::Compact);
        // The closing brace is taken off and the steps are added as text, turning {...} into
        // {...,"steps":[...]}. Passing them through a QJsonObject would sort the keys of each step
        // and lose the order the test chose.
        text.chop(1);
        text += ",\"steps\":" + steps + "}";
        return write("journey.json", text);
    }

    QString write(const char *name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QByteArray read(const char *name) const
    {
        QFile file(path(name));
        // The marker tells a file that is not there from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Moves the clock a millisecond at a time, each once the run has come back to one of its
    // pauses (whatever else it waits for, on the pools or the engine, has answered), until the
    // task has ended or `bound` of virtual time has passed; whether it ended. Every pause is
    // whole milliseconds, so each resumes exactly at its due time.
    bool drive(std::chrono::milliseconds bound = 60s)
    {
        const Clock::Instant limit = clock.now() + bound;
        for (;;) {
            const auto parked = [this] { return ended || runClock.pausing(); };
            // When the run is neither over nor in a pause, it waits for something the manual clock
            // does not move, such as an answer of the engine, so the clock stands still meanwhile.
            // Advancing it then would make later events come out late. If the wait fails, the run
            // is stuck and the caller gets false.
            if (!parked() && !waitUntil(parked))
                return false;
            // Also reached with the limit passed, where `ended` is false and so reports a run that
            // took too long.
            if (ended || clock.now() >= limit)
                return ended;
            // A larger step could jump over the due time of a pause. This way a wait of 0.25 s
            // ends after exactly 250 rounds.
            clock.advance(1ms);
        }
    }

    // Starts the journey of `file` and drives it to its end.
    bool run(const QString &file, std::chrono::milliseconds bound = 60s)
    {
        // Taken before the start, as events can be logged while start() is still running; at()
        // subtracts it from their times.
        started = wall();
        start(runner->run(file), [this](std::exception_ptr error) {
            ended = true;
            // Set when an exception leaves the task. The tests expect false even for runs that
            // fail, since a failure belongs in the log as a "failed" event.
            escaped = bool(error);
        });
        return drive(bound);
    }

    // In seconds as a double, the unit of the "t" that each event carries.
    double wall() const { return std::chrono::duration<double>(clock.wallNow().time_since_epoch()).count(); }

    QJsonArray events() const { return runner->log().events(); }
    QStringList names() const
    {
        QStringList all;
        for (const QJsonValue &event : events())
            all.append(event.toObject().value("event").toString());
        return all;
    }
    // The first event called `name` (with `label` as its "name", when given); empty when none.
    QJsonObject event(const QString &name, const QString &label = {}) const
    {
        for (const QJsonValue &value : events()) {
            const QJsonObject one = value.toObject();
            // With several events of one name the first is returned; a later one needs its label,
            // or its index in events(), which runs parallel to names().
            if (one.value("event") == name && (label.isEmpty() || one.value("name") == label))
                return one;
        }
        return {};
    }
    // Its fields but the time.
    QJsonObject fields(const QString &name, const QString &label = {}) const
    {
        QJsonObject one = event(name, label);
        // Removed so that a test can compare the whole object, which also catches a field too
        // many. For an event that is not there the result is empty and the comparison fails.
        one.remove("t");
        return one;
    }
    // Seconds of virtual time from the start of the run to the event.
    double at(const QString &name, const QString &label = {}) const
    {
        // An event that is not in the log counts as time 0, so the result is then minus `started`
        // and not an error.
        return event(name, label).value("t").toDouble() - started;
    }

    // The pids of the targets the run noted.
    std::vector<qint64> targets() const
    {
        std::vector<qint64> pids;
        for (const QJsonValue &value : events())
            if (value.toObject().value("event") == "target")
                pids.push_back(qint64(value.toObject().value("pid").toDouble()));
        return pids;
    }
    qint64 target() const
    {
        const std::vector<qint64> pids = targets();
        // 0 stands for no target, so a test that depends on one has to check for it.
        return pids.empty() ? 0 : pids.front();
    }

    QJsonArray reportedEvents() const
    {
        // A missing or unreadable report gives an empty array, which differs from events() as soon
        // as the run has logged something.
        return QJsonDocument::fromJson(read("report.json")).object().value("events").toArray();
    }

    // Declared first and so destroyed last: the socket and all files of a test lie in it.
    QTemporaryDir folder;
    ManualClock clock;
    // Only the runner gets this clock. The state below is given `clock` itself, so a timer of the
    // state is not mistaken for a pause of the run.
    RunClock runClock{clock};
    // Held by pointer so that a test can drop the engine and leave the state with nobody to
    // answer.
    std::unique_ptr<ravlo::testing::EngineStandIn> engine =
        std::make_unique<ravlo::testing::EngineStandIn>(socketPath());
    AppState state{DaemonClient(QString::fromStdString(socketPath()),
                                [] { return std::optional<qint32>(static_cast<qint32>(::getpid())); }),
                   clock, Telemetry::logOnly()};
    ScriptedGestures gestures{state};
    FakeFrontApp frontApp;
    testing::RecordingKeyPoster keys;
    AppContext field{.bundleIdentifier = QString("org.example.pad"),
                     .textBeforeCursor = QString("the caret follows these words"),
                     .textAfterCursor = QString(" and precedes these")};
    QByteArrayList errors;
    // Calls makeRunner() while the fixture is still being built, so everything the runner is given
    // by reference must be declared above.
    std::unique_ptr<JourneyRunner> runner = makeRunner();
    double started = 0;
    bool ended = false;
    bool escaped = false;
};

// Every field of a step but the dictation and the pane visit, written in the reverse of the
// order in which they act.
TEST_F(JourneyRunnerTest, AStepsFieldsActInTheirFixedOrderWhateverTheFileSays)
{
    // The correction needs an existing command file; without one the run would end there with a
    // failure.
    write("pad.commands", "");
    ASSERT_TRUE(run(journey(R"([{"snapshot": "mid", "press": "return", "correct": {"from": "teh", "to": "the"},
                                 "wait": 0.25, "memory": "marked", "idle": 0.25, "free": true, "probe": "field",
                                 "keys": [], "trigger": "fn_double", "note": "every field"}])")));
    EXPECT_FALSE(escaped);
    // Of the four "memory" events the first and the last are the start and the end of the run, the
    // second is "freed" from the free field and the third is "marked" from the step's own memory
    // field. The wait logs nothing and shows only as the gap between "marked" and "correct".
    EXPECT_EQ(names(),
              (QStringList{"listening to the keys", "engine", "target", "memory", "note", "trigger", "keys", "settled",
                           "probe", "memory", "idle", "memory", "correct", "press", "snapshot", "memory"}));
    EXPECT_TRUE(errors.isEmpty());
    const QJsonArray all = events();
    // Skips the first four events and the last, which belong to the run and not to a step.
    for (int i = 4; i < all.size() - 1; ++i)
        EXPECT_EQ(all.at(i).toObject().value("step"), 0) << names().at(i).toStdString();

    EXPECT_EQ(fields("listening to the keys"),
              (QJsonObject{{"event", "listening to the keys"}, {"armed", state.hotkeys().isArmed()}}));
    EXPECT_EQ(fields("note"), (QJsonObject{{"event", "note"}, {"text", "every field"}, {"step", 0}}));
    EXPECT_EQ(fields("trigger"), (QJsonObject{{"event", "trigger"},
                                              {"name", "fn_double"},
                                              {"step", 0},
                                              {"problem", state.hotkeys().registrationProblem()}}));
    // Looks at the setting itself, since the event alone would only show that the name was noted.
    EXPECT_EQ(state.settings().trigger, triggerNamed("fn_double"));
    EXPECT_EQ(fields("keys"), (QJsonObject{{"event", "keys"}, {"count", 0}, {"step", 0}}));
    EXPECT_EQ(
        fields("settled"),
        (QJsonObject{{"event", "settled"}, {"step", 0}, {"in_flight", false}, {"state", "idle"}, {"message", ""}}));
    EXPECT_EQ(fields("probe"), (QJsonObject{{"event", "probe"},
                                            {"name", "field"},
                                            {"step", 0},
                                            {"before", "the caret follows these words"},
                                            {"after", " and precedes these"},
                                            {"source", "cache"},
                                            {"app", "org.example.pad"}}));
    // The measured numbers differ from run to run, so for memory and processor use only the
    // presence of the field is checked.
    EXPECT_TRUE(event("memory", "freed").contains("app_mb"));
    EXPECT_DOUBLE_EQ(event("idle").value("seconds").toDouble(), 0.25);
    EXPECT_TRUE(event("idle").contains("cpu_percent"));
    EXPECT_NEAR(at("correct") - at("memory", "marked"), 0.25, 1e-6) << "the wait";
    EXPECT_EQ(fields("correct"), (QJsonObject{{"event", "correct"}, {"from", "teh"}, {"to", "the"}, {"step", 0}}));
    // One press is a down and an up in that order, and the empty "keys" array has posted nothing.
    EXPECT_EQ(keys.posted(), (QStringList{"key 36 down", "key 36 up"}));
    EXPECT_EQ(fields("press"), (QJsonObject{{"event", "press"}, {"key", "return"}, {"step", 0}}));
    EXPECT_EQ(event("snapshot").value("name"), "mid");

    EXPECT_EQ(reportedEvents(), events());
    // The process ends in real time, not on the manual clock, so this waits for it.
    EXPECT_TRUE(waitUntil([&] { return !running(target()); })) << "the target is asked to quit";
}

// A journey without steps, with the engine ready before the run or from its first answer: the
// target starts after the engine wait and its two seconds, and quits after the report.
TEST_F(JourneyRunnerTest, AnEmptyJourneyStartsTheTargetAndEndsWithTheReport)
{
    struct Case {
        const char *name;
        bool readyBefore;
        int statusRequests; // made by the run's engine wait
        double engineAt;    // seconds after the start
    };
    // The order of the rows matters: the state outlives again(), and once it has a status the
    // first row can no longer begin without one. That row makes one request and one pause of 0.5
    // s; the second finds the status there and does neither.
    const std::vector<Case> cases = {
        {"ready at the first answer", false, 1, 0.5}, // the state has no status yet
        {"ready before the run", true, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        again();
        if (c.readyBefore) {
            bool refreshed = false;
            state.refreshStatus([&] { refreshed = true; });
            // Waits for the callback before the scope ends, as it writes to a local variable.
            ASSERT_TRUE(waitUntil([&] { return refreshed; }));
            ASSERT_TRUE(state.status() && state.status()->ready);
        }
        // Counted after the refresh above, so that its request is not taken for one of the run.
        const int before = engine->count("status");
        ASSERT_TRUE(run(journey("[]")));
        EXPECT_FALSE(escaped);
        EXPECT_EQ(names(), (QStringList{"engine", "target", "memory", "memory"}));
        EXPECT_EQ(engine->count("status") - before, c.statusRequests);
        EXPECT_EQ(
            fields("engine"),
            (QJsonObject{{"event", "engine"}, {"ready", true}, {"transcribes_in_app", state.transcribesInAppBuild()}}));
        EXPECT_NEAR(at("engine"), c.engineAt, 1e-6);
        EXPECT_NEAR(at("target") - at("engine"), 2.0, 1e-6);
        EXPECT_EQ(events().at(2).toObject().value("name"), "start");
        EXPECT_EQ(events().at(3).toObject().value("name"), "end");
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(reportedEvents(), events());
        // Without a target the pid would be 0, which no process has under /proc, and the next
        // check would pass for the wrong reason.
        ASSERT_GT(target(), 0);
        EXPECT_TRUE(waitUntil([&] { return !running(target()); })) << "the target is asked to quit";
    }
}

TEST_F(JourneyRunnerTest, AnEngineThatNeverAnswersFailsTheRunBeforeTheTarget)
{
    // Nobody is left at the socket, so every status request of the run fails.
    engine.reset();
    // The engine wait alone takes 360 rounds of 0.5 s, which is 180 s of virtual time and more
    // than the default bound of 60 s.
    ASSERT_TRUE(run(journey(R"([{"note": "never reached"}])"), 200s));
    EXPECT_FALSE(escaped);
    // Neither "target" nor the "memory" of the start appears, but the closing "memory" does, and
    // the report is written for a failed run too.
    EXPECT_EQ(names(), (QStringList{"engine", "failed", "memory"}));
    EXPECT_EQ(
        fields("engine"),
        (QJsonObject{{"event", "engine"}, {"ready", false}, {"transcribes_in_app", state.transcribesInAppBuild()}}));
    EXPECT_NEAR(at("engine"), 360 * 0.5, 1e-6) << "every round asked and paused";
    EXPECT_EQ(fields("failed"),
              (QJsonObject{{"event", "failed"}, {"error", "the engine in the journey's folder never became ready"}}));
    EXPECT_EQ(reportedEvents(), events());
    EXPECT_TRUE(targets().empty());
}

TEST_F(JourneyRunnerTest, CorrectionsAreAppendedToTheCommandFileAsOneLineEach)
{
    write("pad.commands", "{\"earlier\":1}\n");
    ASSERT_TRUE(run(journey(R"([{"correct": {"from": "teh", "to": "the"}},
                                {"correct": {"from": "a \"quoted\" word", "to": "ünïcode\n"}}])")));
    // The earlier line must survive, as the file is appended to and not rewritten. The line break
    // inside the second correction is written as an escape, so that each command stays on a line
    // of its own, and the accented letters go out as they are.
    EXPECT_EQ(read("pad.commands"), "{\"earlier\":1}\n"
                                    "{\"replace\":\"teh\",\"with\":\"the\"}\n"
                                    "{\"replace\":\"a \\\"quoted\\\" word\",\"with\":\"ünïcode\\n\"}\n");
    EXPECT_EQ(event("correct").value("step"), 0);
    // The second correction is found by its index, because event() would return the first again.
    EXPECT_EQ(events().at(names().lastIndexOf("correct")).toObject().value("step"), 1);
    EXPECT_TRUE(waitUntil([&] { return !running(target()); }));
}

TEST_F(JourneyRunnerTest, AMissingCommandFileEndsTheRunAndLeavesTheTargetRunning)
{
    // Nothing has written pad.commands here. The correction fails the whole run, so the step after
    // it is not reached; an unknown trigger, tested further down, fails only its own step.
    ASSERT_TRUE(run(journey(R"([{"note": "before"}, {"correct": {"from": "a", "to": "b"}}, {"note": "after"}])")));
    EXPECT_FALSE(escaped);
    EXPECT_EQ(names(), (QStringList{"engine", "target", "memory", "note", "failed", "memory"}));
    EXPECT_EQ(fields("failed"),
              (QJsonObject{{"event", "failed"},
                           {"error", QString("the command file %1 does not exist").arg(path("pad.commands"))}}));
    // The runner must not create the file to append to it.
    EXPECT_FALSE(QFile::exists(path("pad.commands")));
    EXPECT_EQ(reportedEvents(), events());
    EXPECT_TRUE(running(target())) << "no quit request after an error";
}

TEST_F(JourneyRunnerTest, WaitsAreWholeMillisecondsAndNoneBelowOnePauses)
{
    struct Case {
        // Kept as text, so the number reaches the decoder exactly as written.
        const char *wait;
        double paused; // seconds
    };
    // 0.0004 s is cut to 0 ms, and zero or a negative wait does not pause at all. 1.9999 s is
    // 1999.9 ms and pauses for 1999, not 2000.
    const std::vector<Case> cases = {
        {"0.0004", 0.0}, {"-2.5", 0.0}, {"0", 0.0}, {"0.0019", 0.001}, {"1.9999", 1.999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wait);
        again();
        ASSERT_TRUE(
            run(journey(QByteArray(R"([{"memory": "before"}, {"wait": )") + c.wait + R"(}, {"memory": "after"}])")));
        // The wait is a step of its own between two memory marks, so their distance is the pause
        // and nothing else.
        EXPECT_NEAR(at("memory", "after") - at("memory", "before"), c.paused, 1e-6);
    }
}

TEST_F(JourneyRunnerTest, AnUnknownTriggerFailsItsStepWhichGoesOn)
{
    ASSERT_TRUE(run(journey(R"([{"memory": "after", "trigger": "fn_twice", "note": "try a trigger"}])")));
    EXPECT_FALSE(escaped);
    // The "failed" stands where "trigger" would have been, and the "memory" named "after" still
    // follows it in the same step although the file gives it first.
    EXPECT_EQ(names(), (QStringList{"engine", "target", "memory", "note", "failed", "memory", "memory"}));
    // This failure carries the number of its step, unlike one that ends the run, which has only
    // the error.
    EXPECT_EQ(fields("failed"),
              (QJsonObject{{"event", "failed"}, {"error", "no trigger called fn_twice"}, {"step", 0}}));
    EXPECT_EQ(event("memory", "after").value("step"), 0);
    EXPECT_EQ(reportedEvents(), events());
    EXPECT_TRUE(waitUntil([&] { return !running(target()); })) << "the run went on to its end";
}

TEST_F(JourneyRunnerTest, AnUnreadableJourneyFileIsReportedWithoutAReport)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> bytes; // none: no file
        QByteArray error;
    };
    const QString file = path("journey.json");
    const std::vector<Case> cases = {
        {"no file", std::nullopt, "No such file or directory (" + file.toUtf8() + ")"},
        {"not an object", QByteArray("[1]"), "the journey file is not a JSON object"},
        {"no padLog",
         R"({"target": "/bin/sleep", "padCommands": "c", "report": ")" + path("report.json").toUtf8() +
             R"(", "steps": []})",
         "the required key \"padLog\" is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        again();
        // The case before may have left its file in the shared folder, and the first row needs it
        // absent.
        QFile::remove(file);
        if (c.bytes)
            write("journey.json", *c.bytes);
        // Started directly and not through run(), since the point is that the task ends within
        // this call, without a pause or a move of the clock.
        start(runner->run(file), [this](std::exception_ptr) { ended = true; });
        EXPECT_TRUE(ended) << "at once";
        // With no decoded spec there is no log entry and no report, so the error callback is the
        // only sign. That holds for the last row as well, whose file does name a report.
        EXPECT_EQ(errors, QByteArrayList{"rv-journey: unreadable spec: " + c.error + "\n"});
        EXPECT_TRUE(events().isEmpty());
        EXPECT_FALSE(QFile::exists(path("report.json")));
    }
}

// A dictation of a 2.5 s recording with the default tail of 2 s: the trigger is held for the
// 4.5 s and 150 ms, then the step waits for the dictation to land.
TEST_F(JourneyRunnerTest, ADictationHoldsForTheRecordingAndWaitsForItToLand)
{
    struct Case {
        const char *name;
        QByteArray via; // empty: none
        StrellState afterEnd;
        bool started;
        double startedAfterMs;
        QStringList end; // the step's events after "key up"
    };
    // In the second row the posted keys reach nobody, so the runner gives up on the start after
    // 400 ms but still holds and releases. In the third the state stays at transcribing, and the
    // wait for the landing runs out.
    const std::vector<Case> cases = {
        {"direct", {}, StrellState::idle(), true, 0.0, {"landed", "memory"}},
        {"by key, nothing listening", "key", StrellState::idle(), false, 400.0, {"landed", "memory"}},
        {"direct, stuck transcribing", {}, StrellState::transcribing(), true, 0.0, {"timeout"}},
    };
    const QString recording = writeTone(path("speech.wav"), 16000, 2.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        again();
        // The state is shared by the rows, so one left transcribing would spoil the start of the
        // next.
        state.setStrellState(StrellState::idle());
        gestures.afterEnd = c.afterEnd;
        QByteArray step = R"({"dictate": ")" + recording.toUtf8() + "\"";
        if (!c.via.isEmpty())
            step += R"(, "via": ")" + c.via + "\"";
        ASSERT_TRUE(run(journey("[" + step + "}]")));
        EXPECT_FALSE(escaped);

        const QStringList seen = names();
        const qsizetype up = seen.indexOf("key up");
        // Guards the slice below: a "key up" that is missing gives -1, and one with fewer than
        // three events before it would give a wrong window.
        ASSERT_GE(up, 3) << seen.join(", ").toStdString();
        // Only the events from three before "key up" to the end are compared; what comes earlier
        // is left open. The last "memory" is the end of the run, so a dictation that landed shows
        // two of them and one that timed out shows one.
        EXPECT_EQ(seen.mid(up - 3),
                  QStringList({"memory", "key down", "listening", "key up"}) + c.end + QStringList{"memory"})
            << seen.join(", ").toStdString();
        EXPECT_EQ(event("memory", "before").value("step"), 0);
        // The seconds are 2.5 of recording and 2.0 of tail; the extra 150 ms of the hold are not
        // in them but in the 4.65 s checked below.
        EXPECT_EQ(fields("key down"), (QJsonObject{{"event", "key down"},
                                                   {"step", 0},
                                                   {"file", recording},
                                                   {"seconds", 4.5},
                                                   {"by_key", !c.via.isEmpty()}}));
        EXPECT_EQ(
            fields("listening"),
            (QJsonObject{{"event", "listening"}, {"step", 0}, {"after_ms", c.startedAfterMs}, {"started", c.started}}));
        EXPECT_NEAR(at("key up") - at("listening"), 4.65, 1e-6);
        if (c.end.contains("timeout")) {
            EXPECT_EQ(fields("timeout"), (QJsonObject{{"event", "timeout"}, {"step", 0}, {"state", "transcribing"}}));
            EXPECT_NEAR(at("timeout") - at("key up"), 30.0, 1e-6) << "300 polls 100 ms apart";
            // After a timeout the step skips its closing mark, and the journey still goes on.
            EXPECT_TRUE(event("memory", "after").isEmpty());
        } else {
            EXPECT_EQ(fields("landed"), (QJsonObject{{"event", "landed"}, {"step", 0}, {"after_ms", 0.0}}));
            EXPECT_NEAR(at("memory", "after") - at("landed"), 0.4, 1e-6);
            EXPECT_EQ(event("memory", "after").value("step"), 0);
        }
        EXPECT_TRUE(frontApp.activationsAsked().contains(target())) << "the target is brought forward";
        EXPECT_TRUE(waitUntil([&] { return !running(target()); })) << "the run went on to its end";
    }
}

TEST_F(JourneyRunnerTest, ARecordingNotAt16kHzFailsTheRunBeforeTheDictation)
{
    const QString recording = writeTone(path("cd.wav"), 44100, 0.5);
    ASSERT_TRUE(run(journey(R"([{"dictate": ")" + recording.toUtf8() + R"("}, {"note": "never reached"}])")));
    EXPECT_FALSE(escaped);
    // There is no "key down", so the recording is read before the trigger is touched, and the
    // second step is not reached.
    EXPECT_EQ(names(), (QStringList{"engine", "target", "memory", "failed", "memory"}));
    EXPECT_EQ(fields("failed"),
              (QJsonObject{{"event", "failed"},
                           {"error", QString("the recording %1 is at 44100 Hz, not 16000 Hz").arg(recording)}}));
    EXPECT_FALSE(state.capture().replay()) << "the microphone is left alone";
    EXPECT_EQ(reportedEvents(), events());
    EXPECT_TRUE(running(target())) << "no quit request after an error";
}

} // namespace
} // namespace ravlo::journeys
