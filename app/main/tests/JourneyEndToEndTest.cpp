// Journeys against the built bundle (JourneyHarness): `ravlo --rv-journey <file> --rv-home
// <folder>` with its real engine under the sandbox, the pad as the target, speech made here by
// flite and sox, and the report the run writes checked as its reader would.

#include "DictationHarness.h"
#include "JourneyHarness.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

using testing::JourneyHarness;
using testing::JourneyRun;
using testing::wordErrorRate;

const QString kVisit = testing::kVisitSentence;
// The engine's recogniser writes the name in lower case; the journey's correction capitalises it.
const QString kReport = QStringLiteral("please send the report to mister kowalski");

class JourneyEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
        testApplication();
        harness = std::make_unique<JourneyHarness>(
            testing::JourneyTools{QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_PAD),
                                  QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)});
        ASSERT_TRUE(harness->isReady()) << harness->problem().toStdString();
    }

    QString path(const QString &name) const { return harness->path(name); }
    JourneyHarness &h() { return *harness; }

    std::unique_ptr<JourneyHarness> harness;
};

// The whole road in one journey: the trigger changed, dictations by key and direct (one freeing
// the models while it is under way, one stereo, one too short), the user's keys starting a
// dictation of silence, the probe of the field, a correction the application learns, the
// snapshot and the measurements, and a visit of the main window's panes.
TEST_F(JourneyEndToEndTest, TheJourneyDrivesThePadWithKeysSpeechAndTheEngineAndReportsIt)
{
    const std::optional<QString> visit = h().speech("visit", kVisit);
    const std::optional<QString> stereo = h().speech("stereo", kVisit, 16000, 2);
    const std::optional<QString> report = h().speech("report", kReport);
    const std::optional<QString> clip = h().quietClip("short", 0.2);
    ASSERT_TRUE(visit && stereo && report && clip) << h().problem().toStdString();

    const QJsonArray keys{QJsonObject{{"key", "ropt"}, {"down", true}},
                          QJsonObject{{"key", "ropt"}, {"down", false}, {"after", 1.5}}};
    const JourneyRun run = h().run(QJsonArray{
        QJsonObject{{"note", "the trigger"}, {"trigger", "ropt_hold"}},
        QJsonObject{{"dictate", *visit}, {"via", "key"}},
        QJsonObject{{"probe", "after the key"}},
        QJsonObject{{"dictate", *stereo}, {"freeDuring", 1.0}},
        QJsonObject{{"dictate", *clip}},
        QJsonObject{{"keys", keys}},
        QJsonObject{{"dictate", *report}},
        // The user's fix of the name, then Return: the text is sent, the fix is learned, and the
        // toast says so 3 s later; the wait leaves room for a busy machine.
        QJsonObject{{"correct", QJsonObject{{"from", "kowalski"}, {"to", "Kowalski"}}}},
        QJsonObject{{"press", "return"}},
        QJsonObject{{"wait", 10.0}},
        QJsonObject{{"snapshot", "learned"}},
        QJsonObject{{"memory", "checkpoint"}, {"idle", 2.0}},
        QJsonObject{{"free", true}},
        QJsonObject{{"panes", QJsonArray{"history", "words"}}},
    });
    ASSERT_TRUE(run.report) << "no report: " << h().problem().toStdString() << "\n" << run.explain();
    EXPECT_FALSE(run.crashed) << run.explain();
    EXPECT_EQ(run.exitCode, 0) << run.explain();
    EXPECT_EQ(run.report->keys(), (QStringList{"dictation_log", "dictionary", "events", "noted", "pad", "toasts"}));

    // The engine came up in the journey's folder, and the application listened to the keys.
    ASSERT_EQ(run.named("engine").size(), 1u) << run.explain();
    EXPECT_TRUE(run.named("engine").front().value("ready").toBool()) << run.explain();
    ASSERT_EQ(run.named("listening to the keys").size(), 1u) << run.explain();
    EXPECT_TRUE(run.named("listening to the keys").front().value("armed").toBool()) << run.explain();
    EXPECT_TRUE(QFile::exists(path("journey/logs/dictation.log")));
    EXPECT_TRUE(run.troubles().empty()) << run.explain();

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
    const QString text = run.padText();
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
    const std::optional<QJsonObject> snapshot = run.of("snapshot", 10);
    ASSERT_TRUE(snapshot) << run.explain();
    EXPECT_EQ(snapshot->value("name").toString(), "learned");
    EXPECT_TRUE(snapshot->value("terms").isArray() && snapshot->value("noted").isArray() &&
                snapshot->value("toasts").isArray())
        << run.explain();
    EXPECT_TRUE(run.of("press", 8)) << run.explain();

    // The measurements are there (figures under Xvfb are for reading, not for judging).
    for (const char *name : {"start", "end"}) {
        bool found = false;
        for (const QJsonObject &memory : run.named("memory")) {
            if (memory.value("name").toString() == name) {
                found = true;
                EXPECT_GT(memory.value("app_mb").toDouble(), 0) << name;
                EXPECT_TRUE(memory.contains("model_active_mb") && memory.contains("model_cache_mb"));
            }
        }
        EXPECT_TRUE(found) << name << "\n" << run.explain();
    }
    const std::optional<QJsonObject> idle = run.of("idle", 11);
    ASSERT_TRUE(idle) << run.explain();
    EXPECT_TRUE(idle->contains("cpu_percent") && idle->contains("helper_mb")) << run.explain();
    EXPECT_TRUE(run.of("memory", 12)) << run.explain();
    EXPECT_TRUE(run.of("window", 13)) << run.explain();
    EXPECT_EQ(run.named("pane").size(), 2u) << run.explain();
    EXPECT_FALSE(run.report->value("dictation_log").toArray().isEmpty());
}

