// The correction sessions and their register against the scripted accessibility bus and front
// application, on the manual clock: the baseline search, reads after keystrokes, Return,
// clicks, focus changes and polls, the reports, the summary line, and the register's rules.

#include "typing/corrections/CorrectionSessionRegister.h"

#include "access/FocusedField.h"
#include "access/fake/FakeAccessibility.h"
#include "clock/fake/ManualClock.h"
#include "base/DictationLog.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "tasks/Tasks.h"
#include "testing/TestApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using Report = CorrectionTracker::Report;
using Reason = CorrectionTracker::ReadReason;

// Process ids of the two scripted applications; the watched field belongs to kNotes.
constexpr qint64 kNotes = 4242;
constexpr qint64 kOther = 4343;
const QString kPassage = QStringLiteral("the quick brown fox");
const QString kFieldText = QStringLiteral("I saw the quick brown fox");

// An element with the caret behind its text and no error, not marked as a password field by the
// test.
FakeAccessibility::Element field(const QString &text)
{
    FakeAccessibility::Element element;
    element.text = text;
    element.caret = text.size();
    return element;
}

struct Reported {
    QString utteranceID;
    Report report;
};

// Wires the register to a scripted bus, a scripted front application and a manual clock. Time
// stands still unless a test calls advance(), and bus work done on the pool reaches the sessions
// through settle(). A test that changes a field and expects an effect therefore has to let both
// happen.
class CorrectionSessionTest : public ::testing::Test {
public:
    CorrectionSessionTest()
    {
        testApplication();
        // The log goes to this test's own directory, so summaries() finds no lines of other tests.
        DictationLog::setLocationForTesting(logDir.filePath(QStringLiteral("dictation.log")));
        bus.addApplication(kNotes, QStringLiteral("Notes"), QStringLiteral("Notes"));
        bus.addApplication(kOther, QStringLiteral("Other"), QStringLiteral("Other"));
        watched = bus.addElement(field(kFieldText));
        sibling = bus.addElement(field(QStringLiteral("a search box")));
        elsewhere = bus.addElement(field(QStringLiteral("another program")));
        bring(kNotes, watched);
        front.watchActivations();
        QObject::connect(&sessions, &CorrectionSessions::corrected, &sessions,
                         [this](const QString &id, const Report &report) {
                             reports.push_back({id, report});
                         });
    }
    // Queued bus work is let through while the bus it uses still exists, and the log's testing
    // location is taken back after that.
    ~CorrectionSessionTest() override
    {
        settle();
        DictationLog::setLocationForTesting(std::nullopt);
    }

    // Puts application `pid` in front with element `id` focused.
    void bring(qint64 pid, int id)
    {
        // The bus and the front application are separate fakes and have to agree. The focus is set
        // first, so that a session reacting to the change of application already finds it in the
        // new place.
        bus.setFocusedApplication(pid);
        bus.setFocus(pid, id);
        front.setCurrent(FrontApplication{pid,
                                          pid == kNotes ? QStringLiteral("notes") : QStringLiteral("other"),
                                          pid == kNotes ? QStringLiteral("Notes") : QStringLiteral("Other"),
                                          {}});
    }

    // Lets the bus work queued so far run and its results reach the sessions.
    void settle()
    {
        // A bus answer comes back to this thread as an event, and handling it can queue more bus
        // work. One round would miss such follow-up work, hence the repeats.
        for (int round = 0; round < 6; ++round) {
            waitForPools();
            QCoreApplication::processEvents();
        }
    }

