/*
 * Drives a real Vocabulary against a fake engine on a socket and checks what it sends, what it
 * shows and when. Corrections come in two ways, from a watched session that settles or from
 * reportCorrection on a history entry, and both end in a record_edit request whose reply decides
 * the toasts. One ManualClock times the announcements, RecordingSessions stands in for the watch,
 * and FakeEngine numbers the requests so that a test can answer them late or out of order. Since
 * requests and replies are asynchronous, tests wait with waitUntil, and several call barrier()
 * before claiming that nothing more was sent.
 */
#include "core/dictation/Vocabulary.h"

#include "base/DictationLog.h"
#include "base/Preferences.h"
#include "base/tests/LogCapture.h"
#include "core/state/AppState.h"
#include "core/state/tests/FakeComponents.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"

#include "access/FocusedField.h"
#include "activity/fake/FakeProcessActivity.h"
#include "audio/fake/FakeMicrophone.h"
#include "clock/fake/ManualClock.h"
#include "engine/protocol/tests/QtPrinters.h"
#include "engine/supervisor/EngineIdentity.h"
#include "keys/fake/FakeKeys.h"
#include "sound/fake/FakeSoundPlayer.h"
#include "spelling/Spelling.h"
#include "typing/insertion/AccessibilityContext.h"

#include "DictationFakes.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::FakeEngine;
using ravlo::testing::RecordingSessions;
using ravlo::testing::Started;

namespace {

// One toast as it was shown. The time and the dictionary size are taken at that moment, so a test
// can check afterwards that the delay had passed and the refresh had already happened.
struct Shown {
    QString heard;
    QString meant;
    bool noted = false;
    Clock::Instant at;
    std::size_t termsKnown = 0; // learned terms in the dictionary when the toast was shown
};

// The clock pointer must be set before the first show(), which dereferences it. The terms callback
// may stay empty, and then termsKnown is 0.
class RecordingToast final : public LearnedToast {
public:
    void show(const QString &heard, const QString &meant, bool noted) override
    {
        shown.push_back({heard, meant, noted, clock->now(), terms ? terms() : 0});
    }

    ManualClock *clock = nullptr;
    std::function<std::size_t()> terms;
    std::vector<Shown> shown;
};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject pair(const char *heard, const char *meant)
{
    return {{"heard", heard}, {"meant", meant}};
}

// Without a second argument the reply still carries "noted", as an empty array. Replies that lack
// a member or give it the wrong type are built by hand in the test of malformed pairs.
QByteArray editReply(const QJsonArray &learned, const QJsonArray &noted = {})
{
    return json({{"ok", true}, {"learned", learned}, {"noted", noted}});
}

// Raw replies without any payload. kOk also serves as a record_edit reply that names no learned or
// noted words.
const QByteArray kOk = R"({"ok":true})";
const QByteArray kFailed = R"({"ok":false,"error":"database is locked"})";

// Each word gets its upper-case form as the meaning, so "jon" yields the term jon to JON. All
// terms are enabled, which is why "active" equals their number.
QByteArray dictionaryReply(const QStringList &heard)
{
    QJsonArray terms;
    for (const QString &word : heard)
        terms.append(QJsonObject{{"heard", word},
                                 {"meant", word.toUpper()},
                                 {"count", 2},
                                 {"pinned", false},
                                 {"enabled", true},
                                 {"reason", "fixed twice"}});
    return json({{"ok", true}, {"terms", terms}, {"active", terms.size()}});
}

QByteArray candidatesReply(const QStringList &heard)
{
    QJsonArray candidates;
    for (const QString &word : heard)
        candidates.append(QJsonObject{{"heard", word}, {"meant", word.toUpper()}, {"count", 1}, {"reason", "once"}});
    return json({{"ok", true}, {"candidates", candidates}});
}

// The text differs from what the tests put in the state themselves, and so does the id "e9" of the
// standing answer, so a list that came from the engine can be told from a local one.
QByteArray historyReply(const QStringList &ids)
{
    QJsonArray entries;
    for (const QString &id : ids)
        entries.append(QJsonObject{{"id", id},
                                   {"created_at", 1767258000},
                                   {"text", "from the engine"},
                                   {"duration_s", 2.0},
                                   {"latency_s", 0.4},
                                   {"edited", false}});
    return json({{"ok", true}, {"entries", entries}});
}

// The date is 2026-01-01 09:00:00 UTC, the same second that historyReply gives and that the
// expected log lines show for the manual clock.
HistoryEntry entry(const char *id, const char *text)
{
    HistoryEntry made;
    made.id = id;
    made.text = text;
    made.date = QDateTime::fromSecsSinceEpoch(1767258000);
    return made;
}

// Takes the entry by value, so the caller's entry stays unmarked and both forms can be used in one
// expectation.
HistoryEntry edited(HistoryEntry entry)
{
    entry.edited = true;
    return entry;
}

// The state object on fakes, talking to a FakeEngine on its engine socket, with a Vocabulary
// on recording sessions and toast. Accessibility is trusted unless a test says otherwise;
// the spelling verdicts are the fixture's.
class VocabularyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    // Order matters here: the state must exist before the engine, which listens on the
    // supervisor's socket path, and the standing answers and the toast's clock must be in place
    // before the Vocabulary that uses them is made. No standing answer is given for record_edit,
    // so a test decides when each of those is answered.
    VocabularyTest()
    {
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        AppState::Components &components = fakes.components;
        // Reads the member at each call, so setTrusted can change the answer later. The state
        // takes up a new value when refreshPermissions runs.
        components.permissions.accessibilityTrusted = [this] { return trusted; };
        components.permissions.queryMicrophone = [](std::function<void(bool)> answer) { answer(true); };
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(components));
        state->refreshPermissions();

