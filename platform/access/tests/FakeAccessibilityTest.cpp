/*
 * Holds the scripted fake to the shared accessibility contract, then checks failures and timings
 * that need a script. The fixture builds a tree of application, window and four fields, and gives
 * the contract functions that write a field's state into the fake and read it back. The later
 * tests describe an element's behaviour in its Element record, store that record in the fake, and
 * then call the fake through a handle as a client would. Errors, late answers and held calls thus
 * come from data set beforehand, with no bus or second program involved.
 */
#include "AccessibilityContract.h"

#include "access/fake/FakeAccessibility.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace ravlo {
namespace {

using testing::Field;

// The fake scripted as the AT-SPI backend shows the access target: an application, its window
// and the window's four fields.
class FakeAccessibilityTest : public ::testing::Test {
protected:
    static constexpr qint64 kPid = 4242;

    FakeAccessibilityTest()
    {
        fake_.addApplication(kPid, QStringLiteral("ravlo-access-target"), QStringLiteral("Access target"));
        fake_.setFocusedApplication(kPid);
        // Elements go in from the root down, because a child needs the id that addElement()
        // returned for its parent; -1 marks the root, which has none.
        const int application = fake_.addElement(container("application", -1));
        const int window = fake_.addElement(container("frame", application));
        // The other three fields start as copies of this one, so they share its parent and differ
        // just in what is set on them below.
        FakeAccessibility::Element line;
        line.parent = window;
        fields_[Field::line] = fake_.addElement(line);
        FakeAccessibility::Element plain = line;
        plain.multiLine = true;
        plain.singleLine = false;
        fields_[Field::plain] = fake_.addElement(plain);
        FakeAccessibility::Element secret = line;
        secret.role = QStringLiteral("password text");
        secret.secure = true;
        fields_[Field::secret] = fake_.addElement(secret);
        // Still a text field that can be read; clearing editable is what makes the contract's
        // edits be refused.
        FakeAccessibility::Element fixed = line;
        fixed.editable = false;
        fields_[Field::fixed] = fake_.addElement(fixed);
    }

    // The functions in the result capture this fixture, so the result must not be used after the
    // test that asked for it.
    testing::AccessibilityUnderTest underTest()
    {
        // The last function evaluates its condition once instead of polling: the fake has taken a
        // change over by the time the call returns, so there is nothing to wait for.
        return {
            fake_,
            FocusedApplication{QStringLiteral("ravlo-access-target"), kPid},
            QStringLiteral("Access target"),
            [this](Field field, const QString &text, int start, int end) {
                const int id = fields_.at(field);
                FakeAccessibility::Element e = fake_.element(id);
                e.text = text;
                e.caret = start;
                // A bare caret is scripted as -1, not as an empty selection: start 2 and end 2
                // give caret 2 and no selection end, while start 2 and end 5 give caret 2 and
                // selection end 5.
                e.selectionEnd = start == end ? -1 : end;
                // element() was copied into e, so the edits count for nothing until they are
                // stored under the same id.
                fake_.changeElement(id, e);
                fake_.setFocus(kPid, id);
                return true;
            },
            [this](Field field) { return fake_.element(fields_.at(field)).text; },
            [this](Field field) { return int(fake_.element(fields_.at(field)).caret); },
            [](const std::function<bool()> &done) { return done(); },
        };
    }

    // An element that just gives the tree its structure: the flags that would make it a text field
    // are cleared, so it cannot pass for one of the four fields.
    static FakeAccessibility::Element container(const char *role, int parent)
    {
        FakeAccessibility::Element e;
        e.role = QString::fromLatin1(role);
        e.hasText = false;
        e.editable = false;
        e.singleLine = false;
        e.parent = parent;
        return e;
    }

    FakeAccessibility fake_;
    // The fake's id for each contract field. The constructor fills in all four, which the at()
    // lookups rely on, since at() throws for a missing key.
    std::map<Field, int> fields_;
};

TEST_F(FakeAccessibilityTest, ShowsTheFocusedApplicationAndItsFields)
{
    testing::checkFocusAndDescriptions(underTest());
}

TEST_F(FakeAccessibilityTest, ReadsTheTextAroundTheCaret)
{
    testing::checkTextAroundTheCaret(underTest());
}

TEST_F(FakeAccessibilityTest, ReadsTheWholeText)
{
    testing::checkWholeText(underTest());
}

TEST_F(FakeAccessibilityTest, EditsTheFocusedField)
{
    testing::checkEditing(underTest());
}

TEST_F(FakeAccessibilityTest, NeverTouchesThePasswordField)
{
    testing::checkThePasswordFieldIsNeverTouched(underTest());
}

TEST_F(FakeAccessibilityTest, RefusesAsTheInterfaceSays)
{
    testing::checkRefusals(underTest());
}

TEST_F(FakeAccessibilityTest, LeavesAReadOnlyFieldAlone)
{
    testing::checkAReadOnlyFieldIsLeftAlone(underTest());
}

// What only a script can show: a bus that is not there, an element that is gone, a field
// without a caret, and a program counting code points.
TEST_F(FakeAccessibilityTest, ScriptedFailuresAreThoseOfTheBus)
{
    // The handle is taken once and stays valid while changeElement() replaces what the element
    // holds.
    const AccessibleElement line = fake_.handle(fields_.at(Field::line));
    // No element was added under id 999, so its handle plays the element that is gone.
    EXPECT_EQ(AccessError::of(fake_.describe(fake_.handle(999))), AccessError::invalidElement);

    FakeAccessibility::Element noCaret = fake_.element(fields_.at(Field::line));
    noCaret.caretKnown = false;
    fake_.changeElement(fields_.at(Field::line), noCaret);
    // An unknown caret does not fail the read: the text still comes back, with the caret left
    // empty. Inserting needs a position, so that is what gets refused.
    const Outcome<CaretText> read = fake_.textAroundCaret(line, 5, 5);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->caret, std::nullopt);
    EXPECT_EQ(AccessError::of(fake_.insertAtCaret(line, QStringLiteral("x"))), AccessError::illegalArgument);