    // Moves the clock on by `seconds`, in steps of `step`, settling after each.
    void advance(double seconds, double step = 0.01)
    {
        // The small margin absorbs rounding of the summed steps. Ten steps of 0.1 add up to
        // 0.9999999999999999, and without the margin advance(1, 0.1) would take an eleventh step.
        for (double done = 0; done < seconds - 1e-9; done += step) {
            clock.advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(step)));
            settle();
        }
    }

    // Starts a session as after a dictation and lets its first read finish. An `element` of -1
    // stands for the watched field. `appID` is passed on separately from the process id, which
    // stays kNotes, so a test can have sessions of different applications on one field.
    void start(const QString &inserted = kPassage, const QString &utteranceID = QStringLiteral("u1"),
               const QString &appID = QStringLiteral("notes"), int element = -1)
    {
        const int id = element < 0 ? watched : element;
        sessions.start(utteranceID, inserted,
                       std::make_shared<const FocusedField>(FocusedField{bus.handle(id), kNotes}), appID);
        settle();
    }

    // The user types `text` at the end of the watched field's text, one key at a time.
    void typeAtEnd(const QString &text)
    {
        // The field changes before the key is announced, so the read that the key asks for already
        // sees the new character. A key takes 0.05 s, enough for its read after 0.04 s but not for
        // the late one after 0.25 s.
        for (const QChar c : text) {
            FakeAccessibility::Element e = bus.element(watched);
            e.text += c;
            e.caret = e.text.size();
            bus.changeElement(watched, e);
            sessions.keystroke(UserKeystroke::character(QString(c)));
            advance(0.05);
        }
    }

    // Replaces the text, puts the caret at its end and clears the selection. Other properties of
    // the element stay, so a scripted textError outlives this call.
    void setText(int id, const QString &text)
    {
        FakeAccessibility::Element e = bus.element(id);
        e.text = text;
        e.caret = text.size();
        e.selectionEnd = -1;
        bus.changeElement(id, e);
    }

    // The summary lines logged so far, cut so that they start at the marker and leave out what the
    // log puts before it. Empty when the log cannot be opened, for instance before anything was
    // written.
    QStringList summaries() const
    {
        QFile file(logDir.filePath(QStringLiteral("dictation.log")));
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(QLatin1String("correction watch summary"));
            if (at >= 0)
                lines.append(line.mid(at));
        }
        return lines;
    }

    // Counts the text requests the bus has recorded since the test began. Tests that look at one
    // phase take the count before it and compare against that.
    int readsOf(int id) const { return int(bus.calls().filter(QStringLiteral("text %1").arg(id)).size()); }

    QTemporaryDir logDir;
    ManualClock clock;
    FakeAccessibility bus;
    FakeFrontApp front;
    // Declared after the bus, front application and clock it works with, so it is built after them
    // and destroyed before them.
    CorrectionSessionRegister sessions{bus, front, clock};
    std::vector<Reported> reports;
    int watched = -1, sibling = -1, elsewhere = -1;
};

// --- one session ------------------------------------------------------------------------------

TEST_F(CorrectionSessionTest, AnEditSettlesASecondAfterTheLastKeyAndIsReportedOnce)
{
    start();
    ASSERT_EQ(sessions.active().size(), 1);
    ASSERT_TRUE(sessions.active().first()->tracker().has_value()) << "the baseline is found at once";

    // The user deletes "fox" and types "dog": every key read follows the passage.
    setText(watched, QStringLiteral("I saw the quick brown "));
    sessions.keystroke(UserKeystroke::backspace());
    advance(0.05);
    typeAtEnd(QStringLiteral("dog"));
    EXPECT_TRUE(reports.empty()) << "nothing is decided while the user types";
    // The last key's read came 0.04 s after the key and the edit settles one second after that
    // read, so 1.1 s more is enough. The late read at 0.25 s does not put the settling off.
    advance(1.1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].utteranceID, QStringLiteral("u1"));
    EXPECT_EQ(reports[0].report.before, kPassage);
    EXPECT_EQ(reports[0].report.after, QStringLiteral("the quick brown dog"));

    // Polls go on reading the edited field during these five seconds; a state already reported
    // must not come up again.
    advance(5, 0.5);
    EXPECT_EQ(reports.size(), 1u) << "the same state is never reported twice";
    EXPECT_EQ(bus.callsOn(QThread::currentThread()), 0) << "no bus call is made on the GUI thread";
}

