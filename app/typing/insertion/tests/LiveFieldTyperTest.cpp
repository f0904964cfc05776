// The live typer over scripted layers: a bus with one application (pid 42) and its fields, a
// front application with its active window, keys that record what is typed and posted, a
// clipboard, and virtual time. The typer's bus work runs on Pool::context: a test runs the event
// loop until an operation's future has finished (settle()).

#include "InjectionFixture.h"

#include "typing/insertion/LiveFieldTyper.h"

#include "keys/fake/FakeKeys.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::kPatience;
using testing::kPid;
using testing::settle;
using Route = LiveTyper::Route;
using Binding = LiveFieldTyper::Binding;
using Element = FakeAccessibility::Element;

// The window in front unless a test calls setFront() with another one. Tests compare these two ids
// only for being the same or different.
constexpr quint64 kWindow = 0x600001;
constexpr quint64 kOtherWindow = 0x600002;
// Differs from kPid, so that an application with this pid in front counts as another program and
// not as another window of the same one.
constexpr qint64 kOtherPid = 77;
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two UTF-16 units
// Has to match the typer's wording letter for letter: the finish test puts it between brackets in
// the longer reason and compares the whole string. The number is how AccessError::cannotComplete
// shows in it.
const QString kLateSentence =
    QStringLiteral("the field answered too late to say whether it took the words (accessibility error -25204)");

// The clipboard each rig starts with. The restore tests compare what the clipboard holds at the
// end with a fresh copy of this value, so it has to come out the same on every call.
ClipboardContents usersClipboard()
{
    return {{QStringLiteral("text/plain"), QByteArray("mine")}};
}

// An editable field with its caret at `caret`, counted in UTF-16 units. A negative value puts the
// caret at the end: field("Dear") has it at 4, field("Dear", 2) at 2 and an empty field at 0.
Element field(const QString &text, qsizetype caret = -1)
{
    Element e;
    e.text = text;
    e.caret = caret < 0 ? text.size() : caret;
    return e;
}

// The same field with its editable flag off. The typer still binds to the element but types with
// keys, which is how the tests get the keystrokes route with a field to check the focus against.
Element readOnly(const QString &text)
{
    Element e = field(text);
    e.editable = false;
    return e;
}

// The scripted layers, and the typer under test.
struct TyperRig {
    // Sets the scene that tests then change: kPid is the focused application on the bus and also
    // the one in front, in kWindow, and the user has something on the clipboard. No field has the
    // focus yet; a test that wants one calls focusField().
    TyperRig()
    {
        testApplication();
        accessibility.addApplication(kPid, QStringLiteral("editor"), QStringLiteral("Notes — editor"));
        accessibility.setFocusedApplication(kPid);
        setFront(QStringLiteral("editor"));
        clipboard.userCopies(usersClipboard());
    }
    TyperRig(const TyperRig &) = delete;
    TyperRig &operator=(const TyperRig &) = delete;

    // Replaces the whole front application. The same pid with another window is a second window of
    // the editor, another pid is another program, and a window of 0 plays a window that could not
    // be found out.
    void setFront(const QString &identifier, quint64 window = kWindow, qint64 pid = kPid)
    {
        frontApp.setCurrent(FrontApplication{pid, identifier, identifier + QStringLiteral("-class"), {}, window});
    }

    // Adds a new element and moves the focus to it, leaving earlier fields as they are, so a
    // second call is how a test moves the focus away. The id it returns is the number in the
    // recorded calls: the first element of a rig is 0, hence "insert 0 ld".
    int focusField(Element element)
    {
        const int id = accessibility.addElement(std::move(element));
        accessibility.setFocus(kPid, id);
        return id;
    }

    // Changes field `id` as the user or its program would.
    void changeField(int id, const std::function<void(Element &)> &change)
    {
        // Works on a copy and puts the whole element back, so that whatever `change` leaves alone,
        // such as the text typed so far or a scripted error, is kept.
        Element e = accessibility.element(id);
        change(e);
        accessibility.changeElement(id, e);
    }

    // The values go in by position, so their order has to follow the members of
    // LiveFieldTyper::Layers.
    LiveFieldTyper::Layers layers() { return {accessibility, frontApp, keys, injector, unlock, clock}; }

    // None is an answer here and not a failure of the rig: it means that the typer must not be
    // made for what has the focus.
    std::optional<Binding> bind() { return settle(LiveFieldTyper::bind(layers())); }

    // A typer bound to the focused field (a failure when none can be bound).
    LiveFieldTyper &make()
    {
        // EXPECT and not ASSERT, because an ASSERT cannot leave a function that returns a value.
        // Without a binding the test is marked as failed and goes on with an empty one, so that
        // there is still a typer to return.
        const std::optional<Binding> binding = bind();
        EXPECT_TRUE(binding) << "no typer";
        return make(binding.value_or(Binding{}));
    }
    // Takes a binding as given, without asking the layers, so that a test can set up a combination
    // of its own, such as the accessibility route without an element. A second call destroys the
    // earlier typer, and references to it with it.
    LiveFieldTyper &make(Binding binding)
    {
        typer = std::make_unique<LiveFieldTyper>(layers(), std::move(binding));
        return *typer;
    }

    // Waits for the result without moving the clock. That is enough for show() and advance(); a
    // finish() whose attempts fail waits on the virtual clock and needs finishOverTime().
    bool show(const QString &text) { return settle(typer->show(text)); }
    bool advance(const QString &text, const QString &whole) { return settle(typer->advance(text, whole)); }

    // Runs finish() through its attempts, moving the clock 100 ms whenever an attempt has failed.
    bool finishOverTime(const QString &text)
    {
        // Not settled at once: between two attempts the typer waits for a timer of the manual
        // clock, and waiting on the future alone would run into the patience limit with time
        // standing still.
        QFuture<bool> done = typer->finish(text);
        for (int attempt = 1; attempt <= LiveFieldTyper::kFinishAttempts; ++attempt) {
            // An active timer is the sign that an attempt has failed and the next one is due.
            // Moving the clock before the timer is set would waste the step, as the timer would
            // then count from the later time.
            if (!waitUntil([&] { return done.isFinished() || clock.activeTimerCount() > 0; }, kPatience)) {
                ADD_FAILURE() << "attempt " << attempt << " did not come back";
                return false;
            }
            if (done.isFinished())
                break;
            // Exactly one interval, so that one attempt runs per round. After the last round the
            // typer gives up and the future finishes with false.
            clock.advance(LiveFieldTyper::kFinishInterval);
        }
        return settle(done);
    }