    FakeAccessibility::Element codePoints = fake_.element(fields_.at(Field::line));
    codePoints.countsCodePoints = true;
    // The copy still carries the false stored a few lines up, so the caret has to be made known
    // again.
    codePoints.caretKnown = true;
    codePoints.text = "ok" + testing::kThumb + "!";
    // Scripted in UTF-16 units but reported in code points: "ok" is 2 units and the emoji 4, so 6
    // is just after the emoji. The emoji is 2 code points, so the reported caret is 2 + 2 = 4, and
    // deleting 2 to 4 removes exactly the emoji.
    codePoints.caret = 6;
    fake_.changeElement(fields_.at(Field::line), codePoints);
    EXPECT_EQ(fake_.offsetLength(line, testing::kThumb), 2);
    EXPECT_EQ(fake_.textAroundCaret(line, 0, 0)->caret, 4);
    EXPECT_EQ(problemText(fake_.deleteText(line, 2, 4)), std::nullopt);
    EXPECT_EQ(fake_.element(fields_.at(Field::line)).text, QStringLiteral("ok!"));

    // Trust is withdrawn last, because from here on the same handle and pid that worked above
    // answer with nothing or with apiDisabled.
    fake_.setTrusted(false);
    EXPECT_FALSE(fake_.isTrusted());
    EXPECT_FALSE(fake_.focusedApplication());
    EXPECT_TRUE(fake_.focusedElement(kPid).isNull());
    EXPECT_EQ(AccessError::of(fake_.describe(line)), AccessError::apiDisabled);
    EXPECT_EQ(AccessError::of(fake_.insertAtCaret(line, QStringLiteral("x"))), AccessError::apiDisabled);
    EXPECT_EQ(AccessError::of(fake_.exposeText(kPid, QString::fromLatin1(Accessibility::kManualAccessibility))),
              AccessError::apiDisabled);
}

// Deletions that answer late or are not shown, reads that fail once a deletion was asked, and
// calls held as a stalled application holds them.
TEST_F(FakeAccessibilityTest, ScriptedDeletionsAndHeldCalls)
{
    const int id = fields_.at(Field::line);
    const AccessibleElement line = fake_.handle(id);
    FakeAccessibility::Element e = fake_.element(id);
    e.text = QStringLiteral("Hello world, and more");
    e.caret = 11;
    // The deletion reports an error and yet takes effect, so a caller cannot conclude from
    // cannotComplete that the text is unchanged.
    e.deleteError = AccessError::cannotComplete;
    e.deleteLands = true;
    e.deleteMovesCaret = false;
    e.textErrorAfterDelete = AccessError::cannotComplete;
    fake_.changeElement(id, e);
    ASSERT_TRUE(fake_.textAroundCaret(line, 0, 0).ok()) << "reads work until a deletion is asked";
    // Offsets 5 to 11 cover " world", the end being exclusive, which leaves the comma directly
    // after "Hello".
    EXPECT_EQ(AccessError::of(fake_.deleteText(line, 5, 11)), AccessError::cannotComplete);
    EXPECT_EQ(fake_.element(id).text, QStringLiteral("Hello, and more")) << "deleted although it answered late";
    EXPECT_EQ(fake_.element(id).caret, 11) << "the caret stayed";
    EXPECT_EQ(AccessError::of(fake_.textAroundCaret(line, 0, 0)), AccessError::cannotComplete);

    fake_.holdCalls();
    const int before = fake_.callCount();
    std::atomic<bool> answered = false;
    std::thread caller([&] {
        (void)fake_.isTrusted();
        answered = true;
    });
    // Until the call has come in (and waits).
    const QDeadlineTimer patience(std::chrono::seconds(60));
    while (fake_.callCount() == before && !patience.hasExpired())
        std::this_thread::yield();
    // A held call is counted before it waits, and polling callCount() adds nothing, so the total
    // has grown by one. These checks must not be ASSERTs: returning before join() would destroy a
    // joinable std::thread, which terminates the program.
    EXPECT_EQ(fake_.callCount(), before + 1);
    EXPECT_FALSE(answered.load()) << "held";
    fake_.releaseCalls();
    caller.join();
    EXPECT_TRUE(answered.load());
    // Calls are counted by thread: the held isTrusted() belongs to the other one, so this thread
    // has one fewer than the total.
    EXPECT_EQ(fake_.callsOn(QThread::currentThread()), fake_.callCount() - 1) << "one call on the other thread";
}