TEST_F(CorrectionSessionTest, TheSummaryLineSaysHowTheWatchWent)
{
    // One script and the exact line it must leave in the log, from the marker to the end.
    struct Case {
        const char *name;
        std::function<void(CorrectionSessionTest &)> script;
        const char *summary;
    };
    // The two failing searches both show 31 reads: one at the start and one every 0.1 s up to 3.0
    // s. Advancing by 3.2 s takes them past the end of the search. They differ in the cause: a
    // field that gives errors counts them as failed, while one that reads well but lacks the
    // passage has failed=0 and another ending.
    const std::vector<Case> cases = {
        {"found at once and ended by the owner",
         [](CorrectionSessionTest &t) {
             t.start();
             t.sessions.finish(std::nullopt);
         },
         "correction watch summary app=notes found=0.00s reads=1 failed=0 via=value caret=no switched=0 reported=0 "
         "errors=none ended=window"},
        {"a field that never answers",
         [](CorrectionSessionTest &t) {
             FakeAccessibility::Element e = t.bus.element(t.watched);
             e.textError = AccessError::cannotComplete;
             t.bus.changeElement(t.watched, e);
             t.bus.setFocus(kNotes, -1); // and nothing else of the program to move to
             t.start();
             t.advance(3.2);
         },
         "correction watch summary app=notes found=never reads=31 failed=31 via=none caret=no switched=0 reported=0 "
         "errors=-25204x31 ended=field never readable"},
        {"a dictation the program rewrote",
         [](CorrectionSessionTest &t) {
             // None of the dictated passage is left in the field, although the field itself can be
             // read.
             t.setText(t.watched, QStringLiteral("I saw a slow grey cat"));
             t.start();
             t.advance(3.2);
         },
         "correction watch summary app=notes found=never reads=31 failed=0 via=value caret=no switched=0 reported=0 "
         "errors=none ended=dictation never found in the field"},
        {"a caret inside the text, an edit reported when the field is left",
         [](CorrectionSessionTest &t) {
             // The other cases have the caret at the end of the text and log caret=no. Here it
             // stands at 5, and the line says caret=yes.
             FakeAccessibility::Element e = t.bus.element(t.watched);
             e.caret = 5;
             t.bus.changeElement(t.watched, e);
             t.start();
             t.setText(t.watched, QStringLiteral("I saw the quick red fox"));
             // Leaving for another application causes the second read of the line, and that read
             // settles the edit without a wait.
             t.bring(kOther, t.elsewhere);
             t.settle();
         },
         "correction watch summary app=notes found=0.00s reads=2 failed=0 via=value caret=yes switched=0 reported=1 "
         "errors=none ended=window"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log leaves one line to compare for this case.
        QFile::remove(logDir.filePath(QStringLiteral("dictation.log")));
        c.script(*this);
        settle();
        // Ends a session that the script left open. Where the session has already ended, this must
        // not add a second summary line.
        sessions.finish(std::nullopt);
        settle();
        EXPECT_EQ(summaries(), QStringList{QString::fromUtf8(c.summary)});
        // The next case starts from the field as it was.
        bring(kNotes, watched);
        // Puts a whole new element in place, which also clears a textError or caret the script had
        // set.
        bus.changeElement(watched, field(kFieldText));
    }
}

TEST_F(CorrectionSessionTest, ReturnInAChatFieldThatEmptiesReportsTheEditOnceAndEnds)
{
    start();
    // The edit is in the field before Return goes down, and no read has seen it yet.
    setText(watched, QStringLiteral("I saw the quick red fox"));
    sessions.keystroke(UserKeystroke::returnKey());
    settle(); // the Return read happens at once: it still sees the edit
    setText(watched, QString());
    // Long enough for the reads that follow Return, 0.02 s apart until 0.4 s. One of them finds
    // the field empty, which ends the session without a second report.
    advance(0.5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].report.after, QStringLiteral("the quick red fox"));
    EXPECT_TRUE(sessions.active().isEmpty());
    ASSERT_EQ(summaries().size(), 1);
    EXPECT_TRUE(summaries()[0].endsWith(QLatin1String("reported=1 errors=none ended=text sent, deleted or left")))
        << summaries()[0].toStdString();
}