// The pad showing its text in its title as a web page would: the report reads it back.
TEST_F(JourneyEndToEndTest, AWebTitleJourneyReadsThePadsTextBackFromItsTitle)
{
    const std::optional<QString> visit = h().speech("visit", kVisit);
    ASSERT_TRUE(visit) << h().problem().toStdString();
    const JourneyRun run = h().run(QJsonArray{QJsonObject{{"dictate", *visit}}}, true);
    ASSERT_TRUE(run.report) << "no report: " << h().problem().toStdString() << "\n" << run.explain();
    EXPECT_FALSE(run.crashed || run.exitCode != 0) << run.explain();
    EXPECT_TRUE(run.troubles().empty()) << run.explain();
    ASSERT_TRUE(run.of("landed", 0)) << run.explain();
    const std::vector<QJsonObject> texts = run.named("web text");
    ASSERT_FALSE(texts.empty()) << run.explain();
    EXPECT_LE(wordErrorRate(kVisit, texts.back().value("text").toString()), 0.34) << run.explain();
}

// A recording that is not 16 kHz ends the journey before the dictation notes anything.
TEST_F(JourneyEndToEndTest, ARecordingAt44KilohertzEndsTheJourneyBeforeItsDictation)
{
    const std::optional<QString> fast = h().speech("fast", kVisit, 44100);
    ASSERT_TRUE(fast) << h().problem().toStdString();
    const JourneyRun run = h().run(QJsonArray{QJsonObject{{"dictate", *fast}}});
    ASSERT_TRUE(run.report) << "no report: " << h().problem().toStdString() << "\n" << run.explain();
    EXPECT_FALSE(run.crashed || run.exitCode != 0) << run.explain();
    ASSERT_EQ(run.named("failed").size(), 1u) << run.explain();
    EXPECT_TRUE(run.named("failed").front().value("error").toString().contains(*fast)) << run.explain();
    EXPECT_TRUE(run.named("key down").empty()) << run.explain();
    EXPECT_TRUE(run.named("target").size() == 1u) << run.explain();
}

// Without a journey home the built application refuses, before its engine or its state start.
TEST_F(JourneyEndToEndTest, WithoutAHomeTheApplicationRefusesAndStartsNoEngine)
{
    QProcessEnvironment environment = h().environment();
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
