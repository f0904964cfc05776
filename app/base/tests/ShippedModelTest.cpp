/*
 * Checks how a model's bit width and memory need are worked out from the contents of a bundle
 * folder. The two table tests cover the plain conversions, from an entry name to bits and from
 * bytes to gigabytes. The fixture tests then build a bundle in a temporary folder and pass its
 * path to bitsIn() and memoryGbIn(), whose second argument is the bit width used when the granite
 * folder gives no size. The last test covers the values of the running process, which take no
 * path.
 */
#include "base/ShippedModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

using namespace ravlo;

namespace {

// A bundle folder of its own: <tmp>/models/... made on demand.
class ShippedModelFolder : public ::testing::Test {
protected:
    QString bundle() const { return folder.path(); }
    QString models() const { return folder.filePath(QStringLiteral("models")); }
    QString granite() const { return folder.filePath(QStringLiteral("models/granite")); }

    // A fatal assertion leaves only this helper, not the test that called it: the test is marked
    // as failed but runs on. ASSERT_TRUE also needs the void return type.
    void makeFolder(const QString &path) { ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString(); }

    // A sparse file of `size` bytes: its size counts, no disk space is used.
    void makeFile(const QString &path, qint64 size)
    {
        // Opening a file creates no folders, so the parent has to be made with makeFolder() first.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_TRUE(file.resize(size));
    }

    // GoogleTest builds a new fixture object for each test, so each gets an empty folder of its
    // own, removed with its contents when the fixture is destroyed.
    QTemporaryDir folder;
};

} // namespace

TEST(ShippedModelNames, BitsFromEntryName)
{
    struct Case {
        QString name;
        std::optional<int> bits;
    };
    // The prefix must stand at the start in this exact case, with the digits straight after it.
    // What follows the digits is ignored, as in "serve-int4.bak", and a leading zero is accepted.
    // A numeric character outside ASCII belongs to the run and spoils it, so "4" followed by an
    // Arabic-Indic four gives nothing rather than 4.
    const std::vector<Case> cases{
        {QStringLiteral("serve-int4"), 4},
        {QStringLiteral("serve-int8"), 8},
        {QStringLiteral("serve-int4.bak"), 4},
        {QStringLiteral("serve-int16-mlx"), 16},
        {QStringLiteral("serve-int04"), 4},
        {QStringLiteral("serve-int"), std::nullopt},
        {QStringLiteral("serve-intx"), std::nullopt},
        {QStringLiteral("serve-intx4"), std::nullopt},
        {QStringLiteral("Serve-int4"), std::nullopt},
        {QStringLiteral("xserve-int4"), std::nullopt},
        {QStringLiteral("granite"), std::nullopt},
        {QStringLiteral("serve-int2147483647"), 2147483647},
        {QStringLiteral("serve-int2147483648"), std::nullopt},    // too large for int
        {QString::fromUtf8("serve-int\u0664"), std::nullopt},     // Arabic-Indic four
        {QString::fromUtf8("serve-int4\u0664"), std::nullopt},    // the run is "4" + Arabic-Indic four
        {QString::fromUtf8("serve-int\U0001D7DC"), std::nullopt}, // mathematical four (outside the BMP)
        {QString::fromUtf8("serve-int8\u00BD"), std::nullopt},    // a vulgar fraction is numeric too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ShippedModel::bitsFromEntryName(c.name), c.bits);
    }
}

TEST(ShippedModelSizes, MemoryGbForBytes)
{
    struct Case {
        unsigned long long bytes;
        double gigabytes;
    };
    // The expected value is the size in units of 10^9 bytes plus 0.2, rounded to one decimal:
    // 2,250,000,000 bytes give 2.45, that is 24.5 tenths, hence 2.5, and one byte less gives 2.4.
    // Zero is a case of its own: no bytes give 0.7, while a single byte gives 0.2.
    const std::vector<Case> cases{
        {1'500'000'000ULL, 1.7},
        {2'345'678'901ULL, 2.5},
        {2'250'000'000ULL, 2.5}, // 24.5 rounds away from zero
        {2'249'999'999ULL, 2.4},
        {1ULL, 0.2},
        {0ULL, 0.7},
        {850'000'000ULL, 1.1}, // 10.5 rounds up
        {12'000'000'000ULL, 12.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_DOUBLE_EQ(ShippedModel::memoryGbForBytes(c.bytes), c.gigabytes);
    }
}

TEST_F(ShippedModelFolder, BitsFromTheOnlyCandidate)
{
    makeFolder(granite());
    // An empty file is enough, since the bit width comes from the name alone. The granite folder
    // and README lack the prefix and must be passed over.
    makeFile(models() + QStringLiteral("/serve-int4.bak"), 0);
    makeFile(models() + QStringLiteral("/README"), 0);
    EXPECT_EQ(ShippedModel::bitsIn(bundle()), 4);
}

TEST_F(ShippedModelFolder, BitsFromAFolderEntry)
{
    makeFolder(models() + QStringLiteral("/serve-int8"));
    EXPECT_EQ(ShippedModel::bitsIn(bundle()), 8);
}

TEST_F(ShippedModelFolder, BitsIsOneOfSeveralCandidates)
{
    makeFolder(models() + QStringLiteral("/serve-int8"));
    makeFile(models() + QStringLiteral("/serve-int4.bak"), 0);
    const std::optional<int> bits = ShippedModel::bitsIn(bundle());
    // Fatal, because the next line dereferences the optional. Either width is accepted there:
    // which entry wins is left open.
    ASSERT_TRUE(bits.has_value());
    EXPECT_TRUE(*bits == 8 || *bits == 4) << *bits;
}

TEST_F(ShippedModelFolder, BitsNoneWithoutAUsableCandidate)
{
    makeFolder(models() + QStringLiteral("/serve-int"));
    makeFile(models() + QStringLiteral("/serve-intq"), 0);
    makeFolder(granite());
    EXPECT_EQ(ShippedModel::bitsIn(bundle()), std::nullopt);
}

TEST_F(ShippedModelFolder, NoModelsFolder)
{
    EXPECT_EQ(ShippedModel::bitsIn(bundle()), std::nullopt);
    // With no bit width known, the fallback is the same 2.7 as for 8 bits; 4 bits give 1.8.
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), std::nullopt), 2.7);
}

TEST_F(ShippedModelFolder, NoBundleFolder)
{
    EXPECT_EQ(ShippedModel::bitsIn(QString()), std::nullopt);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(QString(), std::nullopt), 2.7);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(QString(), 4), 1.8);
}

