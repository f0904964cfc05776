// The document's strict decoding (a table of fixtures: each is either the credits or none),
// the one read per source whoever asks, and the notices file looked for at each call.

#include "CountingReader.h"

#include <shell/acknowledgements/Acknowledgements.h>
#include <shell/acknowledgements/AcknowledgementsSource.h>
#include <tasks/Tasks.h>
#include <ui/testing/UiTest.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using Entry = Acknowledgements::Entry;
using Group = Acknowledgements::Group;

// One row of the decoding table: `what` names the row in a failure message, and `expected` is none
// where the document must be refused.
struct DecodeCase {
    const char *what;
    const char *json;
    std::optional<Acknowledgements> expected;
};

// Shortens the table's expected values; leaving out the footnote means that none is expected.
Acknowledgements credits(QList<Group> groups, std::optional<QString> footnote = std::nullopt)
{
    return {std::move(groups), std::move(footnote)};
}

// Has no changes line, so the rows that use it also check that a missing optional key decodes to
// none.
const Entry kOrt{QStringLiteral("ONNX Runtime"), QStringLiteral("MIT"), QStringLiteral("Microsoft"), std::nullopt};

TEST(AcknowledgementsTest, DecodesOnlyWholeDocumentsWithEveryRequiredKeyAndType)
{
    // The accepted documents come first, then the refused ones. Most of the refused rows break a
    // single rule, so that a failure points at that rule. The last row is an ordinary literal, not
    // a raw one, because \xff has to become a real byte; in a raw literal it would be four plain
    // characters, and the row would test something else.
    const std::vector<DecodeCase> cases = {
        {"every field",
         R"({"groups":[{"title":"Models","entries":[{"name":"Silero VAD","license":"MIT","by":"Silero Team",
             "changes":"Converted to ORT format"}]},{"title":"Software","entries":[
             {"name":"ONNX Runtime","license":"MIT","by":"Microsoft"}]}],"footnote":"Thanks."})",
         credits({{QStringLiteral("Models"),
                   {{QStringLiteral("Silero VAD"), QStringLiteral("MIT"), QStringLiteral("Silero Team"),
                     QStringLiteral("Converted to ORT format")}}},
                  {QStringLiteral("Software"), {kOrt}}},
                 QStringLiteral("Thanks."))},
        {"no groups", R"({"groups":[]})", credits({})},
        {"a group without entries, footnote null", R"({"groups":[{"title":"Fonts","entries":[]}],"footnote":null})",
         credits({{QStringLiteral("Fonts"), {}}})},
        {"by and changes null", R"({"groups":[{"title":"S","entries":[{"name":"Qt","license":"LGPL-3.0",
             "by":null,"changes":null}]}]})",
         credits({{QStringLiteral("S"), {{QStringLiteral("Qt"), QStringLiteral("LGPL-3.0"), {}, {}}}}})},
        {"unknown keys at every level",
         R"({"version":2,"groups":[{"title":"Software","icon":[1,2],"entries":[{"name":"ONNX Runtime",
             "license":"MIT","by":"Microsoft","url":{"a":1}}]}]})",
         credits({{QStringLiteral("Software"), {kOrt}}})},
        {"outside text kept as written", R"({"groups":[{"title":"<b>x</b>","entries":[]}]})",
         credits({{QStringLiteral("<b>x</b>"), {}}})},
        {"license missing in one entry", R"({"groups":[{"title":"S","entries":[{"name":"A","license":"MIT"},
             {"name":"B"}]}]})",
         std::nullopt},
        {"license null (required)", R"({"groups":[{"title":"S","entries":[{"name":"A","license":null}]}]})",
         std::nullopt},
        {"changes a number, deep inside", R"({"groups":[{"title":"A","entries":[]},{"title":"B","entries":[
             {"name":"x","license":"MIT","changes":5}]}]})",
         std::nullopt},
        {"footnote not text", R"({"groups":[],"footnote":["a"]})", std::nullopt},
        {"an entry that is not an object", R"({"groups":[{"title":"S","entries":["Qt"]}]})", std::nullopt},
        {"title a number", R"({"groups":[{"title":1,"entries":[]}]})", std::nullopt},
        {"entries missing", R"({"groups":[{"title":"S"}]})", std::nullopt},
        {"groups an object", R"({"groups":{}})", std::nullopt},
        {"groups missing", R"({"footnote":"x"})", std::nullopt},
        {"groups null", R"({"groups":null})", std::nullopt},
        {"top level an array", R"([{"groups":[]}])", std::nullopt},
        {"not JSON", R"({"groups":[)", std::nullopt},
        {"empty file", "", std::nullopt},
        {"not UTF-8", "{\"groups\":[{\"title\":\"\xff\",\"entries\":[]}]}", std::nullopt},
    };
    for (const DecodeCase &c : cases) {
        // Names the row in the failure message; all rows share one EXPECT line, which could not
        // tell them apart.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Acknowledgements::decode(QByteArray(c.json)), c.expected);
    }
}