    // The writes the bus was asked for ("insert 0 text", "delete 0 3-9").
    QStringList edits() const
    {
        // The pattern is tied to the start of the record and ends in a space, so reads of the text
        // or the focus are left out and the writes stay in the order they were made. A range is
        // start to end, the end not included: "delete 0 6-9" takes three units out of field 0.
        return accessibility.calls().filter(QRegularExpression(QStringLiteral("^(insert|delete|set) ")));
    }
    int backspaces() const
    {
        // Every posted key is recorded with whether it went down. Counting only the presses gives
        // one per Backspace, without its release.
        return int(std::count(keys.posted().begin(), keys.posted().end(),
                              std::pair<quint16, bool>(TextInjector::kKeyBackspace, true)));
    }
    // The key that pastes depends on the program in front, V with modifiers or Insert, so both are
    // counted and a test need not know which one was chosen. As with Backspace, only presses
    // count.
    int pastes() const
    {
        return int(
            std::count(keys.posted().begin(), keys.posted().end(), std::pair<quint16, bool>(PasteKeys::kKeyV, true)) +
            std::count(keys.posted().begin(), keys.posted().end(),
                       std::pair<quint16, bool>(PasteKeys::kKeyInsert, true)));
    }
    QString text(int id) const { return accessibility.element(id).text; }

    // The order of these members matters, as they are built from top to bottom: the folder before
    // the preferences file in it, the accessibility and the preferences before the unlock, and all
    // the layers before the injector that is given them.
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    FakeAccessibility accessibility;
    FakeClipboard clipboard;
    FakeFrontApp frontApp;
    FakeKeys keys;
    ManualClock clock;
    AccessibilityUnlock unlock{accessibility, preferences};
    TextInjector injector{accessibility, clipboard, frontApp, keys, unlock, clock};
    // Last, so that it is destroyed first, while the layers are still there: dropping a typer that
    // has pasted a line feed still sets a timer on the clock to give the clipboard back.
    std::unique_ptr<LiveFieldTyper> typer;
};

// --- creation ---