        // The engine is this process: the transport's peer check compares with our own pid.
        EngineIdentity::shared().setPid(::getpid());
        DictationLog::setLocationForTesting(logFile());
        engine = std::make_unique<FakeEngine>(state->supervisor().socketPath().toStdString());
        engine->answerAlways("dictionary", dictionaryReply({"jon"}));
        engine->answerAlways("term_candidates", candidatesReply({"teh"}));
        engine->answerAlways("history", historyReply({"e9"}));
        engine->answerAlways("ping", kOk);

        toast.clock = &clock;
        // Looks the vocabulary up at each call, because makeVocabulary may replace it. Before the
        // first successful refresh there is no dictionary and the count is 0.
        toast.terms = [this] {
            return vocabulary && vocabulary->dictionary() ? vocabulary->dictionary()->terms.size() : 0;
        };
        makeVocabulary(scriptedHooks());
    }

    // The vocabulary goes first, while the state, sessions and toast it refers to still exist. The
    // engine identity and the log location are shared by the whole process, so they are cleared to
    // keep them from reaching the next test.
    ~VocabularyTest() override
    {
        vocabulary.reset();
        engine.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        DictationLog::setLocationForTesting(std::nullopt);
    }

    // Both hooks read the fixture when they are called, not when they are made. The focused
    // element is asked for in the background, so a test sets freshElement before it starts the
    // watch. The verdicts are the same map whatever the texts are; the texts themselves are kept
    // in judged.
    Vocabulary::Hooks scriptedHooks()
    {
        Vocabulary::Hooks hooks;
        hooks.focusedElement = [this] { return freshElement; };
        hooks.spellingVerdicts = [this](const QString &before, const QString &after) {
            judged.emplace_back(before, after);
            return verdicts;
        };
        return hooks;
    }

    void makeVocabulary(Vocabulary::Hooks hooks)
    {
        // The old one is destroyed before the new one is built. A plain assignment would build
        // first, and for a moment two of them would share the same sessions, toast and state.
        vocabulary.reset();
        vocabulary = std::make_unique<Vocabulary>(*state, clock, sessions, toast, std::move(hooks));
    }

    QString logFile() const { return folder.filePath("dictation.log"); }

    // A missing file and an empty one both give an empty list, so "nothing was logged" holds even
    // when the log was never created.
    QStringList logLines() const
    {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Changing the flag alone is not enough: the state has to ask for the permission again before
    // the code under test can see it.
    void setTrusted(bool isTrusted)
    {
        trusted = isTrusted;
        state->refreshPermissions();
    }

    // Copies the current settings and changes one field, so the others keep their values when the
    // whole set is written back.
    void setLearning(bool on)
    {
        Settings settings = state->settings();
        settings.learnFromCorrections = on;
        state->setSettings(settings);
    }

    // A round trip started after everything the code under test has sent so far, and waited
    // for: requests it started before are in the engine's list by the time it has ended.
    void barrier()
    {
        bool done = false;
        // The constructor gave ping a standing answer, so this ends without help from the test,
        // even while other requests are held unanswered.
        state->requests().rawRequest("ping", {}, 10).then(state.get(), [&](const auto &) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Runs `start` with a completion and waits for it.
    void runToEnd(const std::function<void(std::function<void()>)> &start)
    {
        // The completion writes to this local, which is why the wait below has to finish inside
        // the function. `start` may answer requests itself, since the wait begins after it
        // returns.
        bool done = false;
        start([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Each pair holds the engine's number for the request and the request itself. That number is
    // what engine->answer takes; it need not equal the position in this list, because other
    // requests are received too.
    std::vector<std::pair<std::size_t, FakeEngine::Received>> edits() const { return engine->received("record_edit"); }

    // The number of the last "record_edit" received for `utteranceID`.
    std::size_t numberOf(const QString &utteranceID) const
    {
        // Later matches overwrite earlier ones, so the last request wins when an utterance was
        // reported more than once.
        std::optional<std::size_t> number;
        for (const auto &[index, request] : edits())
            if (request.params.value("utterance_id") == utteranceID)
                number = index;
        // Throws because a fatal gtest assertion can stand only in a function that returns void.
        // The exception fails the test with the id that was looked for.
        if (!number)
            throw std::logic_error("no record_edit of " + utteranceID.toStdString());
        return *number;
    }

    // Members are destroyed in reverse order, so the ones declared early outlive those built on
    // them: the folder and clock outlive the preferences, which outlive the state that was given a
    // pointer to them.
    QTemporaryDir folder;
    ManualClock clock;
    std::unique_ptr<Preferences> preferences;
    bool trusted = true;
    std::unique_ptr<AppState> state;
    std::unique_ptr<FakeEngine> engine;
    RecordingSessions sessions;
    RecordingToast toast;
    std::shared_ptr<const FocusedField> freshElement;
    // The spelling answer for every edit under the scripted hooks: jon is no English word, john is
    // one.
    QMap<QString, bool> verdicts{{"jon", false}, {"john", true}};
    std::vector<std::pair<QString, QString>> judged;
    std::unique_ptr<Vocabulary> vocabulary;
};

// What the "english" member of a request must hold under the fixture's verdicts. It has to match
// the initial value of `verdicts`, and it appears even for edits without these words.
const QJsonObject kVerdictsSent{{"jon", false}, {"john", true}};

// --- the correction watch ---

TEST_F(VocabularyTest, TheWatchOpensASessionOnTheContextsFieldOrTheOneFocusedNow)
{
    // Two separate objects, so the recorded sessions tell which one was used. freshElement is set
    // before the first watch on purpose: u1 must still get the context's field although a fresh
    // one could be had.
    const auto contextField = std::make_shared<const FocusedField>();
    freshElement = std::make_shared<const FocusedField>();
    AppContext context;
    context.bundleIdentifier = "org.example.Notes";
    context.focusedField = contextField;

    vocabulary->watchForCorrection("u1", "hello world", context);
    // With neither a field nor an identifier, the watch falls back to the hook's field, and "?"
    // takes the place of the application. A missing identifier alone does not stop a watch.
    context.focusedField = nullptr;
    context.bundleIdentifier = std::nullopt;
    vocabulary->watchForCorrection("u2", "again", context);
    ASSERT_TRUE(waitUntil([&] { return sessions.started.size() == 2; }))
        << "the focused field is asked in the background";

    EXPECT_EQ(sessions.started, (std::vector<Started>{{"u1", "hello world", contextField, "org.example.Notes"},
                                                      {"u2", "again", freshElement, "?"}}));
    EXPECT_TRUE(logLines().isEmpty());
}

// The rows that break several rules at once pin the order of the checks: Accessibility first, then
// empty text, then a secure field. The first row breaks all three and must report only the missing
// Accessibility.
TEST_F(VocabularyTest, ARefusedWatchLogsItsReasonAndOpensNoSession)
{
    // Any member of the set will do. Its row leaves the secure flag false, so the refusal can come
    // from the identifier alone.
    const QString sensitive = *AccessibilityContext::sensitiveBundleIdentifiers().cbegin();
    struct Case {
        const char *name;
        bool trusted;
        QString inserted;
        std::optional<QString> app;
        bool secure;
        bool focused;
        QString line;
    };
    const std::vector<Case> cases{
        {"not trusted wins over empty text and a secure field", false, "", "org.example.Notes", true, true,
         "app=org.example.Notes reason=no Accessibility"},
        {"not trusted", false, "hi", "org.example.Notes", false, true, "app=org.example.Notes reason=no Accessibility"},
        {"nothing inserted wins over a secure field", true, "", "org.example.Notes", true, true,
         "app=org.example.Notes reason=nothing inserted"},
        {"a secure field", true, "hi", "org.example.Notes", true, true, "app=org.example.Notes reason=a secure field"},
        {"a sensitive application", true, "hi", sensitive, false, true, "app=" + sensitive + " reason=a secure field"},
        {"no identifier", true, "hi", std::nullopt, true, true, "app=? reason=a secure field"},
        {"no focused field, none found afresh", true, "hi", "org.example.Notes", false, false,
         "app=org.example.Notes reason=no focused field"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts without a log, so the single line expected below cannot come from an
        // earlier row.
        QFile::remove(logFile());
        setTrusted(row.trusted);
        AppContext context;
        context.bundleIdentifier = row.app;
        context.isSecureField = row.secure;
        if (row.focused)
            context.focusedField = std::make_shared<const FocusedField>();

        vocabulary->watchForCorrection("u1", row.inserted, context);
        // Waited for because the last row learns that there is no field only after the background
        // lookup; freshElement is null in this test.
        EXPECT_TRUE(waitUntil([&] { return !logLines().isEmpty(); }));

        EXPECT_TRUE(sessions.started.empty());
        EXPECT_EQ(logLines(), QStringList{"2026-01-01T09:00:00Z  correction watch not started " + row.line});
    }
}

TEST_F(VocabularyTest, WithLearningOffNothingIsWatchedOrLoggedButHistoryEditsAreStillSent)
{
    // Learning is switched off while Accessibility is still trusted, so the first watch would
    // otherwise start a session. The second would otherwise be refused with a line, so between
    // them they show that the setting is looked at before the refusal reasons.
    setLearning(false);
    AppContext context;
    context.bundleIdentifier = "org.example.Notes";
    context.focusedField = std::make_shared<const FocusedField>();
    vocabulary->watchForCorrection("u1", "hello", context);
    setTrusted(false);
    vocabulary->watchForCorrection("u2", "hello", context); // would be refused with a log line

    EXPECT_TRUE(sessions.started.empty());
    EXPECT_TRUE(logLines().isEmpty());

    engine->answerAlways("record_edit", kOk);
    state->setHistory({entry("e1", "meet jon"), entry("e2", "other")});
    // The edit goes out although learning is off and Accessibility is no longer trusted. "before"
    // is not passed in: it is found in the state's history by the id, here "meet jon".
    runToEnd([&](auto done) { vocabulary->reportCorrection("e1", "meet John", done); });

    const auto sent = edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second.params, (QJsonObject{{"utterance_id", "e1"},
                                                  {"before", "meet jon"},
                                                  {"after", "meet John"},
                                                  {"source", "history"},
                                                  {"english", kVerdictsSent}}));
    // The spelling hook gets the same two texts that the request carries, and it is asked once.
    EXPECT_EQ(judged, (std::vector<std::pair<QString, QString>>{{"meet jon", "meet John"}}));
}

// --- in-place reports ---

TEST_F(VocabularyTest, ReportsOfOneUtteranceGoOutInTurnAndOnlyTheLastReplyIsAnnounced)
{
    // Both reports arrive before any reply. The first is sent, and the second has to queue behind
    // it.
    sessions.settle("u1", "jon said", "John said");
    sessions.settle("u1", "jon said", "John sad");

    ASSERT_TRUE(waitUntil([&] { return edits().size() == 1; }));
    // This wait is meant to run out: for 150 ms of real time no second request may appear.
    EXPECT_FALSE(waitUntil([&] { return edits().size() > 1; }, 150ms)) << "the second waits for the first reply";
    EXPECT_EQ(edits()[0].second.params, (QJsonObject{{"utterance_id", "u1"},
                                                     {"before", "jon said"},
                                                     {"after", "John said"},
                                                     {"source", "in_place"},
                                                     {"english", kVerdictsSent}}));
    EXPECT_EQ(judged.size(), 2u) << "the verdicts are taken when the report arrives";

    const Clock::Instant firstReply = clock.now();
    engine->answer(edits()[0].first, editReply({pair("jon", "John")}));
    ASSERT_TRUE(waitUntil([&] { return edits().size() == 2; }));
    EXPECT_EQ(edits()[1].second.params.value("after"), "John sad");
    // The first reply sets a due time although the second report is still under way. That reply at
    // T gives T+3 s.
    EXPECT_EQ(vocabulary->announcementDue("u1"), firstReply + 3s);

    clock.advance(1s);
    const Clock::Instant secondReply = clock.now();
    engine->answer(edits()[1].first, editReply({pair("sad", "said")}));
    // The second reply comes at T+1 s and moves the due time to T+4 s, which drops the first pair.
    ASSERT_TRUE(waitUntil([&] { return vocabulary->announcementDue("u1") == secondReply + 3s; }));

    // Now at T+3.999 s, past the T+3 s of the first reply and 1 ms short of the second. The
    // dictionary is fetched just before a toast, so a count of 0 shows that no announcement has
    // begun.
    clock.advance(2999ms);
    barrier();
    EXPECT_EQ(engine->count("dictionary"), 0u);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !toast.shown.empty(); }));
    // Lets a stray second announcement come to light before the toasts are counted.
    barrier();
    ASSERT_EQ(toast.shown.size(), 1u);
    EXPECT_EQ(toast.shown[0].heard, "sad");
    EXPECT_EQ(toast.shown[0].meant, "said");
    EXPECT_EQ(toast.shown[0].at, secondReply + 3s);
    EXPECT_EQ(engine->count("dictionary"), 1u);
    EXPECT_EQ(vocabulary->announcementDue("u1"), std::nullopt);
}

// With T as the start, u2 is answered at T and u1 at T+1 s, so they fall due at T+3 s and T+4 s.
// The utterance sent later is thus announced first, and neither reply moves the other's time.
TEST_F(VocabularyTest, ReportsOfTwoUtterancesAreSentAndAnnouncedIndependently)
{
    sessions.settle("u1", "a", "A");
    sessions.settle("u2", "b", "B");
    ASSERT_TRUE(waitUntil([&] { return edits().size() == 2; })) << "neither waits for the other";
    const Clock::Instant start = clock.now();
    // Looked up by utterance, not by position, because the test does not rely on the order in
    // which the two requests arrive.
    engine->answer(numberOf("u2"), editReply({pair("b", "B")}));
    ASSERT_TRUE(waitUntil([&] { return vocabulary->announcementDue("u2").has_value(); }));
    clock.advance(1s);
    engine->answer(numberOf("u1"), editReply({pair("a", "A")}));
    ASSERT_TRUE(waitUntil([&] { return vocabulary->announcementDue("u1").has_value(); }));
    EXPECT_EQ(vocabulary->announcementDue("u2"), start + 3s);
    EXPECT_EQ(vocabulary->announcementDue("u1"), start + 4s);

    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return toast.shown.size() == 1; }));
    EXPECT_EQ(toast.shown[0].heard, "b");
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return toast.shown.size() == 2; }));
    EXPECT_EQ(toast.shown[1].heard, "a");
    EXPECT_EQ(toast.shown[1].at, start + 4s);
}

