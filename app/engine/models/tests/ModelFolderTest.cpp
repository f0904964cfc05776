// The model-folder search of both hosts (bundle first, the data folder only outside release
// builds, candidates without the model file passed over) and the preview's transcript lines.

#include "engine/models/GraniteCore.h"
#include "engine/models/LumoPreview.h"
#include "engine/models/TranscriptLines.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace ravlo {
namespace {

// Creates an empty file and the folders above it. Since the model files here have no content, the
// search can only go by their presence. The ASSERT macros need a void function and return from
// this helper only, so a caller carries on after a failure, with the test already marked as
// failed.
void touch(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

void makeFolder(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path));
}

// Which candidate a search should return; none stands for std::nullopt.
enum class Found { bundle, data, none };

struct SearchCase {
    const char *name;
    // What the bundle and the data folder hold: "model" (the folder with its file), "empty" (the
    // folder without it), "" (nothing); "unknown": the base folder cannot be determined.
    const char *bundle;
    const char *data;
    // Passed to the search as its last argument. When true, the data folder is not considered,
    // even if it is the only one with a model.
    bool release;
    Found found;
};

// Both hosts run through every row. The rows with an unknown base matter because an empty base
// joined with "/models/granite" would otherwise name a folder at the root of the file system.
const SearchCase kSearchCases[] = {
    {"bundle wins over data", "model", "model", false, Found::bundle},
    {"bundle wins in release", "model", "model", true, Found::bundle},
    {"data when the bundle has none", "", "model", false, Found::data},
    {"data skipped in release", "", "model", true, Found::none},
    {"bundle folder without the file is passed over", "empty", "model", false, Found::data},
    {"both without the file", "empty", "empty", false, Found::none},
    {"nothing anywhere", "", "", false, Found::none},
    {"unknown bundle folder", "unknown", "model", false, Found::data},
    {"unknown data folder", "", "unknown", false, Found::none},
};

// What differs between the hosts. The two searches share one signature (bundle base, data base,
// release), so a single loop can test both.
struct Host {
    const char *name;
    const char *bundlePath;
    const char *dataPath;
    const char *file;
    std::function<std::optional<QString>(const QString &, const QString &, bool)> search;
};

// The preview's folder is named differently in the bundle and in the data folder, so the two paths
// are kept apart.
const Host kHosts[] = {
    {"recognizer", "models/granite", "models/granite", "model.safetensors", &GraniteCore::modelDirectoryIn},
    {"preview", "models/preview", "models/preview-lumo", "encoder.ort", &LumoPreview::modelDirectoryIn},
};

// Lays out one base folder: "" for the empty text (unknown), else the base's path.
QString layOut(const QString &base, const char *holds, const QString &path, const QString &file)
{
    // With "" neither branch creates anything, yet the base path is still returned: the location
    // is known but does not exist on disk. That differs from "unknown", where the search gets an
    // empty string.
    const QString kind = QString::fromLatin1(holds);
    if (kind == QLatin1String("unknown"))
        return {};
    if (kind == QLatin1String("model"))
        touch(base + QLatin1Char('/') + path + QLatin1Char('/') + file);
    else if (kind == QLatin1String("empty"))
        makeFolder(base + QLatin1Char('/') + path);
    return base;
}

TEST(ModelFolderSearch, FindsTheFirstCandidateHoldingTheModelFile)
{
    for (const Host &host : kHosts) {
        for (const SearchCase &c : kSearchCases) {
            SCOPED_TRACE(std::string(host.name) + ": " + c.name);
            // A new root for each combination, so files laid out for one case cannot satisfy the
            // next.
            QTemporaryDir root;
            ASSERT_TRUE(root.isValid());
            const QString bundle = layOut(root.filePath(QStringLiteral("bundle")), c.bundle,
                                          QString::fromLatin1(host.bundlePath), QString::fromLatin1(host.file));
            const QString data = layOut(root.filePath(QStringLiteral("data")), c.data,
                                        QString::fromLatin1(host.dataPath), QString::fromLatin1(host.file));
            // Stays empty for Found::none. For the preview with Found::data it becomes the data
            // base followed by "/models/preview-lumo": the folder, not the file in it.
            std::optional<QString> expected;
            if (c.found == Found::bundle)
                expected = bundle + QLatin1Char('/') + QString::fromLatin1(host.bundlePath);
            else if (c.found == Found::data)
                expected = data + QLatin1Char('/') + QString::fromLatin1(host.dataPath);
            EXPECT_EQ(host.search(bundle, data, c.release), expected);
        }
    }
}

TEST(ModelFolderSearch, EachHostLooksForItsOwnFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bundle = root.filePath(QStringLiteral("bundle"));
    // The preview's marker in the recognizer's folder and the other way round.
    touch(bundle + QStringLiteral("/models/granite/encoder.ort"));
    // Both folders exist and hold a file, but each the other host's, so a search that checked only
    // for the folder, or accepted either name, would fail here.
    touch(bundle + QStringLiteral("/models/preview/model.safetensors"));
    // The empty data base counts as unknown, which leaves the bundle as the only candidate.
    EXPECT_EQ(GraniteCore::modelDirectoryIn(bundle, {}, false), std::nullopt);
    EXPECT_EQ(LumoPreview::modelDirectoryIn(bundle, {}, false), std::nullopt);
}

TEST(TranscriptLines, TrimsDropsBlankLinesAndJoinsWithOneLineBreak)
{
    // Trimming works on the ends of each entry: "  hello \n" becomes "hello", and an entry of only
    // spaces, breaks or a no-break space disappears without leaving an empty line. What lies
    // inside an entry is kept, so "two  three" keeps both spaces and "a\n\nb" its blank line.
    const struct {
        QStringList lines;
        QString text;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("hello world")}, QStringLiteral("hello world")},
        {{QStringLiteral("  hello \n"), QStringLiteral("\tworld\r\n")}, QStringLiteral("hello\nworld")},
        {{QStringLiteral("   "), QStringLiteral("\n\n"), QString(), QStringLiteral("one")}, QStringLiteral("one")},
        {{QStringLiteral("one"), QStringLiteral(" \u00a0"), QStringLiteral("two  three")},
         QStringLiteral("one\ntwo  three")},
        {{QStringLiteral("a\n\nb")}, QStringLiteral("a\n\nb")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranscriptLines::joined(c.lines), c.text) << c.lines.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace ravlo
