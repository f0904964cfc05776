// Whole dictations against the built bundle (DictationHarness): the application with its real
// engine under the sandbox, the text target in front, right Ctrl held by another X client
// while flite speech plays into the null sink, and the words checked where a user would see
// them (the field), where the engine keeps them (its history) and in the dictation log.

#include "DictationHarness.h"
#include "HarnessTest.h"

#include "services/analytics/testing/TestBatchEndpoint.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

using testing::comparableWords;
using testing::DictationHarness;
using testing::DictationLogFile;
using testing::wordErrorRate;

const QString &kVisit = testing::kVisitSentence;
const QString &kMeeting = testing::kMeetingSentence;
using testing::kMostWordErrors;

// The timeline of one dictation, in the order the run writes it ("stream finished" is not asked
// for: only a build with the in-process model writes it).
const char *const kTimeline[] = {"released",       "context read", "audio encoded", "request sent",
                                 "reply received", "formatted",    "inserted=true"};

class DictationEndToEndTest : public testing::HarnessTest {
protected:
    // The history's entries, newest first.
    QJsonArray history()
    {
        const std::optional<QJsonObject> reply = h().askEngine(QStringLiteral("history"));
        EXPECT_TRUE(reply) << h().report().toStdString();
        return reply ? reply->value(QLatin1String("entries")).toArray() : QJsonArray();
    }
};

std::string words(const QString &text)
{
    return comparableWords(text).join(QLatin1Char(' ')).toStdString();
}

TEST_F(DictationEndToEndTest, HeldTriggerTypesTheSpokenWordsAndTheEngineKeepsThem)
{
    ASSERT_TRUE(h().startApplication()) << h().report().toStdString();
    ASSERT_TRUE(h().startTarget(QStringLiteral("line"))) << h().report().toStdString();
    const std::optional<testing::SpokenSentence> sentence = h().speak(kVisit);
    ASSERT_TRUE(sentence) << h().report().toStdString();
    ASSERT_GT(sentence->speechSeconds, 2.5);
    ASSERT_LT(sentence->speechSeconds, 4.0);

    const std::optional<QString> typed = h().dictate(*sentence, QStringLiteral("line"));
    ASSERT_TRUE(typed) << h().report().toStdString();
    EXPECT_LE(wordErrorRate(kVisit, *typed), kMostWordErrors) << "typed \"" << typed->toStdString() << "\"";

    // The engine kept the dictation: the words typed, the target's name, the recording's length.
    const QJsonArray entries = history();
    ASSERT_EQ(entries.size(), 1) << h().report().toStdString();
    const QJsonObject entry = entries.at(0).toObject();
    EXPECT_EQ(words(entry.value(QLatin1String("text")).toString()), words(*typed));
    EXPECT_EQ(entry.value(QLatin1String("app_name")).toString(), h().targetName());
    EXPECT_FALSE(entry.value(QLatin1String("edited")).toBool(true));
    EXPECT_FALSE(entry.value(QLatin1String("id")).toString().isEmpty());
    const double recorded = entry.value(QLatin1String("duration_s")).toDouble();
    EXPECT_GE(recorded, 0.8 * sentence->speechSeconds);
    EXPECT_LE(recorded, sentence->speechSeconds + 3.0);

    // The dictation log: each step of the timeline once, the steps that follow one another in
    // the order they are made (their marks only grow), and the note of an insertion into the
    // empty, focused line field through the accessibility bus. The field's context is read
    // beside the recording and its encoding, so its mark has no place in that order: on a busy
    // machine it may come after the audio's.
    const DictationLogFile log = DictationLogFile::read(h().dictationLog());
    qint64 previous = 0;
    for (const char *label : kTimeline) {
        SCOPED_TRACE(label);
        EXPECT_EQ(log.count(QString::fromLatin1(label)), 1) << h().report().toStdString();
        if (QLatin1String(label) == QLatin1String("context read"))
            continue;
        if (const auto mark = log.nth(QString::fromLatin1(label), 0)) {
            EXPECT_GE(mark->milliseconds, previous);
            previous = mark->milliseconds;
        }
    }
    // The HUD came up for the dictation on the one screen, the pointer's, and was drawn. (A busy
    // machine can make the harness press the trigger again, which begins another dictation and
    // another showing: each one is on the pointer's screen.)
    const QStringList shown = log.texts().filter(QStringLiteral("hud display="));
    EXPECT_FALSE(shown.isEmpty()) << h().report().toStdString();
    for (const QString &line : shown)
        EXPECT_EQ(line, QStringLiteral("hud display=1 of 1 by=pointer pointer=1")) << h().report().toStdString();
    EXPECT_TRUE(log.texts().filter(QStringLiteral("hud did not appear")).isEmpty()) << h().report().toStdString();
    const QStringList notes = log.insertionNotes();
    ASSERT_EQ(notes.size(), 1) << h().report().toStdString();
    EXPECT_THAT(notes.at(0).toStdString(),
                ::testing::StartsWith(QStringLiteral("insertion app=%1 before=empty after=empty last=none read=empty "
                                                     "leading_space=no via=accessibility")
                                          .arg(h().targetIdentifier())
                                          .toStdString()));

    // SIGTERM ends the application and its engine, which takes its socket away.
    ASSERT_TRUE(h().stopApplication()) << h().report().toStdString();
    EXPECT_FALSE(QFile::exists(h().engineSocket()));
}

