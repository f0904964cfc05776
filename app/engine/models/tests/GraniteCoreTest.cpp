// The recognizer host over model folders of the model maker: the tone model gives known words,
// the random tiny model texts that are compared with the library's own for the same calls; the
// malformed folders fail with the library's messages. The delayed trim is driven on a manual
// clock and watched through the library's cache figure.

#include "engine/models/GraniteCore.h"

#include "clock/fake/ManualClock.h"
#include "tasks/Tasks.h"
#include "testing/TestApplication.h"

#include "RecognizerReference.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using Failure = GraniteCore::Failure;
using testing::libraryText;
using testing::voice;

// rv_memory() takes no engine, so the figure covers the whole library in this process, whichever
// host filled the cache. The two null arguments are figures not asked for.
std::size_t cacheBytes()
{
    std::size_t cache = 0;
    rv_memory(nullptr, &cache, nullptr);
    return cache;
}

// The host's final text for `samples` fed like testing::libraryText().
Result<QString, Failure> hostText(GraniteCore &core, const std::vector<float> &samples, std::size_t chunk = 2400)
{
    // begin() loads the engine when needed, so a host fresh from its constructor can be passed in.
    // The first failure of any step is returned in place of a text.
    if (const auto begun = core.begin(); !begun)
        return begun.error();
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const auto from = samples.begin() + std::ptrdiff_t(at);
        if (const auto updated = core.update({from, from + std::ptrdiff_t(std::min(chunk, samples.size() - at))});
            !updated)
            return updated.error();
    }
    return core.finish({});
}

// The two model folders are written once for the suite and shared by its tests, while each test
// gets its own manual clock and builds its own host. Tests that remove or damage model files
// therefore work in other subfolders of the same temporary directory.
class GraniteCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folders_ = new QTemporaryDir;
        // A fatal failure here leaves before the model writers run, so they are not handed paths
        // in a directory that could not be made.
        ASSERT_TRUE(folders_->isValid());
        testing::writeRandomModel(model());
        testing::writeToneModel(toneModel());
    }
    // Deleting the QTemporaryDir also removes the models and every folder the tests made below it.
    static void TearDownTestSuite() { delete folders_; }

    static QString model() { return folders_->filePath(QStringLiteral("random")); }
    static QString toneModel() { return folders_->filePath(QStringLiteral("tone")); }
    static QString folder(const QString &name) { return folders_->filePath(name); }

    // Hands posted calls (the trim's scheduling) to the objects of this thread.
    static void deliverPosted()
    {
        // The application object has to exist before its events can be processed.
        testApplication();
        QCoreApplication::processEvents();
    }

    // Time moves only through advance(), so the delay tests need no real waiting and can compare
    // instants exactly.
    ManualClock clock;

private:
    static inline QTemporaryDir *folders_ = nullptr;
};

TEST_F(GraniteCoreTest, ADictationShowsItsWordsAsTheyComeAndEndsWithThem)
{
    const std::vector<float> samples = testing::tones(0, 1);
    GraniteCore core(clock, toneModel());
    ASSERT_TRUE(core.begin().ok());
    QStringList shown;
    for (std::size_t at = 0; at < samples.size(); at += 2400) {
        const auto from = samples.begin() + std::ptrdiff_t(at);
        // The last step takes what is left: 5000 samples would be fed as 2400, 2400 and 200.
        const auto updated =
            core.update({from, from + std::ptrdiff_t(std::min<std::size_t>(2400, samples.size() - at))});
        ASSERT_TRUE(updated.ok()) << updated.error().description().toStdString();
        // An update may carry no texts, which is not an error. Trimming removes the separating
        // space when either the committed or the tentative part is empty.
        if (const std::optional<GraniteCore::Texts> &texts = updated.value())
            shown.append((texts->committed + QLatin1Char(' ') + texts->tentative).trimmed());
    }
    // Every update shows a beginning of the words, and the last one all of them.
    ASSERT_FALSE(shown.isEmpty());
    for (const QString &text : shown)
        EXPECT_TRUE(QStringLiteral("hello world").startsWith(text)) << text.toStdString();
    const Result<QString, Failure> text = core.finish({});
    ASSERT_TRUE(text.ok()) << text.error().description().toStdString();
    EXPECT_EQ(text.value(), QStringLiteral("hello world"));
}

