// The command-line transcription mode of the built application ("ravlo --rv-transcribe"), run
// from a copy of the application in a bundle of the test's own (its information list and no
// shipped model), with the tone model in a data folder given by XDG_DATA_HOME: two pure tones
// decode to "hello world" or "world hello" by their order.

#include "RecognizerReference.h"
#include "SoundFiles.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <string>
#include <unistd.h>
#include <vector>

namespace ravlo {
namespace {

using testing::libraryText;
using testing::tones;
using testing::voice;

struct Outcome {
    QString out;
    QString err;
    int status = -1;
};

// Two channels: `first` in the first, `other` in the second.
std::vector<float> interleaved(const std::vector<float> &first, const std::vector<float> &other)
{
    std::vector<float> samples;
    for (std::size_t i = 0; i < first.size(); ++i) {
        samples.push_back(first[i]);
        samples.push_back(i < other.size() ? other[i] : 0.0f);
    }
    return samples;
}

// libsndfile's text for a file it cannot open.
QString openError(const QString &path)
{
    SF_INFO format{};
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &format);
    EXPECT_EQ(file, nullptr);
    if (file)
        sf_close(file);
    return QString::fromLocal8Bit(sf_strerror(nullptr));
}

class TranscribeModeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testApplication();
        root_ = new QTemporaryDir(QStringLiteral(RAVLO_TEST_WORK_DIR "/transcribe-XXXXXX"));
        ASSERT_TRUE(root_->isValid());
        const QString bundle = root_->filePath(QStringLiteral("bundle"));
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/resources")));
        // A hard link where the file system allows (the application is large), else a copy.
        const QByteArray app = QFile::encodeName(bundle + QStringLiteral("/ravlo"));
        if (::link(RAVLO_APP, app.constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(RAVLO_APP), QString::fromLocal8Bit(app)));
        }
        QFile info(bundle + QStringLiteral("/resources/info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(R"({"RAVLOEdition": "standard", "RVBuildConfiguration": "relwithdebinfo"})");
        info.close();
        testing::writeToneModel(dataFolder() + QStringLiteral("/Corvanel/models/granite"));
        ASSERT_TRUE(QDir().mkpath(root_->filePath(QStringLiteral("empty-data"))));
        ASSERT_TRUE(QDir().mkpath(work()));
    }
    static void TearDownTestSuite() { delete root_; }

    static QString dataFolder() { return root_->filePath(QStringLiteral("data")); }
    static QString model() { return dataFolder() + QStringLiteral("/Corvanel/models/granite"); }
    // The working folder of the runs, where the audio files are.
    static QString work() { return root_->filePath(QStringLiteral("work")); }

    // Writes a WAV file into the working folder; its name as given on the command line.
    static QString wav(const QString &name, int rate, int channels, const std::vector<float> &samples)
    {
        testing::writeWav(work() + QLatin1Char('/') + name, rate, channels, samples);
        return name;
    }

    // The application with `arguments`, the model's data folder unless `data` says otherwise.
    static Outcome run(const QStringList &arguments, const QString &data = dataFolder())
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        // The tiny model gains nothing from BLAS threads, which cost seconds a load on a busy
        // machine.
        environment.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work());
        process.start(root_->filePath(QStringLiteral("bundle/ravlo")), arguments);
        if (!process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the application did not end";
        }
        return {QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()),
                process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1};
    }

    static inline QTemporaryDir *root_ = nullptr;
};

const QString kOption = QStringLiteral("--rv-transcribe");

TEST_F(TranscribeModeTest, WithoutAModelItSaysSoAndFails)
{
    const QString empty = root_->filePath(QStringLiteral("empty-data"));
    const QString file = wav(QStringLiteral("missing-model.wav"), 16000, 1, voice(4000));
    for (const QStringList &arguments : {QStringList{kOption}, QStringList{kOption, file}}) {
        const Outcome done = run(arguments, empty);
        EXPECT_EQ(done.out, QString());
        EXPECT_EQ(done.err, QStringLiteral("rv-transcribe: the speech model is missing\n"));
        EXPECT_EQ(done.status, 1);
    }
}

