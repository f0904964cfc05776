// The report of a state object on fakes whose engine never started: every engine request fails
// at once (no socket), as in a journey whose engine stopped.

#include "journeys/report/JourneyReport.h"
#include "journeys/report/JourneySnapshot.h"

#include "core/state/tests/FakeComponents.h"
#include "journeys/JourneyLog.h"

#include "clock/fake/ManualClock.h"
#include "base/DictationLog.h"
#include "base/Preferences.h"
#include "base/Telemetry.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace ravlo::journeys {
namespace {

using namespace std::chrono_literals;

// The process id that the tests give both to the fake window and to the report, so that the title
// lookup can match them.
constexpr qint64 kTarget = 4242;

// Wraps the snapshot in a task without a result and stores the answer in the caller's optional,
// which the test can poll. `taken` must outlive the task.
Task<> takeSnapshot(AppState &state, Clock &clock, QObject *context, std::optional<QJsonObject> &taken)
{
    taken = co_await snapshot(state, clock, context, "after learning");
}

// Holds an AppState on fake components, a manual clock and a temporary folder for the files
// involved. A test prepares logs or windows, calls report(), which drives the task to its end, and
// then inspects the file through readReport().
class JourneyReportTest : public ::testing::Test {
protected:
    JourneyReportTest()
    {
        testApplication();
        ravlo::testing::FakeComponents fakes(folder, &preferences);
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        // writeReport asks DictationLog::location() for the path, so the location is redirected
        // into the temporary folder.
        DictationLog::setLocationForTesting(folder.filePath("logs/dictation.log"));
    }
    // The location is process-wide and would otherwise still point into this test's deleted
    // folder.
    ~JourneyReportTest() override { DictationLog::setLocationForTesting(std::nullopt); }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A failed ASSERT leaves only this helper; the calling test goes on. The file is flushed
        // and closed when `file` goes out of scope.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Runs writeReport to its end (the snapshot's pause on the manual clock, the failed
    // requests and the files on their pools); the error that ended it, empty when none.
    std::optional<std::string> report(const QString &path, bool webTitle = false)
    {
        bool ended = false;
        std::optional<std::string> error;
        // The callback writes to locals by reference, so this function has to wait for it before
        // returning.
        start(
            writeReport(*state, log, clock, &context, frontApp, {path, folder.filePath("pad.log")}, kTarget, webTitle),
            [&](std::exception_ptr thrown) {
                ended = true;
                try {
                    // A null pointer means the task ended normally. Rethrowing is the way to get
                    // the typed exception back; only JourneyError is turned into a result.
                    if (thrown)
                        std::rethrow_exception(thrown);
                } catch (const JourneyError &failure) {
                    error = failure.what();
                }
            });
        // Comes after start(), because the pause has to be waiting on the clock before time moves.
        // The 300 ms match the snapshot's pause exactly.
        clock.advance(300ms);
        // The manual clock covers only the pause; the replies and the file work finish on their
        // own, so the end is polled for.
        EXPECT_TRUE(waitUntil([&] { return ended; }));
        return error;
    }