// Two things are checked in one dictation: the text equals that of the library called directly on
// the same samples, and lastUsed() moves at begin() and finish() but not at update(). A default
// Instant stands for never used.
TEST_F(GraniteCoreTest, ADictationGivesTheLibrarysTextAndStampsItsUse)
{
    const std::vector<float> samples = voice(12000);
    const std::string expected = libraryText(model(), samples);

    GraniteCore core(clock, model());
    EXPECT_FALSE(core.isLoaded());
    EXPECT_EQ(core.lastUsed(), Clock::Instant{});
    ASSERT_TRUE(core.begin().ok());
    EXPECT_TRUE(core.isLoaded());
    const Clock::Instant begun = clock.now();
    EXPECT_EQ(core.lastUsed(), begun);

    // Moves the clock off the instant of begin(), so that a stamp made by update() or finish() can
    // be told from the first one.
    clock.advance(3s);
    std::optional<GraniteCore::Texts> last;
    for (std::size_t at = 0; at < samples.size(); at += 2400) {
        const auto from = samples.begin() + std::ptrdiff_t(at);
        const auto updated =
            core.update({from, from + std::ptrdiff_t(std::min<std::size_t>(2400, samples.size() - at))});
        ASSERT_TRUE(updated.ok()) << updated.error().description().toStdString();
        // Steps without texts are skipped, so a later empty result does not erase an earlier one.
        if (updated.value())
            last = updated.value();
    }
    EXPECT_TRUE(last.has_value());     // 20000 samples in 2400-sample steps reach an update
    EXPECT_EQ(core.lastUsed(), begun); // updates are not uses
    const Result<QString, Failure> text = core.finish({});
    ASSERT_TRUE(text.ok()) << text.error().description().toStdString();
    EXPECT_EQ(text.value().toStdString(), expected);
    EXPECT_EQ(core.lastUsed(), clock.now());
    EXPECT_TRUE(core.isLoaded());
}

// Samples may arrive by push(), update() or finish(). The host gets 7000 by push(), an update that
// adds none, and the rest with finish(); the library is then driven through the same sequence and
// must give the same text.
TEST_F(GraniteCoreTest, PushedSamplesCountLikeUpdatedOnes)
{
    const std::vector<float> samples = voice(12000);
    GraniteCore core(clock, model());
    ASSERT_TRUE(core.begin().ok());
    core.push({samples.begin(), samples.begin() + 7000});
    ASSERT_TRUE(core.update({}).ok());
    const Result<QString, Failure> text = core.finish({samples.begin() + 7000, samples.end()});
    ASSERT_TRUE(text.ok());
    RvEngine *engine = rv_engine_load(QFile::encodeName(model()).constData());
    // The reference stream needs the host's own stability setting, or the two runs would not be
    // the same calls.
    RvStream *stream = rv_stream_begin(engine, GraniteCore::kStabilitySeconds);
    rv_stream_push(stream, samples.data(), 7000);
    rv_stream_update(stream, nullptr, nullptr);
    rv_stream_push(stream, samples.data() + 7000, samples.size() - 7000);
    const char *expected = nullptr;
    ASSERT_EQ(rv_stream_finish(stream, &expected), 1);
    // The expected text is copied into a std::string before the stream is freed, since the pointer
    // was handed out by that stream. The stream is then freed before its engine.
    EXPECT_EQ(text.value().toStdString(), std::string(expected));
    rv_stream_free(stream);
    rv_engine_free(engine);
}

