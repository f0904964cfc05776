// Journeys against the built bundle: `ravlo --rv-journey <file> --rv-home <folder>` with its real
// engine under the sandbox, the pad as the target, speech made here by flite and sox, and the
// report the run writes checked as its reader would. Home and the XDG folders are temporary, so
// that the trigger a journey saves, the keyring and the spool are the test's own.

#include "DictationHarness.h"

#include "core/base/Preferences.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

using testing::wordErrorRate;

// Bounds of a whole journey and of a tool's run, generous for a machine busy with other work.
constexpr auto kJourneyTimeout = 600s;
constexpr auto kToolTimeout = 60s;

const QString kVisit = testing::kVisitSentence;
// The engine's recogniser writes the name in lower case; the journey's correction capitalises it.
const QString kReport = QStringLiteral("please send the report to mister kowalski");

// What a journey's run left: its report and everything the application printed.
struct JourneyRun {
    std::optional<QJsonObject> report;
    QString output;
    int exitCode = -1;
    bool crashed = false;

    QJsonArray events() const { return report ? report->value("events").toArray() : QJsonArray(); }

    // The events named `name`, in order.
    std::vector<QJsonObject> named(const QString &name) const
    {
        std::vector<QJsonObject> found;
        for (const QJsonValue &event : events()) {
            if (event.toObject().value("event").toString() == name)
                found.push_back(event.toObject());
        }
        return found;
    }

    // The event named `name` of step `step`, when one was noted.
    std::optional<QJsonObject> of(const QString &name, int step) const
    {
        for (const QJsonObject &event : named(name)) {
            if (event.value("step").toInt(-1) == step)
                return event;
        }
        return std::nullopt;
    }

    std::string explain() const
    {
        return ("--- report events ---\n" + QJsonDocument(events()).toJson() + "--- ravlo's output ---\n" + output)
            .toStdString();
    }
};

class JourneyEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
        testApplication();
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"home", "data", "config", "cache", "journey", "speech"})
            ASSERT_TRUE(QDir().mkpath(path(name)));
        // A user who has been through the setup: no window of the application's own.
        ASSERT_TRUE(Preferences(path("config/Corvanel/preferences.json")).setValue(PreferenceKey::onboarded, true));
    }

    QString path(const QString &name) const { return folder.filePath(name); }

    // Runs `program` to its end; false with `why` set when it failed.
    static bool run(const QString &program, const QStringList &arguments, QString &why)
    {
        QProcess process;
        process.start(program, arguments);
        const int bound = int(std::chrono::milliseconds(kToolTimeout).count());
        if (!process.waitForStarted(bound) || !process.waitForFinished(bound)) {
            process.kill();
            process.waitForFinished();
            why = program + " did not run to its end: " + process.errorString();
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            why = program + " " + arguments.join(' ') +
                  " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

    // `text` spoken by flite, with 0.3 s of silence before it and 0.6 s after, at `rate` Hz with
    // `channels` channels; none with the failure added to the test's.
    std::optional<QString> speech(const QString &name, const QString &text, int rate = 16000, int channels = 1)
    {
        const QString spoken = path("speech/" + name + "-flite.wav");
        const QString made = path("speech/" + name + ".wav");
        QString why;
        if (!run(RAVLO_FLITE, {"-voice", "slt", "-t", text, "-o", spoken}, why) ||
            !run(RAVLO_SOX,
                 {spoken, "-r", QString::number(rate), "-c", QString::number(channels), made, "pad", "0.3", "0.6"},
                 why)) {
            ADD_FAILURE() << why.toStdString();
            return std::nullopt;
        }
        return made;
    }

    // A clip of `seconds` of quiet noise, too short to hold a word.
    std::optional<QString> shortClip(const QString &name, double seconds)
    {
        const QString made = path("speech/" + name + ".wav");
        QString why;
        if (!run(RAVLO_SOX,
                 {"-n", "-r", "16000", "-c", "1", "-b", "16", made, "synth", QString::number(seconds), "whitenoise",
                  "vol", "0.01"},
                 why)) {
            ADD_FAILURE() << why.toStdString();
            return std::nullopt;
        }
        return made;
    }

    // The journey file of `steps`, with the pad as its target, and its run by the built
    // application to its end.
    JourneyRun journey(const QJsonArray &steps, bool webTitle = false)
    {
        const QString commands = path("pad-commands.jsonl");
        QFile(commands).open(QIODevice::WriteOnly | QIODevice::Truncate);
        QJsonObject spec{{"target", RAVLO_PAD},
                         {"padLog", path("pad-log.jsonl")},
                         {"padCommands", commands},
                         {"report", path("report.json")},
                         {"steps", steps}};
        if (webTitle) {
            spec.insert("webTitle", true);
            spec.insert("targetArgs", QJsonArray{"--web-title"});
        }
        QFile file(path("journey.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(spec).toJson());
        file.close();
        QFile::remove(path("report.json"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", path("home"));
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_CACHE_HOME", path("cache"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        for (const QString &name : environment.keys()) {
            if (name.startsWith("RAVLO_") && name.endsWith("_BACKEND"))
                environment.remove(name);
        }
        environment.insert("RAVLO_TRAY_BACKEND", "fake");
        environment.remove("RAVLO_HOME");

        JourneyRun result;
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&application, &QProcess::readyRead, &application,
                         [&] { result.output += QString::fromUtf8(application.readAll()); });
        application.start(QStringLiteral(RAVLO_BUNDLE_DIR) + "/ravlo",
                          {"--rv-journey", path("journey.json"), "--rv-home", path("journey")});
        const bool ended = waitUntil([&] { return application.state() == QProcess::NotRunning; }, kJourneyTimeout);
        if (!ended) {
            application.kill();
            application.waitForFinished(5000);
            ADD_FAILURE() << "the journey did not end within " << kJourneyTimeout.count() << " s";
        }
        result.output += QString::fromUtf8(application.readAll());
        result.exitCode = application.exitCode();
        result.crashed = application.exitStatus() != QProcess::NormalExit;
        QFile report(path("report.json"));
        if (report.open(QIODevice::ReadOnly))
            result.report = QJsonDocument::fromJson(report.readAll()).object();
        return result;
    }

    // Every "failed" and "timeout" of a run, for the message of an expectation.
    static std::vector<QJsonObject> troubles(const JourneyRun &run)
    {
        std::vector<QJsonObject> found = run.named("failed");
        for (const QJsonObject &event : run.named("timeout"))
            found.push_back(event);
        return found;
    }

    // The last text the pad logged.
    static QString padText(const JourneyRun &run)
    {
        const QJsonArray pad = run.report ? run.report->value("pad").toArray() : QJsonArray();
        return pad.isEmpty() ? QString() : pad.last().toObject().value("text").toString();
    }

    QTemporaryDir folder;
};

// The whole road in one journey: the trigger changed, dictations by key and direct (one freeing
// the models while it is under way, one stereo, one too short), the user's keys starting a
// dictation of silence, the probe of the field, a correction the application learns, the
// snapshot and the measurements, and a visit of the main window's panes.
TEST_F(JourneyEndToEndTest, TheJourneyDrivesThePadWithKeysSpeechAndTheEngineAndReportsIt)
{
    const std::optional<QString> visit = speech("visit", kVisit);
    const std::optional<QString> stereo = speech("stereo", kVisit, 16000, 2);
    const std::optional<QString> report = speech("report", kReport);
    const std::optional<QString> clip = shortClip("short", 0.2);
    ASSERT_TRUE(visit && stereo && report && clip);

    const QJsonArray keys{QJsonObject{{"key", "ropt"}, {"down", true}},
                          QJsonObject{{"key", "ropt"}, {"down", false}, {"after", 1.5}}};
    const JourneyRun run = journey(QJsonArray{
        QJsonObject{{"note", "the trigger"}, {"trigger", "ropt_hold"}},
        QJsonObject{{"dictate", *visit}, {"via", "key"}},
        QJsonObject{{"probe", "after the key"}},
        QJsonObject{{"dictate", *stereo}, {"freeDuring", 1.0}},
        QJsonObject{{"dictate", *clip}},
        QJsonObject{{"keys", keys}},
        QJsonObject{{"dictate", *report}},
        // The user's fix of the name, then Return: the text is sent, and the fix is learned.
        QJsonObject{{"correct", QJsonObject{{"from", "kowalski"}, {"to", "Kowalski"}}}},
        QJsonObject{{"press", "return"}, {"wait", 3.0}},
        QJsonObject{{"snapshot", "learned"}},
        QJsonObject{{"memory", "checkpoint"}, {"idle", 2.0}},
        QJsonObject{{"free", true}},
        QJsonObject{{"panes", QJsonArray{"history", "words"}}},
    });
    ASSERT_TRUE(run.report) << "no report\n" << run.explain();
    EXPECT_FALSE(run.crashed) << run.explain();
    EXPECT_EQ(run.exitCode, 0) << run.explain();
    EXPECT_EQ(run.report->keys(), (QStringList{"dictation_log", "dictionary", "events", "noted", "pad", "toasts"}));

    // The engine came up in the journey's folder, and the application listened to the keys.
    ASSERT_EQ(run.named("engine").size(), 1u) << run.explain();
    EXPECT_TRUE(run.named("engine").front().value("ready").toBool()) << run.explain();
    ASSERT_EQ(run.named("listening to the keys").size(), 1u) << run.explain();
    EXPECT_TRUE(run.named("listening to the keys").front().value("armed").toBool()) << run.explain();
    EXPECT_TRUE(QFile::exists(path("journey/logs/dictation.log")));
    EXPECT_TRUE(troubles(run).empty()) << run.explain();

    const std::optional<QJsonObject> trigger = run.of("trigger", 0);
    ASSERT_TRUE(trigger) << run.explain();
    EXPECT_EQ(trigger->value("problem").toString(), "") << run.explain();

    // Every dictation started; speech landed with no message, the short clip with the reason.
    for (int step : {1, 3, 4, 6}) {
        const std::optional<QJsonObject> listening = run.of("listening", step);
        ASSERT_TRUE(listening) << "step " << step << "\n" << run.explain();
        EXPECT_TRUE(listening->value("started").toBool()) << "step " << step << "\n" << run.explain();
        const std::optional<QJsonObject> landed = run.of("landed", step);
        ASSERT_TRUE(landed) << "step " << step << "\n" << run.explain();
        if (step == 4)
            EXPECT_TRUE(landed->value("message").toString().startsWith("Didn't catch that, ")) << run.explain();
        else
            EXPECT_FALSE(landed->contains("message")) << "step " << step << "\n" << run.explain();
        EXPECT_TRUE(run.of("memory", step)) << "step " << step;
    }
    EXPECT_TRUE(run.of("key down", 1).value_or(QJsonObject()).value("by_key").toBool());
    EXPECT_FALSE(run.of("key down", 3).value_or(QJsonObject()).value("by_key").toBool(true));
    ASSERT_TRUE(run.of("free during", 3)) << run.explain();
    EXPECT_TRUE(run.of("settled", 5)) << run.explain();

    // The spoken words are in the pad, as the probe saw them after the first.
    const QString text = padText(run);
    EXPECT_TRUE(text.contains("sister", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains("Kowalski")) << text.toStdString();
    const std::optional<QJsonObject> probe = run.of("probe", 2);
    ASSERT_TRUE(probe) << run.explain();
    EXPECT_LE(wordErrorRate(kVisit, probe->value("before").toString()), 0.34) << run.explain();
    EXPECT_EQ(probe->value("after").toString(), "") << run.explain();

    // The correction was learned: the toast said so, and the engine keeps the word.
    bool learned = false;
    for (const QJsonValue &term : run.report->value("dictionary").toObject().value("terms").toArray())
        learned = learned || term.toObject().value("meant").toString() == "Kowalski";
    EXPECT_TRUE(learned) << run.explain();
    const QJsonArray toasts = run.report->value("toasts").toArray();
    ASSERT_FALSE(toasts.isEmpty()) << run.explain();
    EXPECT_EQ(toasts.first().toObject().value("meant").toString(), "Kowalski");
    const std::optional<QJsonObject> snapshot = run.of("snapshot", 9);
    ASSERT_TRUE(snapshot) << run.explain();
    EXPECT_FALSE(snapshot->value("toasts").toArray().isEmpty()) << run.explain();
    EXPECT_TRUE(run.of("press", 8)) << run.explain();

    // The measurements are there (figures under Xvfb are for reading, not for judging).
    for (const QString &name : {"start", "end"}) {
        bool found = false;
        for (const QJsonObject &memory : run.named("memory")) {
            if (memory.value("name").toString() == name) {
                found = true;
                EXPECT_GT(memory.value("app_mb").toDouble(), 0) << name.toStdString();
                EXPECT_TRUE(memory.contains("model_active_mb") && memory.contains("model_cache_mb"));
            }
        }
        EXPECT_TRUE(found) << name.toStdString() << "\n" << run.explain();
    }
    const std::optional<QJsonObject> idle = run.of("idle", 10);
    ASSERT_TRUE(idle) << run.explain();
    EXPECT_TRUE(idle->contains("cpu_percent") && idle->contains("helper_mb")) << run.explain();
    EXPECT_TRUE(run.of("memory", 11)) << run.explain();
    EXPECT_TRUE(run.of("window", 12)) << run.explain();
    EXPECT_EQ(run.named("pane").size(), 2u) << run.explain();
    EXPECT_FALSE(run.report->value("dictation_log").toArray().isEmpty());
}

// The pad showing its text in its title as a web page would: the report reads it back.
TEST_F(JourneyEndToEndTest, AWebTitleJourneyReadsThePadsTextBackFromItsTitle)
{
    const std::optional<QString> visit = speech("visit", kVisit);
    ASSERT_TRUE(visit);
    const JourneyRun run = journey(QJsonArray{QJsonObject{{"dictate", *visit}}}, true);
    ASSERT_TRUE(run.report) << "no report\n" << run.explain();
    EXPECT_TRUE(troubles(run).empty()) << run.explain();
    ASSERT_TRUE(run.of("landed", 0)) << run.explain();
    const std::vector<QJsonObject> texts = run.named("web text");
    ASSERT_FALSE(texts.empty()) << run.explain();
    EXPECT_LE(wordErrorRate(kVisit, texts.back().value("text").toString()), 0.34) << run.explain();
}

// A recording that is not 16 kHz ends the journey before the dictation notes anything.
TEST_F(JourneyEndToEndTest, ARecordingAt44KilohertzEndsTheJourneyBeforeItsDictation)
{
    const std::optional<QString> fast = speech("fast", kVisit, 44100);
    ASSERT_TRUE(fast);
    const JourneyRun run = journey(QJsonArray{QJsonObject{{"dictate", *fast}}});
    ASSERT_TRUE(run.report) << "no report\n" << run.explain();
    ASSERT_EQ(run.named("failed").size(), 1u) << run.explain();
    EXPECT_TRUE(run.named("failed").front().value("error").toString().contains(*fast)) << run.explain();
    EXPECT_TRUE(run.named("key down").empty()) << run.explain();
    EXPECT_TRUE(run.named("target").size() == 1u) << run.explain();
}

// Without a journey home the built application refuses, before its engine or its state start.
TEST_F(JourneyEndToEndTest, WithoutAHomeTheApplicationRefusesAndStartsNoEngine)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", path("home"));
    environment.insert("XDG_DATA_HOME", path("data"));
    environment.insert("XDG_CONFIG_HOME", path("config"));
    environment.insert("XDG_CACHE_HOME", path("cache"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("RAVLO_HOME", "");
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(RAVLO_BUNDLE_DIR) + "/ravlo", {"--rv-journey", path("journey.json")});
    ASSERT_TRUE(waitUntil([&] { return application.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(QString::fromUtf8(application.readAllStandardError()).split('\n').filter("rv-journey:"),
              QStringList{"rv-journey: no --rv-home folder given; refusing to run against the real one"});
    // No engine was started: nothing of it in the data folders, real or temporary.
    EXPECT_FALSE(QFile::exists(path("data/Corvanel/engine")));
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/ravlo-journey-without-home/engine/strelld.sock"));
}

} // namespace
} // namespace ravlo