// Reads that fail a number of times once an insertion was asked (or every time), and an
// insertion answered as done that changes nothing.
TEST_F(FakeAccessibilityTest, ScriptedInsertionsAndTheReadsAfterThem)
{
    struct Case {
        const char *name;
        int readsFailing; // -1: every read after the insertion
        bool ignored;
        QString text;    // the field's text after the insertion
        int failedReads; // of the next four reads
    };
    const std::vector<Case> cases = {
        {"two reads fail", 2, false, "Hello world", 2},
        {"every read fails", -1, false, "Hello world", 4},
        {"answered, nothing changed", 0, true, "Hello", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so that an insertion made in one case cannot set off the
        // failing reads of the next.
        FakeAccessibility fake;
        fake.addApplication(kPid, QStringLiteral("editor"), std::nullopt);
        FakeAccessibility::Element e;
        e.text = QStringLiteral("Hello");
        e.caret = 5;
        // A count of 0 goes with error 0, so the reads in that case succeed; 2 and -1 both need an
        // error to fail with.
        e.textErrorAfterInsert = c.readsFailing != 0 ? AccessError::cannotComplete : 0;
        e.readsFailingAfterInsert = c.readsFailing;
        e.insertIgnored = c.ignored;
        const int id = fake.addElement(e);
        const AccessibleElement field = fake.handle(id);
        ASSERT_TRUE(fake.textAroundCaret(field, 0, 0).ok()) << "reads work until an insertion is asked";
        // The insertion reports success in all three cases, even when it is ignored; what tells
        // them apart is the text and the reads that follow.
        EXPECT_EQ(problemText(fake.insertAtCaret(field, QStringLiteral(" world"))), std::nullopt);
        EXPECT_EQ(fake.element(id).text, c.text);
        int failed = 0;
        for (int read = 0; read < 4; ++read) {
            const Outcome<CaretText> around = fake.textAroundCaret(field, 0, 0);
            if (!around.ok()) {
                EXPECT_EQ(AccessError::of(around), AccessError::cannotComplete);
                // With two failing reads, reads 0 and 1 meet failed at 0 and 1. A failure after a
                // success, say read 3 with failed at 2, would break the match.
                EXPECT_EQ(read, failed) << "the failing reads come first";
                ++failed;
            }
        }
        EXPECT_EQ(failed, c.failedReads);
    }
}

} // namespace
} // namespace ravlo

namespace ravlo {
namespace {

// Starts from one field with known caret bounds and varies a single property per case, so that an
// error can be put down to that property.
TEST(FakeAccessibilityCaretTest, AnswersTheScriptedCaretBoundsOrFailsAsTheBusWould)
{
    FakeAccessibility fake;
    fake.addApplication(7, QStringLiteral("writer"), QStringLiteral("Letter"));
    FakeAccessibility::Element field;
    field.caretBounds = QRect(300, 200, 1, 16);
    const int plain = fake.addElement(field);
    struct Case {
        const char *name;
        std::function<void(FakeAccessibility::Element &)> change;
        int expectedError; // AccessError::none: the bounds
    };
    const std::vector<Case> cases = {
        {"the scripted bounds", [](FakeAccessibility::Element &) {}, AccessError::none},
        {"a password field", [](FakeAccessibility::Element &e) { e.secure = true; }, AccessError::secureField},
        {"no text", [](FakeAccessibility::Element &e) { e.hasText = false; }, AccessError::attributeUnsupported},
        {"no caret", [](FakeAccessibility::Element &e) { e.caretKnown = false; }, AccessError::failure},
        {"no extents", [](FakeAccessibility::Element &e) { e.caretBounds.reset(); }, AccessError::failure},
        {"no answer in time", [](FakeAccessibility::Element &e) { e.boundsError = AccessError::cannotComplete; },
         AccessError::cannotComplete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy of the original field, so the changes do not add up from
        // case to case.
        FakeAccessibility::Element e = field;
        c.change(e);
        fake.changeElement(plain, e);
        const Outcome<QRect> bounds = fake.caretBounds(fake.handle(plain));
        if (c.expectedError == AccessError::none) {
            ASSERT_TRUE(bounds.ok());
            EXPECT_EQ(bounds.value(), QRect(300, 200, 1, 16));
        } else {
            ASSERT_FALSE(bounds.ok());
            EXPECT_EQ(bounds.error().code, c.expectedError);
        }
    }
    // A default-constructed handle refers to no element, and must give an error instead of bounds.
    EXPECT_FALSE(fake.caretBounds(AccessibleElement()).ok()) << "no element";
}

} // namespace
} // namespace ravlo