TEST_F(GraniteCoreTest, WithoutAStreamFinishFailsAndUpdateGivesNothing)
{
    GraniteCore core(clock, model());
    // The same host goes through both states: first with no engine, then with one loaded but no
    // stream begun. The results must not differ, because load() alone opens no stream.
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded" : "not loaded");
        if (loaded) {
            ASSERT_TRUE(core.load().ok());
        }
        core.push(voice(4000));
        // Audio without a stream is dropped quietly: update() succeeds with no texts, and only
        // finish() reports that nothing was in progress.
        const auto updated = core.update(voice(8000));
        ASSERT_TRUE(updated.ok());
        EXPECT_EQ(updated.value(), std::nullopt);
        const Result<QString, Failure> finished = core.finish(voice(100));
        ASSERT_FALSE(finished.ok());
        EXPECT_EQ(finished.error(), Failure::stream(QStringLiteral("no dictation in progress")));
        EXPECT_EQ(finished.error().description(), QStringLiteral("transcription failed: no dictation in progress"));
        // Neither load() nor a failed finish() counts as a use.
        EXPECT_EQ(core.lastUsed(), Clock::Instant{});
    }
    // A finished stream is closed: a second finish fails the same way.
    ASSERT_TRUE(core.begin().ok());
    ASSERT_TRUE(core.finish({}).ok());
    EXPECT_EQ(core.finish({}).error(), Failure::stream(QStringLiteral("no dictation in progress")));
}

TEST_F(GraniteCoreTest, ASecondBeginReplacesTheStream)
{
    GraniteCore core(clock, toneModel());
    ASSERT_TRUE(core.begin().ok());
    // This audio belongs to the first stream only. Had any of it survived the second begin(), the
    // final text would not be just the words of the second stream.
    ASSERT_TRUE(core.update(testing::tones(1, 0)).ok());
    ASSERT_TRUE(core.begin().ok());
    const Result<QString, Failure> text = core.finish(testing::tones(0, 1));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), QStringLiteral("hello world"));
}

TEST_F(GraniteCoreTest, ALoadedEngineIsKeptUntilReleased)
{
    // A copy of the model whose files go away once it is loaded: a second load that called the
    // library would fail.
    const QString copy = folder(QStringLiteral("load-twice"));
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const char *file : {"model.safetensors", "tokenizer.json"})
        ASSERT_TRUE(QFile::copy(model() + QLatin1Char('/') + QLatin1String(file),
                                copy + QLatin1Char('/') + QLatin1String(file)));

    GraniteCore core(clock, copy);
    ASSERT_TRUE(core.load().ok());
    // From here on, load() and begin() can succeed only with the engine already in memory.
    ASSERT_TRUE(QDir(copy).removeRecursively());
    EXPECT_TRUE(core.load().ok());
    EXPECT_TRUE(core.begin().ok());
    EXPECT_TRUE(core.finish(voice(6000)).ok());

    core.release();
    EXPECT_FALSE(core.isLoaded());
    // With the engine released, the folder is read again and is gone. The host was given its
    // folder explicitly, so the failure is of kind load and not modelMissing.
    const Result<void, Failure> reloaded = core.load();
    ASSERT_FALSE(reloaded.ok());
    EXPECT_EQ(reloaded.error().kind, Failure::Kind::load);
}

TEST_F(GraniteCoreTest, LoadFailuresCarryTheLibrarysMessage)
{
    std::vector<std::pair<QString, rv_models::MalformedCase>> cases;
    for (const rv_models::MalformedCase &c : rv_models::malformed_cases()) {
        const QString directory = folder(QStringLiteral("malformed/") + QString::fromStdString(c.name));
        c.write(directory.toStdString());
        cases.emplace_back(directory, c);
    }
    // A null writer marks the one folder that is never created. It has no message to match, so the
    // loop below only asks that its message is not empty.
    cases.emplace_back(folder(QStringLiteral("absent")),
                       rv_models::MalformedCase{"absent", nullptr, "the folder is absent", true});
    ASSERT_GT(cases.size(), 1u);
    for (const auto &[directory, c] : cases) {
        SCOPED_TRACE(c.name);
        GraniteCore core(clock, directory);
        // begin() loads on demand, so it has to pass on the same kind of failure as load(). Both
        // are called on one host, which also shows that a failed load can be tried again.
        for (const Result<void, Failure> &failed : {core.load(), core.begin()}) {
            ASSERT_FALSE(failed.ok());
            EXPECT_EQ(failed.error().kind, Failure::Kind::load);
            EXPECT_EQ(failed.error().description(),
                      QStringLiteral("the speech model could not load: ") + failed.error().message);
            if (c.write)
                EXPECT_TRUE(c.matches(directory.toStdString(), failed.error().message.toStdString()))
                    << failed.error().message.toStdString();
            else
                EXPECT_FALSE(failed.error().message.isEmpty());
        }
        // A failed load leaves no half-loaded engine and no stamp of use.
        EXPECT_FALSE(core.isLoaded());
        EXPECT_EQ(core.lastUsed(), Clock::Instant{});
    }
}

