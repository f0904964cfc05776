/*
 * Tests how the edition and the small tier are worked out from an information list, and how that
 * list is read from the bundle's folder. The table tests pass JSON objects straight to the
 * deciding functions, so each rule is checked without a file. The InfoFile tests write a real
 * info.json and read it back, once taking the result on to those same functions. Two further tests
 * ask the running process itself, which has no such file and so gets the defaults.
 */
#include "base/Edition.h"
#include "base/BundleInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace ravlo;

namespace {

// QJsonValue converts from text, numbers, booleans and arrays, so the tables can also give a key a
// value of the wrong type.
QJsonObject infoWith(const QString &key, const QJsonValue &value)
{
    return QJsonObject{{key, value}};
}

} // namespace

TEST(Edition, RawValues)
{
    EXPECT_EQ(Edition::rawValue(Edition::Kind::Standard), QStringLiteral("standard"));
    EXPECT_EQ(Edition::rawValue(Edition::Kind::Enterprise), QStringLiteral("enterprise"));
    EXPECT_EQ(Edition::fromRawValue(QStringLiteral("standard")), Edition::Kind::Standard);
    EXPECT_EQ(Edition::fromRawValue(QStringLiteral("enterprise")), Edition::Kind::Enterprise);
    // The match is exact, case included, and anything unknown gives nullopt, not a default
    // edition. editionFrom() below is more lenient about case.
    EXPECT_EQ(Edition::fromRawValue(QStringLiteral("Enterprise")), std::nullopt);
    EXPECT_EQ(Edition::fromRawValue(QString()), std::nullopt);
}

TEST(Edition, EditionFromTheInformationList)
{
    struct Case {
        const char *name;
        QJsonObject info;
        Edition::Kind edition;
    };
    const QString key = QStringLiteral("RAVLOEdition");
    // Case is ignored but spaces are not trimmed, so " enterprise" is just another unknown word.
    // Whatever is not recognised, a value that isn't text included, falls back to Standard.
    const std::vector<Case> cases{
        {"no key", {}, Edition::Kind::Standard},
        {"enterprise", infoWith(key, QStringLiteral("enterprise")), Edition::Kind::Enterprise},
        {"ENTERPRISE", infoWith(key, QStringLiteral("ENTERPRISE")), Edition::Kind::Enterprise},
        {"Enterprise", infoWith(key, QStringLiteral("Enterprise")), Edition::Kind::Enterprise},
        {"standard", infoWith(key, QStringLiteral("standard")), Edition::Kind::Standard},
        {"another word", infoWith(key, QStringLiteral("pro")), Edition::Kind::Standard},
        {"enterprise with a space", infoWith(key, QStringLiteral(" enterprise")), Edition::Kind::Standard},
        {"empty text", infoWith(key, QString()), Edition::Kind::Standard},
        {"not text", infoWith(key, true), Edition::Kind::Standard},
        {"other keys only", infoWith(QStringLiteral("RAVLOTier"), QStringLiteral("enterprise")),
         Edition::Kind::Standard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Edition::editionFrom(c.info), c.edition);
    }
}

TEST(Edition, SmallTierFromTheInformationListElseTheShippedModel)
{
    struct Case {
        const char *name;
        QJsonObject info;
        std::optional<int> shippedBits;
        bool small;
    };
    const QString key = QStringLiteral("RAVLOTier");
    // Any text under the key settles the matter alone, even an empty one: "standard" with a 4-bit
    // model is not small, and "Small" with an 8-bit model is. Only when the key is missing or
    // holds something other than text does the shipped model decide, and then 4 bits means small,
    // while 8 bits or no model does not.
    const std::vector<Case> cases{
        {"small", infoWith(key, QStringLiteral("small")), std::nullopt, true},
        {"SMALL", infoWith(key, QStringLiteral("SMALL")), std::nullopt, true},
        {"small with an 8-bit model", infoWith(key, QStringLiteral("Small")), 8, true},
        {"other text with a 4-bit model", infoWith(key, QStringLiteral("standard")), 4, false},
        {"empty text with a 4-bit model", infoWith(key, QString()), 4, false},
        {"no key, 4-bit model", {}, 4, true},
        {"no key, 8-bit model", {}, 8, false},
        {"no key, no shipped model", {}, std::nullopt, false},
        {"not text, 4-bit model", infoWith(key, 4), 4, true},
        {"not text, no shipped model", infoWith(key, QJsonArray{QStringLiteral("small")}), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Edition::isSmallFrom(c.info, c.shippedBits), c.small);
    }
}