// The first reply is due at T+3 s, but a new report at T+1 s cancels it at once. Its own reply
// fails, and the pair from the first reply must not come back.
TEST_F(VocabularyTest, ANewReportSilencesTheWaitingAnnouncementAndAFailedReplyShowsNothing)
{
    sessions.settle("u1", "jon", "John");
    ASSERT_TRUE(waitUntil([&] { return edits().size() == 1; }));
    engine->answer(edits()[0].first, editReply({pair("jon", "John")}));
    ASSERT_TRUE(waitUntil([&] { return vocabulary->announcementDue("u1").has_value(); }));

    clock.advance(1s);
    sessions.settle("u1", "jon", "Jon");
    EXPECT_EQ(vocabulary->announcementDue("u1"), std::nullopt) << "silenced when the report arrives";
    ASSERT_TRUE(waitUntil([&] { return edits().size() == 2; }));
    const Clock::Instant failed = clock.now();
    engine->answer(edits()[1].first, kFailed);
    // A failed reply still sets a due time, here T+4 s. It is an announcement with nothing in it:
    // when it falls due it is cleared, with no refresh and no toast.
    ASSERT_TRUE(waitUntil([&] { return vocabulary->announcementDue("u1") == failed + 3s; }));

    clock.advance(10s);
    barrier();
    EXPECT_TRUE(toast.shown.empty());
    EXPECT_EQ(engine->count("dictionary"), 0u);
    EXPECT_EQ(vocabulary->announcementDue("u1"), std::nullopt);
}