TEST_F(GraniteCoreTest, WithoutAModelFolderTheModelIsMissing)
{
    // Neither the test's folder nor an empty data folder holds a model.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The host is built without a folder and so uses the search, which is pointed at an empty data
    // folder to keep a model installed for the user from being found.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    GraniteCore core(clock);
    const Result<void, Failure> loaded = core.load();
    const Result<void, Failure> begun = core.begin();
    // Both results are collected before the variable is put back, and the assertions come after
    // it, so a fatal one cannot return early and leave the changed environment to later tests.
    qputenv("XDG_DATA_HOME", saved);
    for (const Result<void, Failure> &failed : {loaded, begun}) {
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), Failure::modelMissing());
        EXPECT_EQ(failed.error().description(), QStringLiteral("the speech model is missing"));
    }
}

TEST_F(GraniteCoreTest, AFinishedStreamsCacheIsTrimmedAfterTheDelay)
{
    // Clears calls still posted by earlier tests before this one counts timers.
    deliverPosted();
    GraniteCore core(clock, model());
    ASSERT_TRUE(hostText(core, voice(12000)).ok());
    ASSERT_GT(cacheBytes(), 0u);
    // finish() only posts the scheduling of the trim; the timer exists once this thread has
    // processed its events.
    deliverPosted();
    EXPECT_EQ(clock.activeTimerCount(), 1);

    // Stops one millisecond short of the delay, where the cache must still be there, so that the
    // next millisecond alone accounts for the trim. Pool work is waited for before each reading of
    // the cache.
    clock.advance(GraniteCore::kTrimDelay - 1ms);
    waitForPools();
    EXPECT_GT(cacheBytes(), 0u);
    clock.advance(1ms);
    waitForPools();
    EXPECT_EQ(cacheBytes(), 0u);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// The timer set by the first finish() still fires while a second stream is open, and must then
// leave the cache alone, since that stream is using it.
TEST_F(GraniteCoreTest, TheDelayedTrimLeavesTheCacheWhenAStreamHasBegun)
{
    deliverPosted();
    GraniteCore core(clock, model());
    ASSERT_TRUE(hostText(core, voice(12000)).ok());
    deliverPosted();
    // Half the delay passes before begin() and a whole one after it, so the first timer is
    // certainly due while the new stream is open.
    clock.advance(GraniteCore::kTrimDelay / 2);
    ASSERT_TRUE(core.begin().ok());
    // Taken after begin(), so that the later comparison is with the figure the open stream started
    // from.
    const std::size_t cached = cacheBytes();
    ASSERT_GT(cached, 0u);
    clock.advance(GraniteCore::kTrimDelay);
    waitForPools();
    EXPECT_EQ(clock.activeTimerCount(), 0); // the trim ran, and found the stream
    EXPECT_EQ(cacheBytes(), cached);

    // The next finish trims again.
    ASSERT_TRUE(core.finish(voice(8000)).ok());
    deliverPosted();
    clock.advance(GraniteCore::kTrimDelay);
    waitForPools();
    EXPECT_EQ(cacheBytes(), 0u);
}

TEST_F(GraniteCoreTest, AFinishOnAPoolThreadSchedulesTheTrimOnTheObjectsThread)
{
    deliverPosted();
    GraniteCore core(clock, model());
    // The job refers to the host on this stack frame, so the test waits for the job before going
    // on.
    QFuture<bool> done = detached(Pool::work, [&core] { return hostText(core, voice(12000)).ok(); });
    done.waitForFinished();
    ASSERT_TRUE(done.result());
    // Waiting on the future processes no events here, so the posted scheduling is still pending
    // and no timer has been set.
    EXPECT_EQ(clock.activeTimerCount(), 0); // not yet on this thread
    deliverPosted();
    EXPECT_EQ(clock.activeTimerCount(), 1);
    clock.advance(GraniteCore::kTrimDelay);
    waitForPools();
    EXPECT_EQ(cacheBytes(), 0u);
}

TEST_F(GraniteCoreTest, AGoneHostLeavesNoTrimBehind)
{
    // Leaving the inner scope destroys the host while its trim timer is still running. The timer
    // has to go with it, or it would later fire for an object that is gone.
    deliverPosted();
    {
        GraniteCore core(clock, model());
        ASSERT_TRUE(hostText(core, voice(12000)).ok());
        deliverPosted();
        EXPECT_EQ(clock.activeTimerCount(), 1);
    }
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_EQ(cacheBytes(), 0u); // the teardown trims
    // Passes the moment the trim would have run, to show that nothing is left to act on the
    // destroyed host.
    clock.advance(GraniteCore::kTrimDelay);
    waitForPools();
}

// Unlike finish(), discard() trims at once: the cache is empty without advancing the clock or
// delivering posted calls. The engine stays loaded.
TEST_F(GraniteCoreTest, DiscardClosesTheStreamAndTrims)
{
    GraniteCore core(clock, model());
    ASSERT_TRUE(core.begin().ok());
    ASSERT_TRUE(core.update(voice(12000)).ok());
    ASSERT_GT(cacheBytes(), 0u);
    const Clock::Instant begun = core.lastUsed();
    // Without this second, a stamp made by discard() would equal the one from begin() and go
    // unnoticed.
    clock.advance(1s);
    core.discard();
    EXPECT_EQ(cacheBytes(), 0u);
    EXPECT_TRUE(core.isLoaded());
    EXPECT_EQ(core.lastUsed(), begun);
    EXPECT_EQ(core.finish({}).error(), Failure::stream(QStringLiteral("no dictation in progress")));
    // With no stream left, a repeated call must do no harm.
    core.discard();
}

TEST_F(GraniteCoreTest, ReleaseFreesTheEngineAndALaterBeginLoadsAgain)
{
    const std::vector<float> samples = voice(12000);
    GraniteCore core(clock, model());
    ASSERT_TRUE(core.begin().ok());
    ASSERT_TRUE(core.update(samples).ok());
    // Called with a stream still open, which has to be closed along with the engine.
    core.release();
    EXPECT_FALSE(core.isLoaded());
    EXPECT_EQ(cacheBytes(), 0u);
    EXPECT_EQ(core.finish({}).error(), Failure::stream(QStringLiteral("no dictation in progress")));
    core.release();

    // hostText() starts with begin(), which loads the engine again. The text must equal the
    // library's for these samples, so nothing of the abandoned stream may carry over.
    const Result<QString, Failure> text = hostText(core, samples);
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(core.isLoaded());
    EXPECT_EQ(text.value().toStdString(), libraryText(model(), samples));
}

TEST(GraniteCoreFailure, Descriptions)
{
    EXPECT_EQ(Failure::load(QStringLiteral("bad file")).description(),
              QStringLiteral("the speech model could not load: bad file"));
    EXPECT_EQ(Failure::stream(QStringLiteral("unknown error")).description(),
              QStringLiteral("transcription failed: unknown error"));
    EXPECT_EQ(Failure::modelMissing().description(), QStringLiteral("the speech model is missing"));
    // The message is the same in both, so only the kind can make them unequal.
    EXPECT_NE(Failure::load(QStringLiteral("a")), Failure::stream(QStringLiteral("a")));
}

} // namespace
} // namespace ravlo
