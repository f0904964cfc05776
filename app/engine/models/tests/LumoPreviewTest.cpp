// The live-preview host over the transcriber library's generated test models. The host loads
// with the library's default options, so the real voice-activity model decides what is speech:
// the audio is flite speech made at test time. The test model decodes any speech of ordinary
// loudness (mean level between 0.001 and 0.3) as "hello world", one line per speech segment.

#include "engine/models/LumoPreview.h"

#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace ravlo {
namespace {

// Root of the generated model folders, set at build time. Tests pick a subfolder by name: "valid"
// for a model that loads, or one of the broken variants. kValid is built from this string, so it
// has to stay below it.
const QString kModels = QStringLiteral(LUMO_TEST_MODELS_DIR);
const QString kValid = kModels + QStringLiteral("/valid");

// `text` spoken by flite's 16 kHz voice, as written to `path`.
testing::Sound flite(const QString &text, const QString &path)
{
    // The text goes in as an argument of its own, so no shell quoting is involved. waitForFinished
    // also returns false when the program could not be started, so a missing flite and a run over
    // 60 seconds both end in the exception.
    QProcess flite;
    flite.start(QStringLiteral(RAVLO_FLITE), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                                              text, QStringLiteral("-o"), path});
    if (!flite.waitForFinished(60000) || flite.exitCode() != 0)
        throw std::runtime_error("flite failed: " + flite.readAllStandardError().toStdString());
    // The rate is read from the file and kept with the samples, so callers pass on speech_->rate
    // instead of assuming 16000.
    return testing::readMono(path);
}

std::vector<float> silence(double seconds)
{
    // The length is counted at 16 kHz: silence(1.0) is 16000 zero samples and silence(2.0) is
    // 32000. It has to be appended with a rate of 16000 to last the seconds asked for.
    return std::vector<float>(std::size_t(seconds * 16000), 0.0f);
}

// The speech is synthesized once for the suite and only read by the tests, while each test builds
// its own LumoPreview, so no stream or loaded model carries over between them.
class LumoPreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        // The samples are held in memory from here on; the WAV file is not read again.
        speech_ = new testing::Sound(flite(QStringLiteral("hello"), folder_->filePath(QStringLiteral("hello.wav"))));
        ASSERT_FALSE(speech_->samples.empty());
    }
    static void TearDownTestSuite()
    {
        // Both pointers start as null, so this also holds when the set-up stopped early. Deleting
        // the QTemporaryDir removes the folder from disk.
        delete speech_;
        delete folder_;
    }

    // Speech with a second of silence on each side, at the speech's own rate.
    void speak(LumoPreview &preview)
    {
        // Each append names its own rate, so silence and speech may differ within one stream. Two
        // calls in a row leave two seconds of silence between the utterances, which is what
        // separates them into two segments.
        preview.append(silence(1.0), 16000);
        preview.append(speech_->samples, speech_->rate);
        preview.append(silence(1.0), 16000);
    }

    // A memory reading that never changes. The tests that need a load to succeed use 8, well above
    // the 2.5 that is shown to be enough.
    static std::function<double()> memory(double gb)
    {
        return [gb] { return gb; };
    }

    static inline QTemporaryDir *folder_ = nullptr;
    static inline testing::Sound *speech_ = nullptr;
};

TEST_F(LumoPreviewTest, ADictationGivesItsTranscriptWhileStreamingAndAtTheEnd)
{
    LumoPreview preview(kValid, memory(8));
    EXPECT_FALSE(preview.isLoaded());
    ASSERT_TRUE(preview.begin().ok());
    EXPECT_TRUE(preview.isLoaded());
    speak(preview);
    // Read before end(), so the text has to be there from the appended audio alone. end() then
    // returns the same text.
    EXPECT_EQ(preview.transcript(), QStringLiteral("hello world"));
    EXPECT_EQ(preview.end(), QStringLiteral("hello world"));
    // The stream is closed; the transcriber stays.
    EXPECT_EQ(preview.transcript(), QString());
    EXPECT_EQ(preview.end(), QString());
    EXPECT_TRUE(preview.isLoaded());
}