TEST(LiveFieldTyperBindTest, TheFocusedFieldChoosesTheRoute)
{
    struct Case {
        const char *name;
        std::function<void(TyperRig &)> arrange;
        // When false, bind() has to answer none and the fields below are not looked at.
        bool typer;
        Route route = Route::keystrokes;
        bool element = false;
        // Expected only on the accessibility route, and there only without a selection. On the
        // keystrokes route the binding carries no caret, even where the field has one.
        std::optional<qint64> caret;
        bool terminal = false;
    };
    // The field itself is an ordinary editable one; only its parent, the page, says that this is
    // web content. The route therefore shows that the typer looks at the ancestors and not just at
    // the focused element.
    const auto web = [](TyperRig &t) {
        Element page;
        page.role = QStringLiteral("document web");
        page.hasText = false;
        Element e = field(QStringLiteral("Hello"));
        e.parent = t.accessibility.addElement(page);
        t.focusField(e);
    };
    // Both signs of a terminal at once, the program's identifier and the element's role. The field
    // is editable, and still the route has to be keystrokes.
    const auto terminal = [](TyperRig &t) {
        t.setFront(QStringLiteral("gnome-terminal-server"));
        Element e = field(QStringLiteral("$ "));
        e.role = QStringLiteral("terminal");
        t.focusField(e);
    };
    const std::vector<Case> cases = {
        {"an editable field", [](TyperRig &t) { t.focusField(field(QStringLiteral("Dear"), 2)); }, true,
         Route::accessibility, true, 2},
        {"an editable field with a selection",
         [](TyperRig &t) {
             // The whole of "Dear" is selected, from 0 to 4. The field can be written through the
             // bus, so the route stays accessibility, but there is no single place that could be
             // called the caret.
             Element e = field(QStringLiteral("Dear"), 0);
             e.selectionEnd = 4;
             t.focusField(e);
         },
         true, Route::accessibility, true, std::nullopt},
        {"a read-only field", [](TyperRig &t) { t.focusField(readOnly(QStringLiteral("Dear"))); }, true,
         Route::keystrokes, true},
        {"web content", web, true, Route::keystrokes, true},
        {"a Chromium browser",
         [](TyperRig &t) {
             // Apart from the identifier this is the plain editable field of the first case, so it
             // is the program in front that turns the route to keystrokes.
             t.setFront(QStringLiteral("chromium"));
             t.focusField(field(QStringLiteral("Dear")));
         },
         true, Route::keystrokes, true},
        {"a terminal", terminal, true, Route::keystrokes, true, std::nullopt, true},
        {"no accessibility bus",
         [](TyperRig &t) {
             // The field is there, but the bus may not be used: the binding has no element, and
             // the typer works with keys and the window alone.
             t.focusField(field(QStringLiteral("Dear")));
             t.accessibility.setTrusted(false);
         },
         true, Route::keystrokes, false},
        {"no focused element", [](TyperRig &) {}, true, Route::keystrokes, false},
        {"a password field",
         [](TyperRig &t) {
             // No typer at all, on either route: a password is not typed live.
             Element e = field(QString());
             e.role = QStringLiteral("password text");
             e.secure = true;
             t.focusField(e);
         },
         false},
        {"a field whose role cannot be read",
         [](TyperRig &t) {
             // A field that cannot be described might be a password field, so it is treated like
             // one and gets no typer.
             Element e = field(QStringLiteral("Dear"));
             e.describeError = AccessError::cannotComplete;
             t.focusField(e);
         },
         false},
        {"this application in front",
         [](TyperRig &t) {
             // The pid of the running test program, which is what the typer compares with to keep
             // from typing into its own windows.
             t.frontApp.setCurrent(FrontApplication{QCoreApplication::applicationPid(), "ravlo", "ravlo", {}, kWindow});
         },
         false},
        {"no application in front", [](TyperRig &t) { t.frontApp.setCurrent(std::nullopt); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case, so that element ids start at 0 again and no call, key or clipboard
        // is left from the case before.
        TyperRig t;
        c.arrange(t);
        const std::optional<Binding> binding = t.bind();
        ASSERT_EQ(binding.has_value(), c.typer);
        if (!binding)
            continue;
        EXPECT_EQ(binding->pid, kPid);
        EXPECT_EQ(binding->window, kWindow);
        // Compared by name, so that a failure prints the route in words.
        EXPECT_EQ(LiveTyper::routeName(binding->route), LiveTyper::routeName(c.route));
        EXPECT_EQ(!binding->element.isNull(), c.element);
        EXPECT_EQ(binding->caret, c.caret);
        EXPECT_EQ(binding->terminal, c.terminal);
        EXPECT_EQ(t.accessibility.callsOn(QThread::currentThread()), 0) << "no bus call on the GUI thread";
    }
}

// --- show ---

TEST(LiveFieldTyperShowTest, TypesTheDifferenceOnBothRoutes)
{
    struct Case {
        const char *name;
        QString before; // typed first
        QString text;
        QStringList edits; // accessibility route: the bus writes after `before`
        int backspaces;    // keystrokes route
        QStringList keyTexts;
    };
    // The common start is kept and only what follows it changes. From "Hello wor" to "Hello there"
    // the first 6 units agree, so 6-9 goes, or three Backspaces, and "there" is typed. With the
    // combining mark the last character is two units, 3 and 4, and differs as a whole from a plain
    // "e": the bus deletes 3-5, while one Backspace is enough on the keyboard.
    const std::vector<Case> cases = {
        {"more of the same", "Hello wor", "Hello world", {"insert 0 ld"}, 0, {"ld"}},
        {"another ending", "Hello wor", "Hello there", {"delete 0 6-9", "insert 0 there"}, 3, {"there"}},
        {"everything taken back", "Hello", "", {"delete 0 0-5"}, 5, {}},
        {"a character with a combining mark counts once",
         "caf" + QStringLiteral("e\u0301"),
         "cafe",
         {"delete 0 3-5", "insert 0 e"},
         1,
         {"e"}},
        {"the same text", "Hello", "Hello", {}, 0, {}},
    };
    for (const Route route : {Route::accessibility, Route::keystrokes}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(LiveTyper::routeName(route).toStdString() + ": " + c.name);
            TyperRig t;
            // The editable flag is what makes the typer choose the route under test; the ASSERT
            // two lines below holds it to that, since otherwise the wrong half of the expectations
            // would be checked.
            const int id = t.focusField(route == Route::accessibility ? field(QString()) : readOnly(QString()));
            LiveFieldTyper &typer = t.make();
            ASSERT_EQ(typer.route(), route);
            ASSERT_TRUE(t.show(c.before));
            // The bus record is emptied after the first text, but the keys keep theirs, so for
            // them the counts before the second show are taken and subtracted.
            t.accessibility.clearCalls();
            const int backspacesBefore = t.backspaces();
            const QStringList textsBefore = t.keys.texts();

            EXPECT_TRUE(t.show(c.text));
            EXPECT_EQ(typer.typed(), c.text);
            EXPECT_FALSE(typer.stopped());
            if (route == Route::accessibility) {
                EXPECT_EQ(t.edits(), c.edits);
                EXPECT_EQ(t.text(id), c.text);
                EXPECT_EQ(t.backspaces(), 0);
            } else {
                EXPECT_TRUE(t.edits().isEmpty());
                EXPECT_EQ(t.backspaces() - backspacesBefore, c.backspaces);
                EXPECT_EQ(t.keys.texts().mid(textsBefore.size()), c.keyTexts);
            }
            // Not even a read for the focus or the caret: with no difference to type, the bus is
            // left alone.
            if (c.text == c.before) {
                EXPECT_TRUE(t.accessibility.calls().isEmpty()) << "nothing is asked when nothing changes";
            }
            EXPECT_EQ(t.accessibility.callsOn(QThread::currentThread()), 0) << "no bus call on the GUI thread";
        }
    }
}

// Half a surrogate pair is no character, so a chunk ends one unit early rather than cut one. After
// fifteen letters the pair would take units 16 and 17: the first chunk stops at 15 and the pair
// opens the next. After fourteen it takes 15 and 16 and just fits.
TEST(LiveFieldTyperShowTest, KeystrokesCarryAtMostSixteenUnitsAndNeverHalfAPair)
{
    struct Case {
        const char *name;
        QString line;
        QStringList chunks;
    };
    const QString fifteen(15, QLatin1Char('a'));
    const std::vector<Case> cases = {
        {"a pair at units 16 and 17", fifteen + kEmoji + "b", {fifteen, kEmoji + "b"}},
        {"forty units",
         QString(40, QLatin1Char('x')),
         {QString(16, QLatin1Char('x')), QString(16, QLatin1Char('x')), QString(8, QLatin1Char('x'))}},
        {"a pair at units 15 and 16",
         QString(14, QLatin1Char('a')) + kEmoji + "bc",
         {QString(14, QLatin1Char('a')) + kEmoji, "bc"}},
        {"sixteen units", QString(16, QLatin1Char('q')), {QString(16, QLatin1Char('q'))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TyperRig t;
        // Without the bus no field is needed: the typer goes by the window and types with keys,
        // which is all this test looks at.
        t.accessibility.setTrusted(false);
        t.make();
        ASSERT_TRUE(t.show(c.line));
        EXPECT_EQ(t.keys.texts(), c.chunks);
        EXPECT_EQ(t.typer->typed(), c.line);
    }
}

TEST(LiveFieldTyperShowTest, AtMostTwoHundredAndFiftyBackspaces)
{
    // Both sides of the limit. The 250 are deleted one by one; for 251 the typer has to count
    // first and post nothing, because stopping halfway would leave a text that matches neither the
    // old nor the new one.
    for (const int count : {250, 251}) {
        SCOPED_TRACE(count);
        TyperRig t;
        t.focusField(readOnly(QString()));
        LiveFieldTyper &typer = t.make();
        const QString typed(count, QLatin1Char('x'));
        ASSERT_TRUE(t.show(typed));
        const bool done = t.show(QString());
        if (count == 250) {
            EXPECT_TRUE(done);
            EXPECT_EQ(t.backspaces(), 250);
            EXPECT_EQ(typer.typed(), QString());
            EXPECT_FALSE(typer.stopped());
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(t.backspaces(), 0) << "not one Backspace of a deletion that cannot be done whole";
            // typed() has to go on describing the field, also after a stop: nothing was deleted,
            // so nothing is taken off it.
            EXPECT_EQ(typer.typed(), typed) << "what was typed stays, and the typer knows it";
            EXPECT_EQ(typer.stopReason(), QStringLiteral("could not delete 251 characters it had typed"));
        }
    }
}

// Ctrl held by the user when a take-back is due would make every Backspace a Ctrl+Backspace,
// which deletes whole words of the user's own text: nothing is deleted, and the typer stops.
TEST(LiveFieldTyperShowTest, NoBackspaceGoesOutWhileTheUserHoldsAShortcutModifier)
{
    TyperRig t;
    t.focusField(readOnly(QString()));
    LiveFieldTyper &typer = t.make();
    ASSERT_TRUE(t.show(QStringLiteral("Hello wor")));
    t.keys.startWatching();
    // No release follows, so Control is still down when the next show wants to take back "wor",
    // three characters, before it types "there".
    t.keys.sendFlags(62 /* right Control */, KeyFlags::control | KeyFlags::rightControl);
    EXPECT_FALSE(t.show(QStringLiteral("Hello there")));
    EXPECT_EQ(t.backspaces(), 0);
    // The new ending is not typed either. With the old one still in the field, "there" would have
    // landed after "wor".
    EXPECT_EQ(typer.typed(), QStringLiteral("Hello wor"));
    EXPECT_EQ(typer.stopReason(), QStringLiteral("could not delete 3 characters it had typed"));
}

// A text of two lines: the first is typed, the clipboard is saved (once per typer), a line feed
// pasted, the second typed; at the end the clipboard comes back a second later.
TEST(LiveFieldTyperShowTest, LineBreaksArePastedAndTheClipboardComesBackAfterTheEnd)
{
    for (const Route route : {Route::accessibility, Route::keystrokes}) {
        SCOPED_TRACE(LiveTyper::routeName(route).toStdString());
        TyperRig t;
        const int id = t.focusField(route == Route::accessibility ? field(QString()) : readOnly(QString()));
        LiveFieldTyper &typer = t.make();
        ASSERT_TRUE(t.show(QStringLiteral("a\nb")));
        EXPECT_EQ(typer.typed(), QStringLiteral("a\nb"));
        if (route == Route::accessibility) {
            EXPECT_EQ(t.edits(), (QStringList{"insert 0 a", "insert 0 b"}));
        } else {
            EXPECT_EQ(t.keys.texts(), (QStringList{"a", "b"}));
        }
        EXPECT_EQ(t.pastes(), 1);
        // The line feed goes to the clipboard marked as concealed, in a single write, and the
        // letters around it are typed on the route without touching the clipboard.
        EXPECT_EQ(t.clipboard.writes(), QStringList{"text \n concealed"});

        // A second line break: the clipboard saved before the first one is the one kept.
        t.changeField(id, [](Element &e) { e.caret = e.text.size(); });
        ASSERT_TRUE(t.show(QStringLiteral("a\nb\n\nc")));
        EXPECT_EQ(typer.typed(), QStringLiteral("a\nb\n\nc"));
        // Two line breaks in a row are two pastes and not one of both: one from the first text and
        // two from this one make three.
        EXPECT_EQ(t.pastes(), 3);

        typer.end();
        // One millisecond short of the delay the line feed is still held, so a program that is
        // slow to ask for its paste does not get the user's clipboard in its place.
        t.clock.advance(999ms);
        EXPECT_EQ(t.clipboard.held(), (ClipboardContents{{QStringLiteral("text/plain"), QByteArray("\n")},
                                                         {QString::fromLatin1(Clipboard::kConcealedType),
                                                          QByteArray(Clipboard::kConcealedValue)}}));
        t.clock.advance(1ms);
        // What comes back is the user's content and not a line feed: had the typer saved the
        // clipboard again at the second break, it would have saved its own first paste.
        EXPECT_EQ(t.clipboard.held(), usersClipboard());
    }
}

TEST(LiveFieldTyperEndTest, TheClipboardComesBackOnlyWhileItHoldsTheLastLineFeed)
{
    struct Case {
        const char *name;
        bool lineBreak;  // the typer pasted one
        bool userCopies; // after the end, before the restore
        bool destroyed;  // the typer is dropped instead of ended
        ClipboardContents expected;
    };
    // Differs from usersClipboard(), so that the end of the test can tell a copy that was
    // respected from one overwritten by the restore.
    const ClipboardContents theirs{{QStringLiteral("text/plain"), QByteArray("theirs")}};
    const std::vector<Case> cases = {
        {"pasted, ended", true, false, false, usersClipboard()},
        {"pasted, dropped without an end", true, false, true, usersClipboard()},
        {"pasted, the user copied since", true, true, false, theirs},
        {"nothing pasted", false, false, false, usersClipboard()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TyperRig t;
        t.focusField(field(QString()));
        t.make();
        ASSERT_TRUE(t.show(c.lineBreak ? QStringLiteral("a\nb") : QStringLiteral("ab")));
        const QStringList writes = t.clipboard.writes();
        // Dropping the typer has to lead to the same restore as end(), because a typer may go away
        // without anyone ending it, and the user would be left with a line feed on the clipboard.
        if (c.destroyed)
            t.typer.reset();
        else
            t.typer->end();
        EXPECT_EQ(t.clock.activeTimerCount(), c.lineBreak ? 1 : 0) << "a restore only for a saved clipboard";
        // Comes after the restore was scheduled and before it is due. The timer still fires, finds
        // something other than the typer's line feed and leaves the newer copy alone.
        if (c.userCopies)
            t.clipboard.userCopies(theirs);
        t.clock.advance(LiveFieldTyper::kClipboardRestoreDelay);
        EXPECT_EQ(t.clipboard.held(), c.expected);
        if (!c.lineBreak) {
            EXPECT_EQ(t.clipboard.writes(), writes) << "nothing written";
        }
    }
}

// --- late answers ---

TEST(LiveFieldTyperLateAnswerTest, TheNextShowSettlesALateWrite)
{
    struct Case {
        const char *name;
        bool lands;                                // the field took the words despite its late answer
        bool movesCaret;                           // ... and put its caret after them
        std::function<void(TyperRig &, int)> then; // what happens to the field before the next show
        bool shown;
        QString typed;
        QString fieldText;
        // Counted over both shows. 1 means that the second show found the words, or stopped,
        // without writing; 2 means that it saw they were missing and wrote them again.
        int inserts;
        std::optional<QString> stopReason;
    };
    const auto nothing = [](TyperRig &, int) {};
    // The caret tells what became of the late write. Typing started at 0 and "hello" has 5 units:
    // a caret at 5 means the words are in, one at 0 that they are not and can be written again. At
    // 0 with the words behind it the typer records them but stops, as further text would land
    // before them. At 3 the caret is 3 - 5 = -2 from the expected place, which proves nothing, so
    // the words are not counted as typed.
    const std::vector<Case> cases = {
        {"took the words", true, true, nothing, true, "hello", "hello", 1, std::nullopt},
        {"declined the words", false, true, nothing, true, "hello", "hello", 2, std::nullopt},
        {"took the words, the caret stayed before them", true, false, nothing, false, "hello", "hello", 1,
         "the field took the words but left its caret before them"},
        {"the caret moved 2 back", true, true,
         [](TyperRig &t, int id) { t.changeField(id, [](Element &e) { e.caret = 3; }); }, false, "", "hello", 1,
         "the caret moved (-2 from where typing left it)"},
        {"text was selected", true, true,
         [](TyperRig &t, int id) {
             t.changeField(id, [](Element &e) {
                 e.caret = 0;
                 e.selectionEnd = 5;
             });
         },
         false, "", "hello", 1, "text was selected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TyperRig t;
        Element e = field(QString());
        // A late answer and a landed text are scripted apart: the error is reported in either
        // case, and insertLands decides whether the text went in all the same.
        e.insertError = AccessError::cannotComplete;
        e.insertLands = c.lands;
        e.insertMovesCaret = c.movesCaret;
        const int id = t.focusField(e);
        LiveFieldTyper &typer = t.make();
        EXPECT_FALSE(t.show(QStringLiteral("hello"))) << "a late answer is no success";
        EXPECT_EQ(typer.lateAnswers(), 1);
        EXPECT_EQ(typer.typed(), QString()) << "words not known to be in the field are not typed";
        EXPECT_FALSE(typer.stopped());

        // From here on the field answers in time, so a second insert succeeds and the result of
        // the next show depends only on how the first one is settled.
        t.changeField(id, [](Element &e) { e.insertError = 0; });
        c.then(t, id);
        EXPECT_EQ(t.show(QStringLiteral("hello")), c.shown);
        EXPECT_EQ(typer.typed(), c.typed);
        EXPECT_EQ(t.text(id), c.fieldText);
        EXPECT_EQ(t.edits().filter(QStringLiteral("insert")).size(), c.inserts);
        EXPECT_EQ(typer.stopReason(), c.stopReason);
    }
}

// A field that keeps answering late: ten attempts over a second, then the stop whose reason is
// the last attempt's silence.
TEST(LiveFieldTyperFinishTest, TenAttemptsThenTheLastSilenceIsTheReason)
{
    TyperRig t;
    Element e = field(QString());
    e.insertError = AccessError::cannotComplete;
    // The words stay out, so each attempt finds the caret where it was, concludes that they are
    // missing and writes them again. If they landed, the second attempt would find them and
    // finish.
    e.insertLands = false;
    t.focusField(e);
    LiveFieldTyper &typer = t.make();
    // Calls finish() directly instead of finishOverTime(), because the test looks at the state
    // between the attempts and splits the interval into 99 ms and 1 ms.
    QFuture<bool> done = typer.finish(QStringLiteral("hello"));
    for (int attempt = 1; attempt <= LiveFieldTyper::kFinishAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        // The timer is set once the attempt has come back from the pool, so by then its write is
        // in the record and can be counted.
        ASSERT_TRUE(waitUntil([&] { return t.clock.activeTimerCount() > 0; }, kPatience));
        EXPECT_FALSE(done.isFinished());
        EXPECT_EQ(t.edits().size(), attempt) << "one write per attempt";
        t.clock.advance(99ms);
        EXPECT_EQ(t.edits().size(), attempt) << "the next attempt only 100 ms later";
        t.clock.advance(1ms);
    }
    EXPECT_FALSE(settle(done));
    // The tenth wait ends in the stop and not in an eleventh write: ten attempts, each followed by
    // 100 ms, make the second that the reason speaks of.
    EXPECT_EQ(t.edits().size(), 10);
    EXPECT_EQ(typer.lateAnswers(), 10);
    EXPECT_EQ(typer.stopReason(), "the field did not answer for a second (" + kLateSentence + ")");
}

TEST(LiveFieldTyperFinishTest, AFieldThatTakesTheTextFinishesAtOnce)
{
    TyperRig t;
    const int id = t.focusField(field(QString()));
    LiveFieldTyper &typer = t.make();
    ASSERT_TRUE(t.show(QStringLiteral("Hello wor")));
    EXPECT_TRUE(settle(typer.finish(QStringLiteral("Hello world."))));
    EXPECT_EQ(t.text(id), QStringLiteral("Hello world."));
    EXPECT_EQ(typer.typed(), QStringLiteral("Hello world."));
    // Neither a further attempt nor a clipboard restore is pending: the first attempt succeeded
    // and nothing was pasted.
    EXPECT_EQ(t.clock.activeTimerCount(), 0);
}

// --- stops and silences ---

TEST(LiveFieldTyperStopTest, EveryStopHasItsSentence)
{
    struct Case {
        const char *name;
        // Builds the typer in the rig itself, so that the loop can ask t.typer for the reason
        // afterwards.
        std::function<bool(TyperRig &)> scenario; // answers the last operation's result
        QString sentence;
    };
    // A typer that has typed "hello" into an editable field (accessibility route).
    const auto typedHello = [](TyperRig &t) {
        // Leaves the field with 5 units and the caret expected at 5, the place from which the
        // caret cases below are measured.
        const int id = t.focusField(field(QString()));
        t.make();
        EXPECT_TRUE(t.show(QStringLiteral("hello")));
        return id;
    };
    // ... into a read-only field (keystrokes route, with the element).
    const auto keyedHello = [](TyperRig &t) {
        const int id = t.focusField(readOnly(QString()));
        t.make();
        EXPECT_TRUE(t.show(QStringLiteral("hello")));
        return id;
    };
    const std::vector<Case> cases = {
        {"another application",
         [&](TyperRig &t) {
             typedHello(t);
             // Pid and window both change here, and the reason has to name the application: it is
             // the first thing compared.
             t.setFront(QStringLiteral("mail"), kOtherWindow, kOtherPid);
             return t.show(QStringLiteral("hello world"));
         },
         "another app came to the front"},
        {"no application in front",
         [&](TyperRig &t) {
             keyedHello(t);
             // Nobody in front counts as another application and stops the typer, unlike a front
             // application whose window is unknown, which is only a silence.
             t.frontApp.setCurrent(std::nullopt);
             return t.show(QStringLiteral("hello world"));
         },
         "another app came to the front"},
        {"no field on the accessibility route",
         [](TyperRig &t) {
             // Made by hand: the accessibility route with a null element. There is nothing to
             // write into, and the typer has to say so instead of turning to keys.
             t.make(Binding{kPid, kWindow, {}, Route::accessibility, 0, false});
             return t.show(QStringLiteral("hello"));
         },
         "no field to type into"},
        {"another field",
         [&](TyperRig &t) {
             typedHello(t);
             t.focusField(field(QStringLiteral("other")));
             return t.show(QStringLiteral("hello world"));
         },
         "focus moved to another field"},
        {"another window",
         [&](TyperRig &t) {
             keyedHello(t);
             t.setFront(QStringLiteral("editor"), kOtherWindow);
             return t.show(QStringLiteral("hello world"));
         },
         "focus moved to another window"},
        {"a selection",
         [&](TyperRig &t) {
             const int id = typedHello(t);
             // The selection covers "ell", from 1 to 4. Typing now would replace text that the
             // user has just selected.
             t.changeField(id, [](Element &e) {
                 e.caret = 1;
                 e.selectionEnd = 4;
             });
             return t.show(QStringLiteral("hello world"));
         },
         "text was selected"},
        {"the caret 2 before",
         [&](TyperRig &t) {
             const int id = typedHello(t);
             // Typing left the caret at 5 and it is now at 3: 3 - 5 = -2, and the sentence gives
             // the number with its sign.
             t.changeField(id, [](Element &e) { e.caret = 3; });
             return t.show(QStringLiteral("hello world"));
         },
         "the caret moved (-2 from where typing left it)"},
        {"the caret 3 after",
         [&](TyperRig &t) {
             const int id = typedHello(t);
             // The field now holds "helloabc" with the caret at 8: 8 - 5 = 3, written without a
             // plus sign.
             t.changeField(id, [](Element &e) {
                 e.text += QStringLiteral("abc");
                 e.caret = 8;
             });
             return t.show(QStringLiteral("hello world"));
         },
         "the caret moved (3 from where typing left it)"},
        {"a deletion the bus refuses",
         [&](TyperRig &t) {
             const int id = typedHello(t);
             // "hello" and "help" share "hel", so two characters, "lo", have to go before the "p".
             // The refusal stops the typer before anything new is written.
             t.changeField(id, [](Element &e) { e.deleteError = AccessError::failure; });
             return t.show(QStringLiteral("help"));
         },
         "could not delete 2 characters it had typed"},
        {"more than one deletion through the bus takes",
         [](TyperRig &t) {
             t.focusField(field(QString()));
             t.make();
             // All 1501 characters go in, but taking them back at once is too much for the bus
             // route. As with Backspace, the deletion is refused whole and the reason counts every
             // character of it.
             EXPECT_TRUE(t.show(QString(1501, QLatin1Char('x'))));
             return t.show(QString());
         },
         "could not delete 1501 characters it had typed"},
        {"Backspace that cannot be posted",
         [&](TyperRig &t) {
             keyedHello(t);
             // Set only after "hello" has been typed, so that the first post to fail is the
             // Backspace.
             t.keys.failPosting(QStringLiteral("no display"));
             return t.show(QStringLiteral("help"));
         },
         "could not delete 2 characters it had typed"},
        {"a line break that cannot be pasted",
         [](TyperRig &t) {
             t.focusField(field(QString()));
             t.make();
             // On the accessibility route the letter "a" goes through the bus and does not need
             // the keys; the line break is pasted with a key combination and is the first step to
             // fail.
             t.keys.failPosting(QStringLiteral("no display"));
             return t.show(QStringLiteral("a\nb"));
         },
         "a line break could not be pasted"},
        {"keys that cannot be made",
         [](TyperRig &t) {
             t.accessibility.setTrusted(false);
             t.make();
             // Without the bus everything is typed with keys, so the very first word fails.
             t.keys.failPosting(QStringLiteral("no display"));
             return t.show(QStringLiteral("hello"));
         },
         "keystrokes could not be made"},
        {"a refused write",
         [](TyperRig &t) {
             Element e = field(QString());
             // A plain failure is a clear answer, unlike cannotComplete: the words are not in the
             // field and trying again is pointless, so the typer stops at once.
             e.insertError = AccessError::failure;
             e.insertLands = false;
             t.focusField(e);
             t.make();
             return t.show(QStringLiteral("hello"));
         },
         "the field refused the words (accessibility error -25200)"},
        {"a late answer without a caret",
         [](TyperRig &t) {
             Element e = field(QStringLiteral("abc"), 0);
             e.selectionEnd = 3; // a selection at creation: no caret is known
             // With no known starting point the next show could not tell whether the words went
             // in, and writing them again might double them. So this late answer is a stop, where
             // one with a known caret is only a silence.
             e.insertError = AccessError::cannotComplete;
             t.focusField(e);
             t.make();
             return t.show(QStringLiteral("hello"));
         },
         "the field answered too late, and has no caret to say whether it took the words (accessibility error "
         "-25204)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TyperRig t;
        EXPECT_FALSE(c.scenario(t));
        // ASSERT, since the lines below go through the pointer.
        ASSERT_TRUE(t.typer);
        EXPECT_TRUE(t.typer->stopped());
        EXPECT_EQ(t.typer->stopReason(), c.sentence);
    }
}

// A silence stops nothing: the call answers false and typing may go on. The sentence shows in
// the reason finish() gives when the field stays silent.
TEST(LiveFieldTyperStopTest, SilencesWaitAndBecomeTheReasonOfAFinishThatGivesUp)
{
    struct Case {
        const char *name;
        std::function<void(TyperRig &)> scenario; // makes the typer and silences it
        QString silence;
    };
    const std::vector<Case> cases = {
        {"the field does not answer",
         [](TyperRig &t) {
             t.focusField(field(QString()));
             t.make();
             EXPECT_TRUE(t.show(QStringLiteral("hello")));
             // The application is still in front but names no focused element. That may pass, as
             // when a program is busy, so it is not taken for a focus that moved to another field.
             t.accessibility.setFocus(kPid, -1);
         },
         "the field did not answer"},
        {"the field of a keystrokes typer does not answer",
         [](TyperRig &t) {
             t.focusField(readOnly(QString()));
             t.make();
             // The typer was bound to a field although it types with keys, so it also has to hear
             // from the bus that this field still has the focus.
             t.accessibility.setFocus(kPid, -1);
         },
         "the field did not answer"},
        {"the window does not answer",
         [](TyperRig &t) {
             t.accessibility.setTrusted(false);
             t.make();
             // Same program and same pid, but no window id. A different id would be a stop; an
             // unknown one gives no proof that the window changed, so the typer waits.
             t.setFront(QStringLiteral("editor"), 0);
         },
         "the window did not answer"},
        {"no caret after a late answer",
         [](TyperRig &t) {
             Element e = field(QString());
             e.insertError = AccessError::cannotComplete;
             const int id = t.focusField(e);
             t.make();
             EXPECT_FALSE(t.show(QStringLiteral("hello")));
             // The late write is still open and the caret, which would settle it, is not told. The
             // typer has to wait: writing again could put "hello" there twice.
             t.changeField(id, [](Element &e) { e.caretKnown = false; });
         },
         "the field did not say where its caret is after answering late"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TyperRig t;
        c.scenario(t);
        EXPECT_FALSE(t.show(QStringLiteral("hello world")));
        EXPECT_FALSE(t.typer->stopped()) << "a silence is no stop";
        // The silence lasts through all attempts, so here it does become a stop, with the last
        // attempt's sentence in brackets.
        EXPECT_FALSE(t.finishOverTime(QStringLiteral("hello world.")));
        EXPECT_EQ(t.typer->stopReason(), "the field did not answer for a second (" + c.silence + ")");
        EXPECT_EQ(t.backspaces(), 0);
    }
}

TEST(LiveFieldTyperStopTest, AfterAStopEveryCallAnswersFalseAtOnceAndTheFirstReasonStays)
{
    TyperRig t;
    const int id = t.focusField(field(QString()));
    LiveFieldTyper &typer = t.make();
    ASSERT_TRUE(t.show(QStringLiteral("hello")));
    t.setFront(QStringLiteral("mail"), kOtherWindow, kOtherPid);
    EXPECT_FALSE(t.show(QStringLiteral("hello world")));
    // Back in front, another field focused: no second reason, no call.
    t.setFront(QStringLiteral("editor"));
    // Another field with the focus would give a reason of its own if the typer still looked, so
    // the unchanged reason below shows that the first one is kept.
    t.focusField(field(QStringLiteral("other")));
    t.accessibility.clearCalls();
    // All three calls are made before the first result is looked at, and no event loop runs in
    // between: the futures have to be finished when they are returned.
    for (QFuture<bool> call :
         {typer.show(QString()), typer.advance(QStringLiteral("hello you"), QStringLiteral("hello you")),
          typer.finish(QStringLiteral("hello you."))}) {
        ASSERT_TRUE(call.isFinished()) << "at once";
        EXPECT_FALSE(call.result());
    }
    EXPECT_TRUE(t.accessibility.calls().isEmpty());
    EXPECT_EQ(typer.stopReason(), QStringLiteral("another app came to the front"));
    EXPECT_EQ(typer.typed(), QStringLiteral("hello")) << "what was typed stays in the field, and in typed()";
    EXPECT_EQ(t.text(id), QStringLiteral("hello"));
}

// Before every deletion the typer checks that the field (and on the keystrokes route the
// window) is still the one typed into: a focus moved between two shows gets nothing deleted.
TEST(LiveFieldTyperStopTest, NothingIsDeletedAfterTheFocusMoved)
{
    struct Case {
        const char *name;
        // Whether the bus can be used while the typer is bound. Without it the binding has no
        // element, and only the window can tell that the focus moved.
        bool bus;
        bool editable;                       // the accessibility route
        std::function<int(TyperRig &)> move; // the focus moves; answers the field focused now
        std::optional<QString> stopReason;   // none: the deletion is done
        int backspaces;
    };
    // The new field has its caret at the end of its text, so a Backspace sent on trust would eat
    // into "their words".
    const auto otherField = [](TyperRig &t) { return t.focusField(field(QStringLiteral("their words"))); };
    // Window and field change together, and the expected reason names the window: the keystrokes
    // route compares it before the field.
    const auto otherWindow = [](TyperRig &t) {
        t.setFront(QStringLiteral("editor"), kOtherWindow);
        return t.focusField(field(QStringLiteral("their words")));
    };
    // -1 tells the loop that no other field has to be checked for damage.
    const auto stays = [](TyperRig &) { return -1; };
    // From "hello world" to "hello" the last 6 characters go, " world" with its space. Where the
    // focus stayed these are six Backspaces; where it moved not a single one.
    const std::vector<Case> cases = {
        {"accessibility route, another field", true, true, otherField, "focus moved to another field", 0},
        {"keystrokes route, another field", true, false, otherField, "focus moved to another field", 0},
        {"keystrokes route, another window", true, false, otherWindow, "focus moved to another window", 0},
        {"no bus, another window", false, false, otherWindow, "focus moved to another window", 0},
        {"no bus, the same window", false, false, stays, std::nullopt, 6},
        {"keystrokes route, the same field", true, false, stays, std::nullopt, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TyperRig t;
        const int typedInto = t.focusField(c.editable ? field(QString()) : readOnly(QString()));
        t.accessibility.setTrusted(c.bus);
        LiveFieldTyper &typer = t.make();
        ASSERT_TRUE(t.show(QStringLiteral("hello world")));
        // The bus answers again from here on, but a typer bound without it has no element to
        // compare and is still judged by its window.
        t.accessibility.setTrusted(true);
        const int focused = c.move(t);
        t.accessibility.clearCalls();
        EXPECT_EQ(t.show(QStringLiteral("hello")), !c.stopReason);
        EXPECT_EQ(typer.stopReason(), c.stopReason);
        EXPECT_EQ(t.backspaces(), c.backspaces);
        if (focused >= 0) {
            EXPECT_EQ(t.text(focused), QStringLiteral("their words"));
            EXPECT_TRUE(t.edits().isEmpty()) << t.edits().join(", ").toStdString();
        }
        // The field that was left keeps its old ending too: the typer does not delete behind the
        // user's back in a field that no longer has the focus.
        if (c.editable) {
            EXPECT_EQ(t.text(typedInto), QStringLiteral("hello world"));
        }
    }
}

// --- advance ---

TEST(LiveFieldTyperAdvanceTest, CommittedTextIsTypedWhileItAgreesWithTheHypothesis)
{
    struct Case {
        const char *name;
        QString before; // typed first
        QString text;   // committed
        QString whole;  // the whole hypothesis
        QString typed;
        QStringList edits;
    };
    // What is typed is first cut back to where it agrees with the whole hypothesis; then the
    // committed text is typed if it extends what is left. "Hello" against "Help me" agrees in
    // "Hel": 3-5 goes and "p" follows. "Hello wor" against "Hello there" agrees in "Hello ", 6
    // units: only 6-9 goes, and the space stays although the committed "Hello" ends before it.
    const std::vector<Case> cases = {
        {"the committed text extends what is typed", "", "Hello", "Hello world", "Hello", {"insert 0 Hello"}},
        {"typed beyond the committed text, still agreeing",
         "Hello world",
         "Hello",
         "Hello world again",
         "Hello world",
         {}},
        {"the committed text does not extend what is typed", "Hello", "Hi", "Hello there", "Hello", {}},
        {"the hypothesis moved away: the tail goes, the committed text follows",
         "Hello",
         "Help",
         "Help me",
         "Help",
         {"delete 0 3-5", "insert 0 p"}},
        {"the hypothesis moved away beyond the committed text",
         "Hello wor",
         "Hello",
         "Hello there",
         "Hello ",
         {"delete 0 6-9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TyperRig t;
        const int id = t.focusField(field(QString()));
        LiveFieldTyper &typer = t.make();
        ASSERT_TRUE(t.show(c.before));
        t.accessibility.clearCalls();
        // True in every case, also where nothing is written: keeping what still agrees is a
        // success, not a refusal.
        EXPECT_TRUE(t.advance(c.text, c.whole));
        EXPECT_EQ(typer.typed(), c.typed);
        EXPECT_EQ(t.text(id), c.typed);
        EXPECT_EQ(t.edits(), c.edits);
    }
}

// Operations run one after the other; an advance still waiting is replaced by a newer one, so
// a slow field never works through a backlog, and both futures get the newer one's result.
TEST(LiveFieldTyperAdvanceTest, AWaitingAdvanceGivesWayToANewerOne)
{
    TyperRig t;
    const int id = t.focusField(field(QString()));
    LiveFieldTyper &typer = t.make();
    // Only after make(), because binding asks the bus too and would not come back. With the calls
    // held, the show stays unfinished and both advances have to wait behind it.
    t.accessibility.holdCalls();
    QFuture<bool> first = typer.show(QStringLiteral("Hel"));
    QFuture<bool> older = typer.advance(QStringLiteral("Hello"), QStringLiteral("Hello"));
    QFuture<bool> newer = typer.advance(QStringLiteral("Hello wor"), QStringLiteral("Hello world"));
    EXPECT_EQ(typer.typed(), QString()) << "the readers tell the last finished operation";
    t.accessibility.releaseCalls();
    EXPECT_TRUE(settle(first));
    EXPECT_TRUE(settle(older));
    EXPECT_TRUE(settle(newer));
    EXPECT_EQ(typer.typed(), QStringLiteral("Hello wor"));
    EXPECT_EQ(t.text(id), QStringLiteral("Hello wor"));
    // A single insert takes the text from "Hel" to "Hello wor". Had both advances run, there would
    // be an insert of "lo" and another of " wor".
    EXPECT_EQ(t.edits(), (QStringList{"insert 0 Hel", "insert 0 lo wor"})) << "the older advance never ran";
}

// --- terminals ---

// In a terminal a line break runs the command: live typing stops before the first one, and only
// the final text sends it.
TEST(LiveFieldTyperTerminalTest, OnlyTheFinalTextSendsALineBreak)
{
    for (const bool bus : {true, false}) {
        SCOPED_TRACE(bus ? "on the bus" : "known by its program");
        TyperRig t;
        t.setFront(QStringLiteral("gnome-terminal-server"));
        Element e = field(QStringLiteral("$ "));
        e.role = QStringLiteral("terminal");
        t.focusField(e);
        // Without the bus the element's role is out of reach, so the identifier of the program in
        // front has to be enough to know a terminal.
        t.accessibility.setTrusted(bus);
        LiveFieldTyper &typer = t.make();
        ASSERT_TRUE(typer.binding().terminal);
        EXPECT_EQ(typer.route(), Route::keystrokes);

        // True although only a part is typed: holding back from the line break on is what is
        // wanted here, and typed() tells how far it went, "ls -l".
        EXPECT_TRUE(t.show(QStringLiteral("ls -l\nrm -rf")));
        EXPECT_TRUE(t.advance(QStringLiteral("ls -l\nrm -rf x"), QStringLiteral("ls -l\nrm -rf x y")));
        EXPECT_EQ(typer.typed(), QStringLiteral("ls -l"));
        EXPECT_EQ(t.keys.texts(), QStringList{"ls -l"});
        EXPECT_EQ(t.pastes(), 0) << "no line break before the final text";
        EXPECT_TRUE(t.clipboard.writes().isEmpty());

        // Goes on from "ls -l": the line feed is pasted, once, and then "rm -rf x" is typed, so
        // the part already in the terminal is neither deleted nor sent twice.
        EXPECT_TRUE(settle(typer.finish(QStringLiteral("ls -l\nrm -rf x"))));
        EXPECT_EQ(typer.typed(), QStringLiteral("ls -l\nrm -rf x"));
        EXPECT_EQ(t.pastes(), 1);
        EXPECT_EQ(t.keys.texts(), (QStringList{"ls -l", "rm -rf x"}));
        EXPECT_TRUE(t.edits().isEmpty()) << "nothing is written into a terminal through the bus";
    }
}

} // namespace
} // namespace ravlo