TEST_F(DictationEndToEndTest, AfterTheEngineIsKilledItIsRestartedAndDictationWorksAgain)
{
    ASSERT_TRUE(h().startApplication()) << h().report().toStdString();
    ASSERT_TRUE(h().startTarget(QStringLiteral("line"))) << h().report().toStdString();
    const std::optional<qint64> first = h().waitForEngine();
    ASSERT_TRUE(first) << h().report().toStdString();
    const auto before = h().speak(kVisit);
    const auto after = h().speak(kMeeting);
    ASSERT_TRUE(before && after) << h().report().toStdString();

    const std::optional<QString> typedBefore = h().dictate(*before, QStringLiteral("line"));
    ASSERT_TRUE(typedBefore) << h().report().toStdString();
    EXPECT_LE(wordErrorRate(kVisit, *typedBefore), kMostWordErrors) << typedBefore->toStdString();

    // A crash of the engine: the supervisor starts a new one, which loads its model again.
    ASSERT_TRUE(h().killEngine()) << h().report().toStdString();
    const std::optional<qint64> second = h().waitForEngine(first);
    ASSERT_TRUE(second) << h().report().toStdString();
    EXPECT_NE(*second, *first);

    ASSERT_TRUE(h().focus(QStringLiteral("plain"))) << h().report().toStdString();
    const std::optional<QString> typedAfter = h().dictate(*after, QStringLiteral("plain"));
    ASSERT_TRUE(typedAfter) << h().report().toStdString();
    EXPECT_LE(wordErrorRate(kMeeting, *typedAfter), kMostWordErrors) << typedAfter->toStdString();
    EXPECT_EQ(h().fieldText(QStringLiteral("line")), *typedBefore);

    // The new engine has both dictations: the one kept before the crash survived it.
    const QJsonArray entries = history();
    ASSERT_EQ(entries.size(), 2) << h().report().toStdString();
    EXPECT_EQ(words(entries.at(0).toObject().value(QLatin1String("text")).toString()), words(*typedAfter));
    EXPECT_EQ(words(entries.at(1).toObject().value(QLatin1String("text")).toString()), words(*typedBefore));
    EXPECT_EQ(DictationLogFile::read(h().dictationLog()).count(QStringLiteral("inserted=true")), 2);
    EXPECT_EQ(h().enginePid(), second) << "the new engine was replaced again";
}