TEST_F(CorrectionSessionTest, KeysInAnotherFieldReadOnceAsLeftAndTheWatchedFieldTakesThemAgain)
{
    start();
    bus.setFocus(kNotes, sibling); // the user clicked into the search box of the same program
    const int before = readsOf(watched);
    // The first key finds the focus elsewhere, so the watched field is read once as left. The
    // second key adds no read, since the session already knows it has no focus.
    sessions.keystroke(UserKeystroke::character(QStringLiteral("a")));
    sessions.keystroke(UserKeystroke::character(QStringLiteral("b")));
    advance(0.3);
    EXPECT_EQ(readsOf(watched), before + 1) << "one focus read, no key reads";
    EXPECT_FALSE(sessions.active().first()->hasFocus());

    bus.setFocus(kNotes, watched);
    // The key brings two reads, at 0.04 s and 0.25 s, both within the 0.3 s below. With the
    // earlier focus read that makes three.
    sessions.keystroke(UserKeystroke::character(QStringLiteral("c")));
    advance(0.3);
    EXPECT_TRUE(sessions.active().first()->hasFocus());
    EXPECT_EQ(readsOf(watched), before + 3) << "the key read and the late read of the key typed there";
}

TEST_F(CorrectionSessionTest, ScheduledReadsRunOncePerReasonAndMillisecondAndNotAfterTheEnd)
{
    start();
    CorrectionSession *session = sessions.active().first();
    // scheduleRead() takes a point in time on the session's clock, in seconds, not a delay.
    const double now = Clock::seconds(clock.now().time_since_epoch());
    const int before = readsOf(watched);
    // The two late reads share reason and time and become one. The key read has the same time but
    // another reason and stays, which makes two reads.
    session->scheduleRead(now + 0.1, Reason::late);
    session->scheduleRead(now + 0.1, Reason::late);
    session->scheduleRead(now + 0.1, Reason::key);
    advance(0.2);
    EXPECT_EQ(readsOf(watched), before + 2);

    // Due 0.3 s from here, as 0.2 s have passed since `now` was taken; the session is finished
    // before that.
    session->scheduleRead(now + 0.5, Reason::poll);
    sessions.finish(std::nullopt);
    const int atEnd = readsOf(watched);
    advance(2, 0.1);
    EXPECT_EQ(readsOf(watched), atEnd) << "a finished session ignores what was still scheduled";
}

TEST_F(CorrectionSessionTest, PollsComeEverySecondThenEveryFiveUntilFiveMinutes)
{
    start();
    // Polls fall on seconds 1 to 30. The extra half second keeps the checks away from the moment a
    // poll is due.
    advance(30.5, 0.5);
    EXPECT_EQ(readsOf(watched), 1 + 30) << "the baseline read, then one poll a second";
    // From here to 90.5 s polls come at 35, 40 and so on to 90, which is 12.
    advance(60, 0.5);
    EXPECT_EQ(readsOf(watched), 1 + 30 + 12);
    // The clock reaches 301.5 s. Polls run from 95 to 295, which is 41; at 300 s the watch ends
    // instead of reading again.
    advance(211, 0.5);
    EXPECT_TRUE(sessions.active().isEmpty()) << "the watch ends after five minutes";
    EXPECT_EQ(readsOf(watched), 1 + 30 + 12 + 41);
}

TEST_F(CorrectionSessionTest, AClickBeforeTheBaselineSchedulesNothingAndAfterItOneRead)
{
    FakeAccessibility::Element e = bus.element(watched);
    // With the field unreadable the first search fails, so the session has no baseline when the
    // click comes.
    e.textError = AccessError::cannotComplete;
    bus.changeElement(watched, e);
    start();
    sessions.click();
    const int before = readsOf(watched);
    bus.changeElement(watched, field(kFieldText));
    // The next try is due 0.1 s after the start. Halfway there, a read could come from nothing but
    // the click.
    advance(0.05);
    EXPECT_EQ(readsOf(watched), before) << "the click read nothing; only the baseline retry is due";
    advance(0.1);
    ASSERT_TRUE(sessions.active().first()->tracker().has_value());

    const int found = readsOf(watched);
    sessions.click();
    advance(0.3);
    EXPECT_EQ(readsOf(watched), found + 1);
}