// Covers the three kinds of work that could outlive the object: u1 has an announcement waiting on
// the clock, u2 has a request without a reply, and u3 is reported after the object is gone.
TEST_F(VocabularyTest, NothingRunsOnOnceTheVocabularyIsGone)
{
    sessions.settle("u1", "jon", "John");
    sessions.settle("u2", "teh", "the");
    ASSERT_TRUE(waitUntil([&] { return edits().size() == 2; }));
    engine->answer(numberOf("u1"), editReply({pair("jon", "John")}));
    ASSERT_TRUE(waitUntil([&] { return vocabulary->announcementDue("u1").has_value(); }));

    vocabulary.reset();
    engine->answer(numberOf("u2"), editReply({pair("teh", "the")}));
    sessions.settle("u3", "a", "b");
    clock.advance(10s);
    // Goes through the state's own requests, so it still works without a vocabulary. Anything sent
    // in spite of the destruction would show in the engine's list by now.
    barrier();

    EXPECT_EQ(edits().size(), 2u);
    EXPECT_EQ(engine->count("dictionary"), 0u);
    EXPECT_TRUE(toast.shown.empty());
}

// Empty hooks leave the Vocabulary with its own spell checker. Both words that changed get a
// verdict; "cat" stands in both texts and must not be sent.
TEST_F(VocabularyTest, TheDefaultVerdictsJudgeTheChangedWordsWithTheSpellChecker)
{
    // The expected verdicts come from real spelling data, so the test has nothing to compare when
    // that data does not load.
    if (const auto problem = createSpelling()->loadProblem())
        RAVLO_HARNESS_MISSING(problem->toStdString());
    makeVocabulary({});
    sessions.settle("u1", "teh cat", "the cat");

    ASSERT_TRUE(waitUntil([&] { return edits().size() == 1; }));
    EXPECT_EQ(edits()[0].second.params.value("english").toObject(), (QJsonObject{{"teh", false}, {"the", true}}));
    EXPECT_NE(edits()[0].second.line.find(R"("english":{"teh":false,"the":true})"), std::string::npos)
        << "JSON Booleans: " << edits()[0].second.line;
}