// The engine killed while it transcribes (frozen first, so that it cannot answer before the
// kill): the dictation waits for the engine the supervisor starts again, sends the recording
// once more and types its words into the field, which has kept the focus.
TEST_F(DictationEndToEndTest, ADictationWhoseEngineIsKilledWhileItTranscribesIsTypedAllTheSame)
{
    ASSERT_TRUE(h().startApplication()) << h().report().toStdString();
    ASSERT_TRUE(h().startTarget(QStringLiteral("line"))) << h().report().toStdString();
    const std::optional<qint64> first = h().waitForEngine();
    ASSERT_TRUE(first) << h().report().toStdString();
    const auto sentence = h().speak(kVisit);
    ASSERT_TRUE(sentence) << h().report().toStdString();

    ASSERT_TRUE(h().freezeEngine()) << h().report().toStdString();
    const std::optional<QString> typed =
        h().dictate(*sentence, QStringLiteral("line"), [this] { return h().killEngine(); });
    ASSERT_TRUE(typed) << h().report().toStdString();
    EXPECT_LE(wordErrorRate(kVisit, *typed), kMostWordErrors) << typed->toStdString();

    const DictationLogFile log = DictationLogFile::read(h().dictationLog());
    EXPECT_EQ(log.count(QStringLiteral("engine lost")), 1) << h().report().toStdString();
    EXPECT_EQ(log.count(QStringLiteral("request sent again")), 1);
    EXPECT_EQ(log.count(QStringLiteral("inserted=true")), 1);
    EXPECT_NE(h().enginePid(), first);
}

// With analytics on, against a local batch endpoint: the launch is reported, every batch keeps to
// the allow-lists, and neither a batch nor the spool left at the quit holds a word that was
// dictated, the target's window title or its application's name.
TEST_F(DictationEndToEndTest, AnalyticsCarryNothingOfWhatWasSaidOrWhere)
{
    testing::TestBatchEndpoint endpoint;
    h().changeEnvironment(QStringLiteral("RAVLO_POSTHOG_KEY"), QStringLiteral("phc_end_to_end_project"));
    h().changeEnvironment(QStringLiteral("RAVLO_POSTHOG_HOST"), endpoint.address());
    h().changeEnvironment(QStringLiteral("RAVLO_TEST_CA_FILE"), endpoint.caFile());
    ASSERT_TRUE(h().startApplication()) << h().report().toStdString();
    ASSERT_TRUE(h().startTarget(QStringLiteral("line"))) << h().report().toStdString();
    const auto sentence = h().speak(kVisit);
    ASSERT_TRUE(sentence) << h().report().toStdString();
    const std::optional<QString> typed = h().dictate(*sentence, QStringLiteral("line"));
    ASSERT_TRUE(typed) << h().report().toStdString();

    const auto sent = [&](const QString &name) -> std::optional<QJsonObject> {
        for (const testing::TestBatchEndpoint::Batch &batch : endpoint.batches())
            for (const QJsonValue &event : batch.json.value(QLatin1String("batch")).toArray())
                if (event.toObject().value(QLatin1String("event")).toString() == name)
                    return event.toObject().value(QLatin1String("properties")).toObject();
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return sent(QStringLiteral("app_launched")).has_value(); }, 60s))
        << h().report().toStdString();
    const QJsonObject launched = *sent(QStringLiteral("app_launched"));
    EXPECT_EQ(launched.value(QLatin1String("trigger")).toString(), QStringLiteral("fn_hold"));
    EXPECT_EQ(launched.value(QLatin1String("precision")).toString(), QStringLiteral("int8/g64"));
    ASSERT_TRUE(h().stopApplication()) << h().report().toStdString();

    QStringList secrets = comparableWords(*typed).filter(QRegularExpression(QStringLiteral("^.{5,}$")));
    ASSERT_FALSE(secrets.isEmpty()) << typed->toStdString();
    secrets << QStringLiteral("Text target") << h().targetName();
    QFile spool(h().dataFolder() + QStringLiteral("/telemetry-spool.json"));
    QList<QByteArray> sentBytes{spool.open(QIODevice::ReadOnly) ? spool.readAll() : QByteArray()};
    for (const testing::TestBatchEndpoint::Batch &batch : endpoint.batches())
        sentBytes << batch.body;
    for (const QByteArray &bytes : sentBytes)
        for (const QString &text : secrets)
            EXPECT_FALSE(QString::fromUtf8(bytes).contains(text, Qt::CaseInsensitive))
                << "\"" << text.toStdString() << "\" in " << bytes.toStdString();
    EXPECT_TRUE(endpoint.violations().isEmpty()) << endpoint.violations().join(u'\n').toStdString();
}

} // namespace
} // namespace ravlo