    QJsonObject readReport() const
    {
        QFile file(folder.filePath("report.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Text that is not valid JSON gives an empty object, so the key checks in the tests fail
        // on a damaged report.
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Keeps the matching events in their logged order, which lets tests check the first and second
    // occurrence.
    QJsonArray eventsNamed(const QJsonArray &events, const QString &name) const
    {
        QJsonArray named;
        for (const QJsonValue &event : events) {
            if (event.toObject().value("event") == name)
                named.append(event);
        }
        return named;
    }

    // Declaration order matters: `preferences` takes its path from `folder`, and `log` is built on
    // `clock`, so each must follow what it uses.
    QTemporaryDir folder;
    Preferences preferences{folder.filePath("preferences.json")};
    ManualClock clock;
    std::unique_ptr<AppState> state;
    JourneyLog log{clock};
    FakeFrontApp frontApp;
    QObject context;
};

TEST_F(JourneyReportTest, WithTheEngineStoppedTheReportHasItsSixKeys)
{
    write(folder.filePath("pad.log"), "{\"a\": 1}\n\nplain words\n[2]\n");
    // QFile does not create missing directories, so the folder must exist before the log is
    // written.
    QDir(folder.path()).mkpath("logs");
    write(folder.filePath("logs/dictation.log"), "2025-01-31T09:15:02Z  inserted\n\n");
    // Noted before the report starts, so it must come first in "events", ahead of the closing
    // "memory" note.
    log.note("target", {{"pid", kTarget}});

    ASSERT_EQ(report(folder.filePath("report.json")), std::nullopt);
    const QJsonObject written = readReport();
    EXPECT_EQ(written.keys(), (QStringList{"dictation_log", "dictionary", "events", "noted", "pad", "toasts"}));
    EXPECT_EQ(written.value("dictionary"), QJsonObject());
    EXPECT_EQ(written.value("noted"), QJsonArray());
    EXPECT_EQ(written.value("toasts"), QJsonArray()) << "no toast was shown";
    EXPECT_EQ(written.value("pad"), (QJsonArray{QJsonObject{{"a", 1}}, QJsonArray{2}}));
    EXPECT_EQ(written.value("dictation_log"), QJsonArray{"2025-01-31T09:15:02Z  inserted"});
    const QJsonArray events = written.value("events").toArray();
    // Stops the test before the indexed reads below if an event is missing or extra. The two are
    // "target" and "memory".
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).toObject().value("event"), "target");
    const QJsonObject end = events.at(1).toObject();
    EXPECT_EQ(end.value("event"), "memory");
    EXPECT_EQ(end.value("name"), "end");
    EXPECT_FALSE(end.contains("step"));
    EXPECT_GT(end.value("app_mb").toDouble(), 0.0);
    EXPECT_TRUE(end.contains("model_active_mb"));
    EXPECT_TRUE(end.contains("model_cache_mb"));
    EXPECT_EQ(eventsNamed(events, "web text"), QJsonArray()) << "web titles are off";
}

TEST_F(JourneyReportTest, TheTextIsIndentedWithSortedKeys)
{
    ASSERT_EQ(report(folder.filePath("report.json")), std::nullopt);
    QFile file(folder.filePath("report.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // With no log files written, the arrays print empty. The comparison stops where "events" opens
    // and resumes at "noted", because the memory figures in between vary from run to run.
    EXPECT_TRUE(
        text.startsWith("{\n    \"dictation_log\": [\n    ],\n    \"dictionary\": {\n    },\n    \"events\": [\n"))
        << text.left(120).toStdString();
    EXPECT_TRUE(text.endsWith("    \"noted\": [\n    ],\n    \"pad\": [\n    ],\n    \"toasts\": [\n    ]\n}\n"))
        << text.right(120).toStdString();
}

TEST_F(JourneyReportTest, ASecondWriteAfterAFailedOneHoldsTheEndNotesOfBoth)
{
    // The parent folder is missing, so opening the file fails, but by then the "memory" event is
    // already in the log.
    const std::optional<std::string> failure = report(folder.filePath("no such folder/report.json"));
    ASSERT_TRUE(failure);
    // rfind() with position 0 can match only at the start, so this is a prefix test. The reason
    // after the colon comes from the system and is not compared.
    EXPECT_EQ(failure->rfind("the report could not be written to " +
                                 folder.filePath("no such folder/report.json").toStdString() + ": ",
                             0),
              0u)
        << *failure;
    log.note("failed", {{"error", QString::fromStdString(*failure)}});

    ASSERT_EQ(report(folder.filePath("report.json")), std::nullopt);
    const QJsonArray events = readReport().value("events").toArray();
    const QJsonArray memory = eventsNamed(events, "memory");
    ASSERT_EQ(memory.size(), 2);
    EXPECT_EQ(memory.at(0).toObject().value("name"), "end");
    EXPECT_EQ(memory.at(1).toObject().value("name"), "end");
    // The order is memory, failed, memory: the first attempt's note, the one added above, then the
    // second attempt's note.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.at(1).toObject().value("event"), "failed");
}

TEST_F(JourneyReportTest, AReportReplacesTheFileThere)
{
    // Filler meant to be longer than the new report: if old bytes remained behind it, the JSON
    // would not parse and the key count would be 0 instead of 6.
    write(folder.filePath("report.json"), QByteArray(10000, 'x'));
    ASSERT_EQ(report(folder.filePath("report.json")), std::nullopt);
    EXPECT_EQ(readReport().keys().size(), 6);
}

TEST_F(JourneyReportTest, WithWebTitlesOnTheReportNotesThePageText)
{
    // Listed under the process id that report() passes on, so the title lookup finds this window.
    frontApp.listWindow({kTarget, "pad", "Pad", {}, 0x400001}, "RWP:hello%20world");
    ASSERT_EQ(report(folder.filePath("report.json"), true), std::nullopt);
    const QJsonArray web = eventsNamed(readReport().value("events").toArray(), "web text");
    ASSERT_EQ(web.size(), 1);
    EXPECT_EQ(web.at(0).toObject().value("text"), "hello world");
}

TEST_F(JourneyReportTest, OnlyADecodableTitleWithThePrefixIsNoted)
{
    struct Case {
        std::optional<qint64> target;
        QString title;
        std::optional<QString> noted;
    };
    // The last case asks for process 4243 while the listed window belongs to 4242, so even its
    // decodable title must not be noted.
    const std::vector<Case> cases = {
        {kTarget, "RWP:hello%20world", QString("hello world")},
        {kTarget, "RWP:%zz", std::nullopt},
        {kTarget, "hello world", std::nullopt},
        {kTarget, "", std::nullopt},               // a window without a title
        {std::nullopt, "RWP:hello", std::nullopt}, // no target
        {kTarget + 1, "RWP:another program", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Removes the previous case's window, whose title could otherwise answer for this one.
        frontApp.unlistWindows();
        frontApp.listWindow({kTarget, "pad", "Pad", {}, 0x400001}, c.title);
        // A fresh log for each case, so the event counts below cover this case alone.
        JourneyLog noted(clock);
        recordWebText(noted, frontApp, c.target);
        if (!c.noted) {
            EXPECT_EQ(noted.events().size(), 0);
            continue;
        }
        ASSERT_EQ(noted.events().size(), 1);
        const QJsonObject event = noted.events().at(0).toObject();
        EXPECT_EQ(event.value("event"), "web text");
        EXPECT_EQ(event.value("text"), *c.noted);
        // QJsonObject returns its keys sorted. "t" is added by the log, since recordWebText passes
        // only "text".
        EXPECT_EQ(event.keys(), (QStringList{"event", "t", "text"}));
    }
}

TEST_F(JourneyReportTest, ASnapshotWithTheEngineStoppedIsEmpty)
{
    std::optional<QJsonObject> taken;
    start(takeSnapshot(*state, clock, &context, taken));
    // One millisecond short of the pause: 299 + 1 reaches the 300 ms at which the requests may
    // begin.
    clock.advance(299ms);
    EXPECT_FALSE(taken) << "it waits 300 ms first";
    clock.advance(1ms);
    // The failed requests still come back through futures, so the result is waited for instead of
    // expected right after the clock moves.
    ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
    EXPECT_EQ(
        *taken,
        (QJsonObject{
            {"name", "after learning"}, {"terms", QJsonArray()}, {"noted", QJsonArray()}, {"toasts", QJsonArray()}}));
}

} // namespace
} // namespace ravlo::journeys