// --- the History pane ---

TEST_F(VocabularyTest, AHistoryEditMarksTheEntryAndAnnouncesTheLearnedThenTheNotedWord)
{
    // Two entries share the id e1. Only the first is marked as edited, and its text is the
    // "before" that is sent.
    state->setHistory({entry("e1", "teh jon"), entry("e1", "duplicate"), entry("e2", "other")});
    runToEnd([&](auto done) {
        vocabulary->reportCorrection("e1", "the John", done);
        EXPECT_EQ(state->history(),
                  (QList<HistoryEntry>{edited(entry("e1", "teh jon")), entry("e1", "duplicate"), entry("e2", "other")}))
            << "marked at once; its text stays until the next refresh";
        // The request is answered inside this callback because runToEnd begins its wait for the
        // completion only after the callback returns, and record_edit has no standing answer.
        ASSERT_TRUE(waitUntil([&] { return edits().size() == 1; }));
        EXPECT_EQ(edits()[0].second.params.value("before"), "teh jon");
        engine->answer(edits()[0].first, editReply({pair("jon", "John")}, {pair("teh", "the")}));
    });

    const Clock::Instant answered = clock.now();
    ASSERT_TRUE(waitUntil([&] { return toast.shown.size() == 1; }));
    EXPECT_EQ(toast.shown[0].heard, "jon");
    EXPECT_EQ(toast.shown[0].meant, "John");
    EXPECT_FALSE(toast.shown[0].noted);
    EXPECT_EQ(toast.shown[0].at, answered) << "History-pane replies are announced without delay";
    // The standing answer holds one term, and before any refresh the count would be 0. So 1 shows
    // that the new dictionary had arrived when the toast appeared.
    EXPECT_EQ(toast.shown[0].termsKnown, 1u) << "the dictionary is refreshed before the toast";
    EXPECT_EQ(engine->count("dictionary"), 1u);
    EXPECT_EQ(engine->count("term_candidates"), 1u);

    // The second word follows 6.3 s after the first. It is checked right after the clock moves,
    // without a wait, since it is expected to appear during advance() itself.
    clock.advance(6299ms);
    EXPECT_EQ(toast.shown.size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(toast.shown.size(), 2u);
    EXPECT_EQ(toast.shown[1].heard, "teh");
    EXPECT_EQ(toast.shown[1].meant, "the");
    EXPECT_TRUE(toast.shown[1].noted);
    EXPECT_EQ(vocabulary->announcementDue("e1"), std::nullopt) << "History-pane edits are not chained";
}

// A member of the wrong type counts as absent, and a bad element does not spoil its neighbours. In
// the first row "noted" is an object where an array is needed, so n is not shown, and of six
// learned elements only a and d have two strings.
TEST_F(VocabularyTest, OnlyWellFormedPairsOfTheReplyAreShown)
{
    struct Case {
        const char *name;
        QByteArray reply;
        std::vector<std::pair<QString, bool>> shown; // heard, noted
    };
    const std::vector<Case> cases{
        {"malformed elements skipped",
         json({{"ok", true},
               {"learned", QJsonArray{QJsonObject{{"heard", "x"}, {"meant", 3}}, pair("a", "A"), "plain",
                                      QJsonObject{{"heard", "b"}}, QJsonObject{{"heard", QJsonValue()}, {"meant", "c"}},
                                      pair("d", "D")}},
               {"noted", pair("n", "N")}}),
         {{"a", false}, {"d", false}}},
        {"noted only", json({{"ok", true}, {"learned", "none"}, {"noted", QJsonArray{pair("n", "N")}}}), {{"n", true}}},
        {"no members", kOk, {}},
        {"failed request", kFailed, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        toast.shown.clear();
        // The engine's counts run on through all rows, so the refreshes of one row are taken as a
        // difference from here.
        const std::size_t refreshes = engine->count("dictionary");
        // Puts back an unmarked entry, so the mark checked at the end of the row was made in this
        // row.
        state->setHistory({entry("e1", "before")});
        engine->answerAlways("record_edit", row.reply);

        runToEnd([&](auto done) { vocabulary->reportCorrection("e1", "after", done); });
        // When no toast is expected there is nothing to wait for, and the barrier below gives an
        // unwanted one its chance.
        if (!row.shown.empty()) {
            ASSERT_TRUE(waitUntil([&] { return !toast.shown.empty(); }));
        }
        // Long enough for the toasts that follow the first: in the first row d comes after a.
        clock.advance(60s);
        barrier();

        std::vector<std::pair<QString, bool>> shown;
        for (const Shown &one : toast.shown)
            shown.emplace_back(one.heard, one.noted);
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(engine->count("dictionary") - refreshes, row.shown.empty() ? 0u : 1u);
        EXPECT_TRUE(state->history()[0].edited) << "the entry stays marked whatever the engine answered";
    }
}

// The completion must run in both cases, or runToEnd would fail. No verdicts are asked for, and
// the entry whose text did not change is not marked either.
TEST_F(VocabularyTest, AnUnchangedEditOrAnUnknownEntrySendsNothing)
{
    state->setHistory({entry("e1", "same text")});
    runToEnd([&](auto done) { vocabulary->reportCorrection("e1", "same text", done); });
    runToEnd([&](auto done) { vocabulary->reportCorrection("nope", "other text", done); });
    barrier();

    EXPECT_EQ(edits().size(), 0u);
    EXPECT_EQ(state->history(), QList<HistoryEntry>{entry("e1", "same text")});
    EXPECT_TRUE(judged.empty());
}

TEST_F(VocabularyTest, DiscardRemovesEveryEntryOfTheIdAndRefreshesTheHistoryEvenAfterAFailure)
{
    // Held, so that the refresh cannot replace the list before it is looked at.
    engine->hold("record_discard");
    state->setHistory({entry("a", "one"), entry("b", "two"), entry("a", "three")});

    bool done = false;
    vocabulary->discard("a", [&] { done = true; });
    // Both entries with the id are gone before the engine has answered, so the removal does not
    // depend on the reply.
    EXPECT_EQ(state->history(), QList<HistoryEntry>{entry("b", "two")});
    ASSERT_TRUE(waitUntil([&] { return engine->count("record_discard") == 1; }));
    engine->answer(engine->received("record_discard")[0].first, kFailed);
    ASSERT_TRUE(waitUntil([&] { return done; }));

    const auto all = engine->received();
    // The completion has run by now, so exactly two requests mean that it came after the history
    // was asked for, which happened even though the discard failed.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].op, "record_discard");
    EXPECT_EQ(all[0].params, (QJsonObject{{"utterance_id", "a"}}));
    EXPECT_EQ(all[1].op, "history");
    ASSERT_EQ(state->history().size(), 1);
    EXPECT_EQ(state->history()[0].id, "e9") << "the engine's history replaces the list";
}

// --- the dictionary ---

TEST_F(VocabularyTest, TheRefreshAsksForBothTogetherAndAFailureKeepsOnlyThatMember)
{
    int dictionaryChanges = 0;
    int candidateChanges = 0;
    QObject::connect(vocabulary.get(), &Vocabulary::dictionaryChanged, [&] { ++dictionaryChanges; });
    QObject::connect(vocabulary.get(), &Vocabulary::termCandidatesChanged, [&] { ++candidateChanges; });
    // No dictionary yet is different from an empty one, so it is an empty optional. The candidates
    // simply start as an empty list.
    EXPECT_EQ(vocabulary->dictionary(), std::nullopt);
    EXPECT_TRUE(vocabulary->termCandidates().empty());

    runToEnd([&](auto done) { vocabulary->refreshDictionary(done); });
    ASSERT_TRUE(vocabulary->dictionary().has_value());
    ASSERT_EQ(vocabulary->dictionary()->terms.size(), 1u);
    EXPECT_EQ(vocabulary->dictionary()->terms[0].heard, "jon");
    ASSERT_EQ(vocabulary->termCandidates().size(), 1u);
    const auto candidates = engine->received("term_candidates");
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_NE(candidates[0].second.line.find(R"("params":{"minimum":1})"), std::string::npos)
        << candidates[0].second.line;

    engine->answerAlways("dictionary", kFailed);
    engine->answerAlways("term_candidates", candidatesReply({"teh", "recieve"}));
    runToEnd([&](auto done) { vocabulary->refreshDictionary(done); });
    // The old dictionary stays and its signal is not sent again, which leaves that count at 1
    // after two refreshes. The candidates succeeded both times, so theirs reaches 2.
    EXPECT_EQ(vocabulary->dictionary()->terms.size(), 1u) << "the failed dictionary keeps its value";
    ASSERT_EQ(vocabulary->termCandidates().size(), 2u);
    EXPECT_EQ(vocabulary->termCandidates()[1].heard, "recieve");
    EXPECT_EQ(dictionaryChanges, 1);
    EXPECT_EQ(candidateChanges, 2);
}

// Were the two requests sent one after the other, the second would never arrive while the first is
// held, and the wait for both would run out. The completion needs both replies, so it is still
// open at that point.
TEST_F(VocabularyTest, BothRefreshRequestsAreInFlightTogether)
{
    // The dictionary is held: the candidates must not wait for its answer to be asked for.
    engine->hold("dictionary");
    bool done = false;
    vocabulary->refreshDictionary([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return engine->count("dictionary") == 1 && engine->count("term_candidates") == 1; }));
    EXPECT_FALSE(done);

    engine->answer(engine->received("dictionary")[0].first, dictionaryReply({"jon", "ann"}));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(vocabulary->dictionary()->terms.size(), 2u);
    EXPECT_EQ(vocabulary->termCandidates().size(), 1u);
}

// Each edit must produce exactly three requests: the edit itself first, then the two of a refresh.
// Every edit is made to fail, which shows that the refresh does not hang on success.
TEST_F(VocabularyTest, ATermEditIsSentAndTheDictionaryRefreshedWhateverTheAnswer)
{
    struct Case {
        const char *name;
        std::function<void(Vocabulary &, std::function<void()>)> edit;
        QString op;
        QJsonObject params;
    };
    const std::vector<Case> cases{
        {"add",
         [](Vocabulary &v, auto done) { v.addTerm("jon", "John", done); },
         "add_term",
         {{"heard", "jon"}, {"meant", "John"}}},
        {"remove", [](Vocabulary &v, auto done) { v.removeTerm("jon", done); }, "remove_term", {{"heard", "jon"}}},
        {"disable",
         [](Vocabulary &v, auto done) { v.setTermEnabled("jon", false, done); },
         "set_term_enabled",
         {{"heard", "jon"}, {"enabled", false}}},
        {"enable",
         [](Vocabulary &v, auto done) { v.setTermEnabled("jon", true, done); },
         "set_term_enabled",
         {{"heard", "jon"}, {"enabled", true}}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A new Vocabulary has no dictionary. Without this, the one loaded in an earlier row would
        // satisfy the last checks even if this row's refresh did nothing.
        makeVocabulary(scriptedHooks());
        engine->answerAlways(row.op, kFailed);
        const std::size_t before = engine->received().size();

        runToEnd([&](auto done) { row.edit(*vocabulary, done); });

        const auto all = engine->received();
        ASSERT_EQ(all.size(), before + 3);
        EXPECT_EQ(all[before].op, row.op);
        EXPECT_EQ(all[before].params, row.params);
        // The refresh sends its two requests together, so their order is not fixed; sorting makes
        // the comparison independent of it.
        QStringList refresh{all[before + 1].op, all[before + 2].op};
        refresh.sort();
        EXPECT_EQ(refresh, (QStringList{"dictionary", "term_candidates"}));
        EXPECT_TRUE(vocabulary->dictionary().has_value()) << "refreshed although the edit failed";
        EXPECT_EQ(vocabulary->termCandidates().size(), 1u);
    }
}

// The sequence is four requests long: remove the term, disable it, then the two of the refresh. It
// has to be the same in both passes, so a failure at either step may not stop the ones after it.
TEST_F(VocabularyTest, UndoingALearnedPairForgetsAndDisablesItThenRefreshesAndSaysSo)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "both requests fail" : "both requests succeed");
        makeVocabulary(scriptedHooks());
        engine->answerAlways("remove_term", failing ? kFailed : kOk);
        engine->answerAlways("set_term_enabled", failing ? kFailed : kOk);
        const std::size_t before = engine->received().size();
        // Made anew in each pass, so the single message expected at the end belongs to this pass.
        // That message names the meant word, John, while the requests carry the heard one, jon.
        ravlo::testing::LogCapture log;

        runToEnd([&](auto done) { vocabulary->unlearn("jon", "John", done); });

        const auto all = engine->received();
        ASSERT_EQ(all.size(), before + 4);
        EXPECT_EQ(all[before].op, "remove_term");
        EXPECT_EQ(all[before].params, (QJsonObject{{"heard", "jon"}}));
        EXPECT_EQ(all[before + 1].op, "set_term_enabled") << "sent after the first, whatever it answered";
        EXPECT_EQ(all[before + 1].params, (QJsonObject{{"heard", "jon"}, {"enabled", false}}));
        QStringList refresh{all[before + 2].op, all[before + 3].op};
        refresh.sort();
        EXPECT_EQ(refresh, (QStringList{"dictionary", "term_candidates"}));
        EXPECT_EQ(log.texts(QtInfoMsg, "injection"), std::vector<std::string>{"will not learn John: the user said no"});
    }
}

} // namespace