// --- moving to another element --------------------------------------------------------------

TEST_F(CorrectionSessionTest, AFieldThatStopsAnsweringIsLeftForOneThePassageCanBeFollowedInto)
{
    start();
    // The program replaced its text view by a new one holding the same text, edited.
    const int replacement = bus.addElement(field(QStringLiteral("I saw the quick red fox")));
    bus.setFocus(kNotes, replacement);
    FakeAccessibility::Element gone = bus.element(watched);
    gone.textError = AccessError::invalidElement;
    bus.changeElement(watched, gone);
    // The old element has to fail several times in a row before the session looks for another one.
    // Polls are used because a poll reading alone does not settle an edit.
    for (int i = 0; i < 3; ++i)
        sessions.active().first()->read(Reason::poll);
    settle();
    // A focus read settles what was found in the new element, so the report comes without waiting
    // for the idle second.
    sessions.active().first()->read(Reason::focus);
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].report.after, QStringLiteral("the quick red fox"));
    EXPECT_EQ(sessions.active().first()->stats().switched, 1);
}

TEST_F(CorrectionSessionTest, ASessionNeverMovesToAPasswordField)
{
    start();
    // The text is the same as that of the replacement in the test above, where the session did
    // move. What keeps it out here is that the element is a password field.
    FakeAccessibility::Element secret = field(QStringLiteral("I saw the quick red fox"));
    secret.secure = true;
    secret.role = QStringLiteral("password text");
    const int password = bus.addElement(secret);
    bus.setFocus(kNotes, password);
    FakeAccessibility::Element gone = bus.element(watched);
    gone.textError = AccessError::invalidElement;
    bus.changeElement(watched, gone);
    // More failing reads than the four the test above made, so a session free to move would have
    // had its chance.
    for (int i = 0; i < 5; ++i)
        sessions.active().first()->read(Reason::poll);
    settle();
    EXPECT_EQ(sessions.active().first()->stats().switched, 0);
    EXPECT_TRUE(bus.calls().filter(QStringLiteral("text %1").arg(password)).isEmpty())
        << "the password field's text is never asked for";
}

// --- the register -----------------------------------------------------------------------------

TEST_F(CorrectionSessionTest, AFourthSessionEndsTheOldestFirst)
{
    for (int i = 1; i <= 4; ++i)
        start(kPassage, QStringLiteral("u%1").arg(i));
    ASSERT_EQ(sessions.active().size(), 3);
    // Three sessions may be open at once: u4 pushes out u1, and u2 becomes the oldest.
    EXPECT_EQ(sessions.active().first()->utteranceID(), QStringLiteral("u2"));
    ASSERT_EQ(summaries().size(), 1);
    EXPECT_TRUE(summaries()[0].endsWith(QLatin1String("ended=window")));
}

TEST_F(CorrectionSessionTest, LaterTextsArePendingUntilTheirSessionClaimsThem)
{
    for (int i = 1; i <= 5; ++i)
        sessions.typing(QStringLiteral("text %1").arg(i), std::nullopt);
    // Three texts are kept at most. The fourth and fifth push out the first two, so "text 3" leads
    // the list.
    ASSERT_EQ(sessions.pending().size(), 3);
    EXPECT_EQ(sessions.pending().first()->typed, QStringLiteral("text 3"));
    // A text announced without an application is filed under "?", and the session started below
    // uses the same id.
    EXPECT_EQ(sessions.pending().first()->appID, QStringLiteral("?"));

    setText(watched, QStringLiteral("I saw text 5"));
    start(QStringLiteral("text 5"), QStringLiteral("u5"), QStringLiteral("?"));
    EXPECT_EQ(sessions.pending().size(), 2) << "the session of that very dictation claimed it";
}