TEST_F(LumoPreviewTest, EachSpeechSegmentIsALine)
{
    LumoPreview preview(kValid, memory(8));
    ASSERT_TRUE(preview.begin().ok());
    speak(preview);
    speak(preview);
    EXPECT_EQ(preview.end(), QStringLiteral("hello world\nhello world"));
}

// Covers both ways of having no stream: nothing loaded at all, and a transcriber loaded without
// begin(). The first half also shows that append(), transcript() and end() do not trigger a load.
TEST_F(LumoPreviewTest, WithoutAStreamNothingHappens)
{
    LumoPreview preview(kValid, memory(8));
    preview.append(speech_->samples, speech_->rate);
    EXPECT_EQ(preview.transcript(), QString());
    EXPECT_EQ(preview.end(), QString());
    EXPECT_FALSE(preview.isLoaded());

    ASSERT_TRUE(preview.load().ok());
    preview.append(speech_->samples, speech_->rate);
    EXPECT_EQ(preview.transcript(), QString());
    EXPECT_EQ(preview.end(), QString());
}

TEST_F(LumoPreviewTest, ASecondBeginReplacesTheStreamAndLosesItsText)
{
    LumoPreview preview(kValid, memory(8));
    ASSERT_TRUE(preview.begin().ok());
    speak(preview);
    ASSERT_EQ(preview.transcript(), QStringLiteral("hello world"));
    // There is no end() in between: begin() itself has to drop the open stream.
    ASSERT_TRUE(preview.begin().ok());
    EXPECT_EQ(preview.transcript(), QString());
    // Silence alone gives no line, so any text returned here would have leaked from the replaced
    // stream.
    preview.append(silence(2.0), 16000);
    EXPECT_EQ(preview.end(), QString());
    // The new stream works like the first.
    ASSERT_TRUE(preview.begin().ok());
    speak(preview);
    EXPECT_EQ(preview.end(), QStringLiteral("hello world"));
}

TEST_F(LumoPreviewTest, UnloadClosesTheStreamFreesTheTranscriberAndMayBeRepeated)
{
    LumoPreview preview(kValid, memory(8));
    ASSERT_TRUE(preview.begin().ok());
    speak(preview);
    // Called with the stream still open and its text not collected; that text is gone afterwards.
    preview.unload();
    EXPECT_FALSE(preview.isLoaded());
    EXPECT_EQ(preview.transcript(), QString());
    EXPECT_EQ(preview.end(), QString());
    preview.unload();
    EXPECT_FALSE(preview.isLoaded());
    // A later begin loads again.
    ASSERT_TRUE(preview.begin().ok());
    speak(preview);
    EXPECT_EQ(preview.end(), QStringLiteral("hello world"));
}

TEST_F(LumoPreviewTest, TooLittleMemoryRefusesTheLoadUntilThereIsEnough)
{
    // Shared between the test and the reading function, so changing *gb changes what the preview
    // sees at its next check.
    auto gb = std::make_shared<double>(2.4);
    LumoPreview preview(kValid, [gb] { return *gb; });
    const Result<void, LumoPreview::Failure> refused = preview.begin();
    ASSERT_FALSE(refused.ok());
    // The failure carries the reading itself. With 2.4 refused here and 2.5 accepted below, the
    // limit lies above 2.4 and 2.5 itself is enough.
    EXPECT_EQ(refused.error(), LumoPreview::Failure::notEnoughMemory(2.4));
    EXPECT_EQ(refused.error().description(), QStringLiteral("notEnoughMemory(2.4)"));
    EXPECT_FALSE(preview.isLoaded());

    *gb = 2.5;
    EXPECT_TRUE(preview.load().ok());
    EXPECT_TRUE(preview.isLoaded());
    // Loaded once, memory is not asked again.
    *gb = 0.1;
    EXPECT_TRUE(preview.begin().ok());
}