TEST_F(TranscribeModeTest, AModelThatDoesNotLoadGivesTheLibrarysMessage)
{
    const QString bad = root_->filePath(QStringLiteral("bad-data"));
    const QString folder = bad + QStringLiteral("/Corvanel/models/granite");
    rv_models::write_file((folder + QStringLiteral("/model.safetensors")).toStdString(), "not a model");
    rv_models::write_file((folder + QStringLiteral("/tokenizer.json")).toStdString(),
                          rv_models::tokenizer_json(rv_models::random_vocabulary(12)));
    ASSERT_EQ(rv_engine_load(QFile::encodeName(folder).constData()), nullptr);
    const QString message = QString::fromUtf8(rv_last_error());

    const Outcome done = run({kOption}, bad);
    EXPECT_EQ(done.out, QString());
    EXPECT_EQ(done.err,
              QStringLiteral("rv-transcribe: the speech model could not load: ") + message + QLatin1Char('\n'));
    EXPECT_EQ(done.status, 1);
}

TEST_F(TranscribeModeTest, TheOptionAloneLoadsTheModelAndSucceedsSilently)
{
    const Outcome done = run({QStringLiteral("--verbose"), kOption});
    EXPECT_EQ(done.out, QString());
    EXPECT_EQ(done.err, QString());
    EXPECT_EQ(done.status, 0);
}

TEST_F(TranscribeModeTest, EachFileIsTranscribedOnALineOfItsOwn)
{
    // 1000 samples make one chunk shorter than the others; an argument that looks like an option
    // is a file all the same.
    const std::vector<float> short_ = voice(1000);
    const QStringList arguments{kOption, wav(QStringLiteral("first.wav"), 16000, 1, tones(0, 1)),
                                wav(QStringLiteral("--second"), 16000, 1, tones(1, 0)),
                                wav(QStringLiteral("short.wav"), 16000, 1, short_)};
    const Outcome done = run(arguments);
    EXPECT_EQ(done.err, QString());
    EXPECT_EQ(done.out.toStdString(), "hello world\nworld hello\n" + libraryText(model(), short_) + "\n");
    EXPECT_EQ(done.status, 0);
}

TEST_F(TranscribeModeTest, OnlyTheFirstChannelIsTranscribed)
{
    const Outcome done =
        run({kOption, wav(QStringLiteral("stereo.wav"), 16000, 2, interleaved(tones(0, 1), tones(1, 0)))});
    EXPECT_EQ(done.err, QString());
    EXPECT_EQ(done.out, QStringLiteral("hello world\n"));
    EXPECT_EQ(done.status, 0);
}

TEST_F(TranscribeModeTest, AFileNotAt16kHzStopsTheRun)
{
    const QString high = wav(QStringLiteral("high.wav"), 44100, 1, voice(44100));
    const QString after = wav(QStringLiteral("after.wav"), 16000, 1, voice(4000));
    // The path is shown as it was given.
    const QString given = QStringLiteral("./") + high;
    const Outcome done = run({kOption, given, after});
    EXPECT_EQ(done.out, QString());
    EXPECT_EQ(done.err, QStringLiteral("rv-transcribe: transcription failed: ./high.wav is not 16 kHz\n"));
    EXPECT_EQ(done.status, 1);
}

TEST_F(TranscribeModeTest, AFileThatCannotBeReadStopsTheRunAfterTheFilesBeforeIt)
{
    const QString good = wav(QStringLiteral("good.wav"), 16000, 1, tones(0, 1));
    QFile text(work() + QStringLiteral("/notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not samples");
    text.close();

    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {QStringLiteral("absent.wav"), openError(work() + QStringLiteral("/absent.wav"))},
        {QStringLiteral("notes.wav"), openError(work() + QStringLiteral("/notes.wav"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_FALSE(c.reason.isEmpty());
        const Outcome done = run({kOption, good, c.path, good});
        EXPECT_EQ(done.out, QStringLiteral("hello world\n"));
        EXPECT_EQ(done.err, QStringLiteral("rv-transcribe: ") + c.reason + QLatin1Char('\n'));
        EXPECT_EQ(done.status, 1);
    }
}

TEST_F(TranscribeModeTest, WithoutTheOptionTheApplicationStartsAsUsual)
{
    // Without a display the application refuses to start: the line says it got that far.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work());
    process.start(root_->filePath(QStringLiteral("bundle/ravlo")), {QStringLiteral("good.wav")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              QStringLiteral("RAVLO cannot start: it needs an X11 desktop (DISPLAY is not set).\n"));
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(process.exitCode(), 1);
}

} // namespace
} // namespace ravlo