TEST_F(CorrectionSessionTest, FinishingBeforeTypingEndsOnlyThatApplicationsSessions)
{
    // Both sessions watch the same field, so the application id is what tells them apart.
    start(kPassage, QStringLiteral("u1"), QStringLiteral("notes"));
    start(kPassage, QStringLiteral("u2"), QStringLiteral("other"));
    sessions.finish(QStringLiteral("notes"));
    ASSERT_EQ(sessions.active().size(), 1);
    EXPECT_EQ(sessions.active().first()->appID(), QStringLiteral("other"));
}

TEST_F(CorrectionSessionTest, ALaterDictationIntoTheSameFieldIsNotTakenForAnEdit)
{
    start();
    // The user put the caret after "quick" and dictated again.
    const QString second = QStringLiteral("and lazy");
    // The text is announced before the field shows it, so reads of the first session know from the
    // start what to cut out.
    sessions.typing(second, QStringLiteral("notes"));
    setText(watched, QStringLiteral("I saw the quick and lazy brown fox"));
    FakeAccessibility::Element e = bus.element(watched);
    // setText() left the caret at the end of the field; after a dictation in the middle it stands
    // behind the new words, at 24.
    e.caret = QStringLiteral("I saw the quick and lazy").size();
    bus.changeElement(watched, e);
    start(second, QStringLiteral("u2"));
    for (CorrectionSession *session : sessions.active())
        session->read(Reason::focus);
    settle();
    EXPECT_TRUE(reports.empty()) << "the first passage is unchanged once the second is cut out: "
                                 << (reports.empty() ? "" : reports[0].report.after.toStdString());
    EXPECT_EQ(sessions.active().size(), 2);
}

TEST_F(CorrectionSessionTest, AnActivationMakesAFocusedSessionCheckItsFocusOnce)
{
    start();
    setText(watched, QStringLiteral("I saw the quick red fox"));
    // No key is pressed and the clock does not move, so the change of application is what brings
    // the report.
    bring(kOther, elsewhere); // the user went to another program: that settles the edit
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].report.after, QStringLiteral("the quick red fox"));
}

// --- text helpers -----------------------------------------------------------------------------

TEST(CorrectionSessionText, CuttingLaterTextsMovesTheCaretWithTheText)
{
    using Reading = CorrectionTracker::FieldReading;
    struct Case {
        const char *name;
        QList<QString> texts;
        Reading reading;
        Reading expected;
    };
    // A reading holds the text, the caret and the length of the selection. In the first case the
    // last " two" goes, four units, and the caret moves from 17 to 13. In the selection case 2 to
    // 10 is selected and 3 to 9 is cut, so 2 to 4 remains: caret 2, length 2.
    const std::vector<Case> cases = {
        {"the last occurrence with the space before it",
         {"two"},
         {"one two three two", 17, 0},
         {"one two three", 13, 0}},
        {"a caret inside the cut text goes to its start", {"three"}, {"one three four", 6, 0}, {"one four", 3, 0}},
        {"a caret before it stays", {"three"}, {"one three", 1, 0}, {"one", 1, 0}},
        {"a selection across the cut", {"three"}, {"one three four", 2, 8}, {"one four", 2, 2}},
        {"blank and absent texts are skipped", {"  ", "five"}, {"one two", 3, 0}, {"one two", 3, 0}},
        {"trimmed before searching", {" two\n"}, {"one two", 7, 0}, {"one", 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CorrectionSession::cutting(c.texts, c.reading), c.expected);
    }
}

TEST(CorrectionSessionText, ErrorsAreDescribedByCountThenByCode)
{
    EXPECT_EQ(CorrectionSession::describe({}), QStringLiteral("none"));
    // The higher count comes first. At three each, -25212 goes before -25204 because it is the
    // smaller number.
    EXPECT_EQ(CorrectionSession::describe({{-25212, 3}, {-25204, 3}, {-25205, 1}}),
              QStringLiteral("-25212x3,-25204x3,-25205x1"));
}

} // namespace
} // namespace ravlo