TEST_F(LumoPreviewTest, AModelTheLibraryRefusesIsALoadFailure)
{
    // The last name is a folder that does not exist. A folder given explicitly is handed to the
    // library as it is, so even that is a load failure and not modelMissing.
    for (const char *variant : {"truncated", "missing-cross-kv", "bad-config", "no-such-folder"}) {
        SCOPED_TRACE(variant);
        LumoPreview preview(kModels + QLatin1Char('/') + QLatin1String(variant), memory(8));
        const Result<void, LumoPreview::Failure> begun = preview.begin();
        ASSERT_FALSE(begun.ok());
        EXPECT_EQ(begun.error(), LumoPreview::Failure::load(QStringLiteral("Unknown error")));
        EXPECT_EQ(begun.error().description(), QStringLiteral("load(Unknown error)"));
        EXPECT_FALSE(preview.isLoaded());
    }
}

TEST_F(LumoPreviewTest, WithoutAModelFolderTheModelIsMissingWhateverTheMemory)
{
    // Neither the test's folder nor an empty data folder holds a preview model.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The variable belongs to the whole process. It is put back before the first assertion on the
    // results, because a failing ASSERT returns from the test at once and would leave the later
    // tests with the temporary folder.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    int readings = 0;
    // 0.5 is too little to load, so a memory check made first would give notEnoughMemory. The
    // count of zero shows that the reading is not even taken when no model is found.
    LumoPreview preview(std::nullopt, [&readings] {
        ++readings;
        return 0.5;
    });
    const Result<void, LumoPreview::Failure> begun = preview.begin();
    const Result<void, LumoPreview::Failure> loaded = preview.load();
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_FALSE(begun.ok());
    EXPECT_EQ(begun.error(), LumoPreview::Failure::modelMissing());
    EXPECT_EQ(begun.error().description(), QStringLiteral("modelMissing"));
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), LumoPreview::Failure::modelMissing());
    EXPECT_EQ(readings, 0);
}

TEST(LumoPreviewFailure, EqualWhenTheCaseAndThePayloadAreEqual)
{
    using Failure = LumoPreview::Failure;
    // The entries differ pairwise, by payload (1.9 and 2.0) or by case alone: load and stream both
    // carry "a". Of the 36 ordered pairs compared below, only the six on the diagonal may be
    // equal.
    const Failure failures[] = {
        Failure::notEnoughMemory(1.9),      Failure::notEnoughMemory(2.0),        Failure::load(QStringLiteral("a")),
        Failure::load(QStringLiteral("b")), Failure::stream(QStringLiteral("a")), Failure::modelMissing(),
    };
    for (std::size_t i = 0; i < std::size(failures); ++i)
        for (std::size_t j = 0; j < std::size(failures); ++j)
            EXPECT_EQ(failures[i] == failures[j], i == j) << i << " " << j;
    EXPECT_EQ(Failure::notEnoughMemory(1.9), Failure::notEnoughMemory(1.9));
    EXPECT_EQ(Failure::load(QStringLiteral("a")), Failure::load(QStringLiteral("a")));
    EXPECT_EQ(Failure::notEnoughMemory(1.9).description(), QStringLiteral("notEnoughMemory(1.9)"));
    // A whole number is written without decimals: 2, not 2.0.
    EXPECT_EQ(Failure::notEnoughMemory(2).description(), QStringLiteral("notEnoughMemory(2)"));
    EXPECT_EQ(Failure::stream(QStringLiteral("Unknown error")).description(), QStringLiteral("stream(Unknown error)"));
}

TEST(LumoPreviewMemory, ReadsTheAvailableMemoryOfThisMachine)
{
    const double gb = LumoPreview::availableGB();
    // The value depends on the machine, so only its bounds are checked. Zero, the largest double,
    // infinity and NaN all fail one of the two.
    EXPECT_GT(gb, 0.0);
    EXPECT_LT(gb, std::numeric_limits<double>::max());
}

} // namespace
} // namespace ravlo
