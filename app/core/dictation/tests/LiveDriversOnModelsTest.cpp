// The live drivers on the real in-process model hosts and their generated test models: the
// preview on the transcriber's models with flite speech, live typing on the recognizer's tone
// model with its two tones. The hosts run the models on the pool, so every wait allows a model
// run on a busy machine.

#include "FliteSpeech.h"
#include "LiveDriverRig.h"
#include "ModelMaker.h"

#include "core/dictation/GraniteCoreHost.h"
#include "core/dictation/LumoPreviewHost.h"
#include "engine/models/GraniteCore.h"
#include "engine/models/LumoPreview.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::LiveRig;
using Object = JSONValue::Object;

namespace {

constexpr std::chrono::milliseconds kModelRun = 120s;

} // namespace

namespace {

// flite's "hello" between silences, through the real transcriber on its generated test models
// (which transcribe every speech segment as "hello world"): the panel shows what the engine
// makes of the transcript.
TEST(LivePreviewOnTheTranscriber, SpokenWordsReachThePanel)
{
    QTemporaryDir folder;
    const ravlo::testing::Sound hello =
        ravlo::testing::flite(QStringLiteral("hello"), folder.filePath(QStringLiteral("hello.wav")));
    ASSERT_EQ(hello.rate, 16000);
    LumoPreview lumo(QStringLiteral(LUMO_TEST_MODELS_DIR "/valid"), [] { return 8.0; });
    LumoPreviewHost host(lumo);
    LiveRig rig{false};
    LivePreviewDriver driver(rig.state, rig.state.capture(), rig.clock, rig.engine, host);
    LiveDrivers stage(&driver, nullptr);
    rig.world.live.forward = &stage;
    QObject::connect(&driver, &LivePreviewDriver::waiting, &driver, [&rig] { ++rig.waits; });
    for (int i = 0; i < 4; ++i)
        rig.engine.script("preview", Object{{"text", "Hello world"}, {"settled", 11}});

    rig.begin(kModelRun);
    std::vector<float> audio(16000, 0.0f);
    audio.insert(audio.end(), hello.samples.begin(), hello.samples.end());
    audio.resize(audio.size() + 16000 + 1600 - audio.size() % 1600, 0.0f);
    for (std::size_t at = 0; at < audio.size(); at += 1600) {
        rig.microphone->push(
            std::vector<float>(audio.begin() + std::ptrdiff_t(at), audio.begin() + std::ptrdiff_t(at + 1600)));
        if ((at / 1600) % 3 == 2) {
            ASSERT_TRUE(rig.tick(kModelRun));
        }
    }
    for (int i = 0; i < 8 && rig.engine.count("preview") == 0; ++i)
        ASSERT_TRUE(rig.tick(kModelRun));
    ASSERT_GE(rig.engine.count("preview"), 1u);
    EXPECT_EQ(rig.engine.paramsOf("preview")[0].at("text"), Param("hello world"));
    EXPECT_EQ(rig.state.livePreview(), "Hello world");
    EXPECT_EQ(rig.state.livePreviewSettled(), 11);
    rig.state.cancelDictation();
    rig.world.live.forward = &rig.stage;
}

} // namespace

namespace {

// Two tones that the generated tone model hears as "hello world", through the real recognizer
// host and the real typer on the scripted bus, with an engine that settles every word it is
// sent: the words are typed while the tones play, and the final request carries the stream's
// own text.
TEST(LiveTypingOnTheRecognizer, ToneWordsAreTypedLiveAndTheStreamIsFinishedForTheRequest)
{
    QTemporaryDir models;
    const QString tone = models.filePath(QStringLiteral("tone"));
    rv_models::write_model_folder(tone.toStdString(), rv_models::tone_model(), rv_models::tone_vocabulary());
    LiveRig rig{true};
    GraniteCore core(rig.clock, tone);
    GraniteCoreHost host(core);
    LiveTypingDriver driver(rig.state, rig.state.capture(), rig.clock, rig.engine, *rig.world.target, host);
    LiveDrivers stage(&rig.preview, &driver);
    rig.world.live.forward = &stage;
    QObject::connect(&driver, &LiveTypingDriver::waiting, &driver, [&rig] { ++rig.waits; });
    rig.engine.echoes.insert(QStringLiteral("live"));

    rig.begin(kModelRun);
    using rv_models::no_tone;
    std::vector<float> audio =
        rv_models::tone_audio({{no_tone, 0.1}, {0, 0.6}, {no_tone, 0.4}, {1, 0.6}, {no_tone, 0.5}});
    // Then a low hum that the capture's detector takes for speech and the model for silence, so
    // that the clip is not dropped as mostly silent.
    const std::vector<float> hum = ravlo::testing::voiced(12800);
    audio.insert(audio.end(), hum.begin(), hum.end());
    audio.resize((audio.size() / 1600 + 1) * 1600, 0.0f);
    for (std::size_t at = 0; at < audio.size(); at += 1600) {
        rig.microphone->push(
            std::vector<float>(audio.begin() + std::ptrdiff_t(at), audio.begin() + std::ptrdiff_t(at + 1600)));
        if ((at / 1600) % 5 == 4) {
            ASSERT_TRUE(rig.tick(kModelRun));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return rig.fieldText() != "Dear team,"; }, kModelRun));
    EXPECT_TRUE(rig.fieldText().startsWith("Dear team, hello")) << rig.fieldText().toStdString();
    ASSERT_GE(rig.engine.count("live"), 1u);
    EXPECT_EQ(rig.logTexts().value(0), "live typing: accessibility");

    rig.state.endDictation();
    ASSERT_TRUE(
        waitUntil([&] { return !rig.engine.transcribed.empty() || rig.state.strellState().isAtRest(); }, kModelRun));
    ASSERT_FALSE(rig.engine.transcribed.empty()) << rig.state.strellState().describe().toStdString();
    EXPECT_EQ(rig.engine.transcribed[0].at("text"), Param("hello world"));
    rig.world.live.forward = &rig.stage;
}

} // namespace