// The document the build writes into the bundle decodes, and credits what the bundle ships.
TEST(AcknowledgementsTest, TheBundledDocumentDecodes)
{
    // Takes the same path as the application, FileDocumentReader and then decode(), on the file
    // whose location the build passes in as a macro.
    const auto bytes = FileDocumentReader(QStringLiteral(RAVLO_BUNDLED_ACKNOWLEDGEMENTS)).read();
    // Has to stop the test here, as the next step dereferences the bytes; the same holds for the
    // decoded value below.
    ASSERT_TRUE(bytes);
    const auto decoded = Acknowledgements::decode(*bytes);
    ASSERT_TRUE(decoded);
    QStringList names;
    for (const Group &group : decoded->groups) {
        // decode() accepts a group without entries, so a section left empty by the build would
        // show up only here.
        EXPECT_FALSE(group.entries.isEmpty()) << group.title.toStdString();
        for (const Entry &entry : group.entries)
            names.append(entry.name);
    }
    // Compares whole names, so "Qt" would not stand in for "Qt 6": when a shipped item is renamed
    // or its version in the name changes, this list has to change too.
    for (const char *shipped : {"ONNX Runtime", "Silero VAD v5", "Qt 6", "Inter"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(shipped))) << shipped;
}

class AcknowledgementsSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ui::testing::uiApplication(); }
    void TearDown() override { shared->release(); }

    // Kept by the fixture, so that TearDown() opens a held reader's gate before any source
    // (which waits for its read) is destroyed, even when an assertion ended the test early.
    AcknowledgementsSource &source(std::optional<QByteArray> bytes, QString notices = {})
    {
        // Each source gets a reader of its own, but all readers of a test report to the same
        // `shared`. The returned reference stays good when more sources are added, since the
        // vector moves the pointers and not the sources.
        return *sources.emplace_back(std::make_unique<AcknowledgementsSource>(
            std::make_unique<testing::CountingReader>(bytes, shared), std::move(notices)));
    }

    std::shared_ptr<testing::CountingReader::Shared> shared = std::make_shared<testing::CountingReader::Shared>();
    // Declared after `shared`, so it is destroyed first. Each destructor waits for its source's
    // read, which can end because TearDown() has opened the gate by then.
    std::vector<std::unique_ptr<AcknowledgementsSource>> sources;
};

// However many ask, and whether or not the read has ended, the document is read once and
// every caller gets the same result; a missing document gives none, once as well.
TEST_F(AcknowledgementsSourceTest, ReadsTheDocumentOnceForEveryCaller)
{
    // The missing document is a case of its own: its result is none, and the source must remember
    // that as an answer instead of reading again.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "missing");
        // Both are set before the new source is asked, so the count covers this round alone and
        // its read stops at the gate. The earlier round's read has already ended.
        shared->reads = 0;
        shared->held = true;
        auto &made =
            source(present ? std::optional<QByteArray>(R"({"groups":[{"title":"S","entries":[]}]})") : std::nullopt);
        // With the gate closed, both calls come before there is a result: the first starts the
        // read, the second only joins the waiting callers.
        auto first = made.loaded();
        auto second = made.loaded();
        shared->release();
        first.waitForFinished();
        // The source stores its result before it finishes a waiting future, so this call is sure
        // to come after the read and gets the stored result.
        auto third = made.loaded();
        third.waitForFinished();
        // Three calls, one read: a second read by either of the later callers would make this 2 or
        // more.
        EXPECT_EQ(shared->reads.load(), 1);
        EXPECT_EQ(first.result(), third.result());
        // Nothing waited for the second future; result() itself blocks until it has its value.
        EXPECT_EQ(second.result(), third.result());
        // The comparisons above would also hold if all three were none by mistake, so the presence
        // is checked on its own.
        EXPECT_EQ(third.result().has_value(), present);
    }
}

TEST(AcknowledgementsFileTest, AMissingOrUnreadableFileReadsAsNone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(FileDocumentReader(folder.filePath(QStringLiteral("absent.json"))).read(), std::nullopt);
    // The path exists here, unlike the one above, but there are no bytes to be had from a folder.
    EXPECT_EQ(FileDocumentReader(folder.path()).read(), std::nullopt); // a folder
    QFile file(folder.filePath(QStringLiteral("Acknowledgements.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"groups":[]})");
    // Writes out what QFile still buffers; the reader opens the file separately and might
    // otherwise find it empty.
    file.close();
    // The bytes come back unchanged, which also shows that the folder is readable and that the
    // cases above fail for their own reasons.
    EXPECT_EQ(FileDocumentReader(file.fileName()).read(), QByteArray(R"({"groups":[]})"));
}

// The notices are looked for at each call: a file that comes or goes is seen at once.
TEST_F(AcknowledgementsSourceTest, LooksForTheNoticesAtEachCall)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Licenses.txt"));
    // Needs no document, because loaded() is not called and so no read starts.
    auto &made = source(std::nullopt, path);
    EXPECT_EQ(made.fullNotices(), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough: fullNotices() checks that a file is there, not what it holds.
    file.close();
    EXPECT_EQ(made.fullNotices(), QUrl::fromLocalFile(path));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(made.fullNotices(), std::nullopt);
    // A source made without a notices path gives none as well.
    EXPECT_EQ(source(std::nullopt, {}).fullNotices(), std::nullopt);
}

} // namespace
} // namespace ravlo::shell
