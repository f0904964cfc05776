/*
 * Drives the journal through its public calls on a clock that the tests advance by hand, so the
 * age limit can be met to the millisecond. Table tests build a fresh journal for each case on the
 * shared clock; the others use the fixture's own. The later tests feed typedBefore() into
 * TextFormatter and check the second dictation as it would be typed, which ties the two classes
 * together.
 */
#include "typing/text/InsertionJournal.h"
#include "typing/text/TextFormatter.h"

#include "clock/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

const std::optional<QString> kNotes = QStringLiteral("org.kde.kwrite");
const std::optional<QString> kMail = QStringLiteral("org.kde.kmail");
const std::optional<QString> kUnknown = std::nullopt;
// Both ids are non-zero, because 0 stands for an unknown window.
constexpr quint64 kWindow = 0x3a00007;
constexpr quint64 kOtherWindow = 0x3a00042;

// An emoji with a skin-tone modifier: two code points, four UTF-16 units, one character.
const QString kThumbsUp = QString::fromUtf8("\U0001F44D\U0001F3FD");

// Reduces the journal to its texts, oldest first, so that one comparison checks content, order and
// count.
QStringList texts(const InsertionJournal &journal)
{
    QStringList result;
    for (const InsertionJournal::Entry &entry : journal.entries())
        result.append(entry.text);
    return result;
}

class InsertionJournalTest : public ::testing::Test {
protected:
    // Must be declared before journal_, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    ManualClock clock_;
    InsertionJournal journal_{clock_};
};