TEST(Edition, TagAndProductName)
{
    struct Case {
        Edition::Kind edition;
        bool small;
        std::optional<QString> tag;
        QString productName;
    };
    // Enterprise outranks the small tier in both the tag and the name, so `small` changes nothing
    // there. The plain standard edition has no tag at all, which is nullopt and not an empty text.
    const std::vector<Case> cases{
        {Edition::Kind::Enterprise, true, QStringLiteral("ENTERPRISE"), QStringLiteral("RAVLO Enterprise")},
        {Edition::Kind::Enterprise, false, QStringLiteral("ENTERPRISE"), QStringLiteral("RAVLO Enterprise")},
        {Edition::Kind::Standard, true, QStringLiteral("SMALL"), QStringLiteral("RAVLO Small")},
        {Edition::Kind::Standard, false, std::nullopt, QStringLiteral("RAVLO")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Edition::rawValue(c.edition).toStdString() + (c.small ? " small" : ""));
        EXPECT_EQ(Edition::tagFor(c.edition, c.small), c.tag);
        EXPECT_EQ(Edition::productNameFor(c.edition, c.small), c.productName);
    }
}

// The test executable's folder holds no resources/info.json and no models.
TEST(Edition, ThisProcessIsTheStandardEdition)
{
    EXPECT_EQ(Edition::current(), Edition::Kind::Standard);
    EXPECT_FALSE(Edition::isSmall());
    EXPECT_EQ(Edition::tag(), std::nullopt);
    EXPECT_EQ(Edition::productName(), QStringLiteral("RAVLO"));
}

TEST(BundleInfo, BundleFolderHoldsTheRunningExecutable)
{
    const QString folder = BundleInfo::bundleFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(QLatin1Char('/'))) << folder.toStdString();
    // On Linux /proc/self/exe is a link to the running program, which gives the expected folder by
    // a route independent of the current directory.
    EXPECT_EQ(folder, QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath());
    EXPECT_TRUE(BundleInfo::info().isEmpty());
}

class InfoFile : public ::testing::Test {
protected:
    QString write(const QByteArray &bytes)
    {
        const QString path = folder.filePath(QStringLiteral("info.json"));
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes may sit in QFile's buffer until `file` is destroyed on return, which closes
        // and flushes it; the caller therefore reads the complete file.
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(InfoFile, ReadsTheObject)
{
    // The unrelated number under "Other" must not disturb the reading of the two known keys.
    const QJsonObject info =
        BundleInfo::readInfoFile(write(R"({"RAVLOEdition": "enterprise", "RAVLOTier": "small", "Other": 3})"));
    EXPECT_EQ(info.value(QStringLiteral("RAVLOEdition")).toString(), QStringLiteral("enterprise"));
    EXPECT_EQ(info.value(QStringLiteral("RAVLOTier")).toString(), QStringLiteral("small"));
    EXPECT_EQ(Edition::editionFrom(info), Edition::Kind::Enterprise);
    EXPECT_TRUE(Edition::isSmallFrom(info, std::nullopt));
}

TEST_F(InfoFile, UnusableFilesReadAsAnEmptyObject)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The truncated text yields nothing, not the part before the cut. The array is valid JSON but
    // holds no keys, so it counts as unusable too.
    const std::vector<Case> cases{
        {"empty file", ""},
        {"not JSON", "RAVLOEdition=enterprise"},
        {"cut short", R"({"RAVLOEdition": "enter)"},
        {"an array", R"(["RAVLOEdition", "enterprise"])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each write() truncates the same info.json, so no case sees bytes of the one before it.
        EXPECT_TRUE(BundleInfo::readInfoFile(write(c.bytes)).isEmpty());
    }
    // A missing file gives the same empty object as a broken one, so callers get the defaults
    // without handling an error.
    EXPECT_TRUE(BundleInfo::readInfoFile(folder.filePath(QStringLiteral("missing.json"))).isEmpty());
    EXPECT_TRUE(BundleInfo::readInfoFile(folder.path()).isEmpty()); // a folder, not a file
}