TEST_F(ShippedModelFolder, MissingGraniteFallsBackOnTheBitWidth)
{
    makeFolder(models() + QStringLiteral("/serve-int4"));
    const std::optional<int> bits = ShippedModel::bitsIn(bundle());
    ASSERT_EQ(bits, 4);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), bits), 1.8);
    // The entry on disk says 4 bits, yet passing 8 gives 2.7: the fallback follows the argument
    // and does not read the entry names again.
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), 8), 2.7);
}

TEST_F(ShippedModelFolder, GraniteThatIsAFileFallsBack)
{
    makeFolder(models());
    // If these 1,000 bytes were counted the result would be 0.2, so 1.8 shows that the fallback
    // was taken.
    makeFile(granite(), 1'000);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), 4), 1.8);
}

TEST_F(ShippedModelFolder, EmptyGranite)
{
    makeFolder(granite());
    // An empty folder is not a missing one: it counts as zero bytes, which gives 0.7 and not the
    // 1.8 that 4 bits would give.
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), 4), 0.7);
}

TEST_F(ShippedModelFolder, SizesOfTheDirectFilesAddUp)
{
    makeFolder(granite());
    makeFile(granite() + QStringLiteral("/weights.safetensors"), 2'000'000'000);
    makeFile(granite() + QStringLiteral("/config.json"), 250'000'000);
    makeFile(granite() + QStringLiteral("/.hidden"), 0);
    // The sizes are added before rounding: 2.0 and 0.25 make 2.25, plus 0.2 is 2.45, shown as 2.5.
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), std::nullopt), 2.5);
}

TEST_F(ShippedModelFolder, SubFolderAddsNothing)
{
    makeFolder(granite() + QStringLiteral("/tokenizer"));
    // Large enough to show up if it were counted: the result would then be 6.7 instead of 1.7.
    makeFile(granite() + QStringLiteral("/tokenizer/vocab.bin"), 5'000'000'000);
    makeFile(granite() + QStringLiteral("/weights.bin"), 1'500'000'000);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), std::nullopt), 1.7);
}

TEST_F(ShippedModelFolder, OnlyASubFolderReadsAsEmpty)
{
    makeFolder(granite() + QStringLiteral("/tokenizer"));
    makeFile(granite() + QStringLiteral("/tokenizer/vocab.bin"), 5'000'000'000);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), 4), 0.7);
}

TEST_F(ShippedModelFolder, LinkCountsAsTheFileItNamesAndABrokenLinkAsNothing)
{
    makeFolder(granite());
    makeFile(bundle() + QStringLiteral("/outside.bin"), 1'500'000'000);
    // QFile::link takes the target first and the link's own path second. The target lies outside
    // granite, so its 1.5 GB can reach the sum only through the link.
    ASSERT_TRUE(QFile::link(bundle() + QStringLiteral("/outside.bin"), granite() + QStringLiteral("/weights.bin")));
    // Nothing creates gone.bin; a symbolic link can be made without its target.
    ASSERT_TRUE(QFile::link(bundle() + QStringLiteral("/gone.bin"), granite() + QStringLiteral("/broken.bin")));
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), std::nullopt), 1.7);
}

TEST_F(ShippedModelFolder, UnlistableGraniteFallsBack)
{
    // A file where the folder should be cannot be listed, whoever runs the test.
    makeFolder(bundle() + QStringLiteral("/models"));
    // Counted as a size, this file would give 1.7, which differs from both fallbacks expected
    // below.
    makeFile(granite(), 1'500'000'000);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), 4), 1.8);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGbIn(bundle(), std::nullopt), 2.7);
}

// The once-only values read the folder of this test executable, which holds no models.
TEST(ShippedModelProcess, ValuesOfTheRunningExecutableAreStable)
{
    const std::optional<int> bits = ShippedModel::bits();
    const double memory = ShippedModel::memoryGb();
    EXPECT_EQ(bits, std::nullopt);
    EXPECT_DOUBLE_EQ(memory, 2.7);
    // Asking again must give the same answers as the first call.
    EXPECT_EQ(ShippedModel::bits(), bits);
    EXPECT_DOUBLE_EQ(ShippedModel::memoryGb(), memory);
}