TEST_F(InsertionJournalTest, SubstrateJoinsWhatWasTypedIntoTheApplication)
{
    journal_.record(QStringLiteral("Hello "), kNotes);
    journal_.record(QStringLiteral("world"), kNotes);

    EXPECT_EQ(journal_.substrate(kNotes), QStringLiteral("Hello world"));
    // Asking for another application is not a harmless read: it prunes the entries of kNotes, so
    // this has to come after the check above and leaves the journal empty.
    EXPECT_EQ(journal_.substrate(kMail), QString());
    EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(InsertionJournalTest, RecordingIntoAnotherApplicationStartsAfresh)
{
    struct Case {
        const char *name;
        std::optional<QString> first;
        std::optional<QString> second;
        QStringList kept;
    };
    // Two empty optionals compare equal, which is why two insertions into unknown applications
    // stay together, while a change between unknown and known clears the journal in either
    // direction.
    const std::vector<Case> cases = {
        {"same application", kNotes, kNotes, {QStringLiteral("one"), QStringLiteral("two")}},
        {"another application", kNotes, kMail, {QStringLiteral("two")}},
        {"both unknown", kUnknown, kUnknown, {QStringLiteral("one"), QStringLiteral("two")}},
        {"unknown, then known", kUnknown, kNotes, {QStringLiteral("two")}},
        {"known, then unknown", kNotes, kUnknown, {QStringLiteral("two")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InsertionJournal journal(clock_);
        journal.record(QStringLiteral("one"), c.first);
        journal.record(QStringLiteral("two"), c.second);
        EXPECT_EQ(texts(journal), c.kept);
        EXPECT_EQ(journal.entries().back().bundleIdentifier, c.second);
    }
}

TEST_F(InsertionJournalTest, EmptyTextIsNotRecordedAndDoesNotSwitchApplication)
{
    journal_.record(QStringLiteral("kept"), kNotes);
    // The empty text is turned away before the applications are compared; in the other order this
    // call would clear the journal and then record nothing.
    journal_.record(QString(), kMail);

    EXPECT_EQ(texts(journal_), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(journal_.entries().back().bundleIdentifier, kNotes);
}

TEST_F(InsertionJournalTest, SubstrateLeavesOutEntriesOlderThanFiveMinutes)
{
    struct Case {
        Clock::Duration age;
        QString substrate;
    };
    // At 300 s the entry's time equals the oldest one allowed, and only earlier times are dropped,
    // so it stays. One millisecond more removes it.
    const std::vector<Case> cases = {
        {299s, QStringLiteral("old new")},
        {300s, QStringLiteral("old new")},
        {300s + 1ms, QStringLiteral("new")},
        {301s, QStringLiteral("new")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.age).count());
        InsertionJournal journal(clock_);
        journal.record(QStringLiteral("old "), kNotes);
        // The clock is not reset between cases. Only the distance between the two recordings
        // matters, since each journal starts at the current time.
        clock_.advance(c.age);
        journal.record(QStringLiteral("new"), kNotes);
        EXPECT_EQ(journal.substrate(kNotes), c.substrate);
        EXPECT_EQ(journal.entries().back().at, clock_.wallNow());
    }
}

TEST_F(InsertionJournalTest, KeepsTheNewestFiftyEntries)
{
    // Records 51 entries, "0 " to "50 ", so exactly one has to go, and it must be the oldest.
    for (int i = 0; i <= 50; ++i)
        journal_.record(QString::number(i) + QLatin1Char(' '), kNotes);

    ASSERT_EQ(journal_.entries().size(), 50u);
    EXPECT_EQ(journal_.entries().front().text, QStringLiteral("1 "));
    EXPECT_EQ(journal_.entries().back().text, QStringLiteral("50 "));
}

TEST_F(InsertionJournalTest, ConsumeRemovesCharactersFromTheEnd)
{
    struct Case {
        qsizetype characters;
        QStringList left;
    };
    // The journal holds 6 + 5 = 11 characters. Taking 5 removes "world" exactly, 6 also takes the
    // blank from the entry before, and 10 leaves just "H". From 11 on the journal is empty, and
    // the surplus of 100 is ignored.
    const std::vector<Case> cases = {
        {0, {QStringLiteral("Hello "), QStringLiteral("world")}},
        {-4, {QStringLiteral("Hello "), QStringLiteral("world")}},
        {3, {QStringLiteral("Hello "), QStringLiteral("wo")}},
        {5, {QStringLiteral("Hello ")}},
        {6, {QStringLiteral("Hello")}},
        {10, {QStringLiteral("H")}},
        {11, {}},
        {100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.characters);
        InsertionJournal journal(clock_);
        journal.record(QStringLiteral("Hello "), kNotes);
        journal.record(QStringLiteral("world"), kNotes);
        journal.consume(c.characters);
        EXPECT_EQ(texts(journal), c.left);
    }
}

TEST_F(InsertionJournalTest, ConsumeKeepsTimeAndApplicationOfACutEntry)
{
    journal_.record(QStringLiteral("Hello world"), kNotes);
    const Clock::WallTime recorded = clock_.wallNow();
    clock_.advance(10s);

    journal_.consume(3);

    ASSERT_EQ(journal_.entries().size(), 1u);
    // The cut entry keeps its first recording time, not the time of the cut 10 s later, so a
    // partial deletion does not extend its life. The window is left at its default of 0 on both
    // sides.
    EXPECT_EQ(journal_.entries().front(), (InsertionJournal::Entry{QStringLiteral("Hello wo"), recorded, kNotes}));
}

// A deletion may remove fewer characters than the substrate holds (backspaces are capped at
// 250 per deletion): consuming what was really deleted leaves the rest to delete next time.
TEST_F(InsertionJournalTest, ConsumingWhatACutShortDeletionRemovedKeepsTheRest)
{
    const QString first = QString(100, QLatin1Char('a'));
    const QString second = QString(100, QLatin1Char('b'));
    const QString third = QString(100, QLatin1Char('c'));
    journal_.record(first, kNotes);
    journal_.record(second, kNotes);
    journal_.record(third, kNotes);
    ASSERT_EQ(journal_.substrate(kNotes).size(), 300);

    // The 250 take the 100 "c" and the 100 "b" as whole entries, then 50 of the 100 "a".
    journal_.consume(250);

    EXPECT_EQ(texts(journal_), QStringList{QString(50, QLatin1Char('a'))});
    EXPECT_EQ(journal_.substrate(kNotes), QString(50, QLatin1Char('a')));
}

TEST_F(InsertionJournalTest, SubstrateIsAtMostTheLastTwoThousandCharacters)
{
    struct Case {
        const char *name;
        QString character;
    };
    const std::vector<Case> cases = {
        {"letters", QStringLiteral("x")},
        {"emoji with a skin tone", kThumbsUp},
        {"letter with a combining accent", QString::fromUtf8("e\u0301")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InsertionJournal journal(clock_);
        // "start " and 2494 repeats make 2500 characters, so the cut to 2000 falls inside the
        // repeats. The emoji takes four UTF-16 units: a limit counted in units would return 500 of
        // them instead of 2000.
        journal.record(QStringLiteral("start ") + c.character.repeated(2494), kNotes);
        EXPECT_EQ(journal.substrate(kNotes), c.character.repeated(2000));
    }
}

TEST_F(InsertionJournalTest, SubstrateCutDoesNotSplitACharacter)
{
    // 1999 letters follow the emoji: the 2000th character from the end is the whole emoji.
    journal_.record(QStringLiteral("ab") + kThumbsUp + QString(1999, QLatin1Char('z')), kNotes);

    // The result has 2000 characters but 2003 UTF-16 units, 4 for the emoji and 1999 for the
    // letters. Only "ab" is cut off.
    EXPECT_EQ(journal_.substrate(kNotes), kThumbsUp + QString(1999, QLatin1Char('z')));
}

TEST_F(InsertionJournalTest, CountsAnEmojiWithASkinToneAsOneCharacter)
{
    journal_.record(QStringLiteral("ok "), kNotes);
    // This entry counts as 3 characters although it has 9 UTF-16 units. Consuming 1 takes the last
    // emoji whole; consuming 2 more uses up exactly the rest, so "ok " is not touched.
    journal_.record(QStringLiteral("x") + kThumbsUp + kThumbsUp, kNotes);

    journal_.consume(1);
    EXPECT_EQ(texts(journal_), (QStringList{QStringLiteral("ok "), QStringLiteral("x") + kThumbsUp}));
    journal_.consume(2);
    EXPECT_EQ(texts(journal_), QStringList{QStringLiteral("ok ")});
}

// A context read that found nothing of the field: no bus, no focused element, or a read that
// failed. Only the application and its window are known.
AppContext unread(const std::optional<QString> &bundleIdentifier, quint64 window)
{
    AppContext context;
    context.bundleIdentifier = bundleIdentifier;
    context.window = window;
    return context;
}

// The second of two dictations, "Hello there" and then "However it works", as the formatter
// types it once the journal has filled in what the field did not say.
TEST_F(InsertionJournalTest, AFieldThatCannotBeReadGoesOnFromWhatWasTypedIntoItsWindow)
{
    // Three reads for which the journal must not stand in: a field known to be empty, a field with
    // text of its own, and a password field.
    AppContext answeredEmpty = unread(kNotes, kWindow);
    answeredEmpty.textBeforeCursor = QString();
    AppContext answeredText = unread(kNotes, kWindow);
    answeredText.textBeforeCursor = QStringLiteral("Done.");
    AppContext password = unread(kNotes, kWindow);
    password.isSecureField = true;
    password.fieldKind = QStringLiteral("password");

    struct Case {
        const char *name;
        QString first;                      // as typed by the first dictation
        std::optional<QString> firstBundle; // where it went
        quint64 firstWindow;
        Clock::Duration later; // from the first dictation to the second
        AppContext second;     // the second dictation's context read
        QString typed;         // the second dictation as formatted
    };
    const QString spoken = QStringLiteral("However it works");
    // The expected texts show what the formatter knew. A leading blank means that some text before
    // the caret was known; a small "however" means that this text did not end a sentence. Text
    // typed exactly as spoken means that nothing was found or the field is empty. A window known
    // at only one of the two dictations does not match, even within the same application.
    const std::vector<Case> cases = {
        {"one window, an unfinished sentence", "Hello there", kNotes, kWindow, 20s, unread(kNotes, kWindow),
         " however it works"},
        {"one window, a finished sentence", "Hello there.", kNotes, kWindow, 20s, unread(kNotes, kWindow),
         " However it works"},
        {"one window, at the age limit", "Hello there", kNotes, kWindow, InsertionJournal::kMaxAge,
         unread(kNotes, kWindow), " however it works"},
        {"one window, older than the limit", "Hello there", kNotes, kWindow, InsertionJournal::kMaxAge + 1ms,
         unread(kNotes, kWindow), "However it works"},
        {"another window of the application", "Hello there", kNotes, kWindow, 20s, unread(kNotes, kOtherWindow),
         "However it works"},
        {"no window known: the application", "Hello there", kNotes, 0, 20s, unread(kNotes, 0), " however it works"},
        {"a window known then, none now", "Hello there", kNotes, kWindow, 20s, unread(kNotes, 0), "However it works"},
        {"neither window nor application known", "Hello there", kUnknown, 0, 20s, unread(kUnknown, 0),
         "However it works"},
        {"the field answered empty", "Hello there", kNotes, kWindow, 20s, answeredEmpty, "However it works"},
        {"the field answered with its text", "Hello there", kNotes, kWindow, 20s, answeredText, " However it works"},
        {"a password field", "Hello there", kNotes, kWindow, 20s, password, "However it works"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InsertionJournal journal(clock_);
        journal.record(c.first, c.firstBundle, c.firstWindow);
        clock_.advance(c.later);

        AppContext context = c.second;
        // The journal's text is filled in only when there is some; otherwise the context keeps
        // what the field itself answered, such as "Done.".
        if (std::optional<QString> typed = journal.typedBefore(context))
            context.textBeforeCursor = typed;
        EXPECT_EQ(
            TextFormatter::format(spoken, {context.fieldKind, context.textBeforeCursor, context.textAfterCursor}, true),
            c.typed);
    }
}

TEST_F(InsertionJournalTest, TypedBeforeIsTheEndOfWhatWasTypedIntoThatWindowAlone)
{
    journal_.record(QStringLiteral("First."), kNotes, kWindow);
    journal_.record(QStringLiteral("Elsewhere"), kNotes, kOtherWindow);
    // The joined text for kWindow skips "Elsewhere", which lies between its two entries. Its last
    // 40 characters are 39 of the 50 letters and the emoji, so "First." and " Then " fall away.
    journal_.record(QStringLiteral(" Then ") + QString(50, QLatin1Char('x')) + kThumbsUp, kNotes, kWindow);

    const std::optional<QString> typed = journal_.typedBefore(unread(kNotes, kWindow));
    EXPECT_EQ(typed, QString(39, QLatin1Char('x')) + kThumbsUp) << "the last 40 characters, the emoji whole";
    EXPECT_EQ(journal_.typedBefore(unread(kNotes, kOtherWindow)), QStringLiteral("Elsewhere"));

    journal_.record(QStringLiteral("Short."), kNotes, kOtherWindow);
    // "Short." has 6 characters, so exactly that entry goes. consume() works from the newest entry
    // whatever its window, which is why the deletion has to follow directly on the recording.
    journal_.consume(6);
    EXPECT_EQ(journal_.typedBefore(unread(kNotes, kOtherWindow)), QStringLiteral("Elsewhere"))
        << "a spoken delete takes its text out";

    journal_.record(QStringLiteral("Second. "), kNotes, kWindow);
    // "Second. " takes 8 of the 40 characters, its closing blank included, and leaves 32 for the
    // entry before: 31 letters and the emoji.
    EXPECT_EQ(journal_.typedBefore(unread(kNotes, kWindow)),
              QString(31, QLatin1Char('x')) + kThumbsUp + QStringLiteral("Second. "));

    journal_.clear(); // the user typed or clicked
    // After clearing, the answer is none rather than an empty text, which would claim that the
    // field is known to be empty.
    EXPECT_EQ(journal_.typedBefore(unread(kNotes, kWindow)), std::nullopt);
}

} // namespace
} // namespace ravlo
