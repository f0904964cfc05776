#include "InjectionFixture.h"

#include "typing/text/InsertionJournal.h"

#include "base/tests/LogCapture.h"

#include "tasks/Tasks.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::InjectionRig;
using testing::RigFixture;
using testing::settle;
using Strategy = TextInjector::Strategy;
using Insertion = TextInjector::Insertion;
using Deletion = TextInjector::Deletion;
const Deletion kNothingDeleted{};
using Keys = std::vector<std::pair<quint16, bool>>;

const Keys kCtrlV = {{59, true}, {9, true}, {9, false}, {59, false}};
const Keys kCtrlShiftV = {{59, true}, {56, true}, {9, true}, {9, false}, {56, false}, {59, false}};
const Keys kShiftInsert = {{56, true}, {114, true}, {114, false}, {56, false}};
const QString kThumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone

ClipboardContents usersClipboard()
{
    return {{QStringLiteral("text/plain"), QByteArray("mine")},
            {QStringLiteral("text/html"), QByteArray("<b>mine</b>")}};
}

// The target asks for the text; the clipboard's notice of the request reaches the injector
// afterwards, through the event loop.
void targetTakesTheText(FakeClipboard &clipboard)
{
    clipboard.targetRequestsText();
    QCoreApplication::sendPostedEvents(&clipboard, QEvent::MetaCall);
}

using TextInjectorTest = RigFixture<>;

TEST_F(TextInjectorTest, StrategyByField)
{
    struct Case {
        const char *name;
        std::function<int(InjectionRig &)> focus; // sets up the front application and field
        Strategy strategy;
        bool pastes;      // the text goes through the clipboard
        Insertion result; // what the insertion reports (a paste once the target asked)
        QString lastPath;
        QString fieldText;
        Keys keys;
    };
    auto editable = [](InjectionRig &t) { return t.focusField(field(QStringLiteral("Hello"))); };
    auto readOnly = [](InjectionRig &t) {
        auto e = field(QStringLiteral("Hello"));
        e.editable = false;
        return t.focusField(e);
    };
    auto inWebPage = [](InjectionRig &t) {
        FakeAccessibility::Element page;
        page.role = QStringLiteral("document web");
        page.hasText = false;
        auto e = field(QStringLiteral("Hello"));
        e.parent = t.accessibility.addElement(page);
        return t.focusField(e);
    };
    auto terminal = [](InjectionRig &t) {
        t.setFront(QStringLiteral("gnome-terminal-server"));
        auto e = field(QStringLiteral("$ "));
        e.role = QStringLiteral("terminal");
        e.editable = false;
        return t.focusField(e);
    };
    // Terminals whose field offers text editing on the bus, as VTE's and Konsole's do: one known
    // by its application, one only by its role.
    auto editableTerminal = [](InjectionRig &t) {
        t.setFront(QStringLiteral("konsole"));
        auto e = field(QStringLiteral("$ "));
        e.role = QStringLiteral("terminal");
        return t.focusField(e);
    };
    auto terminalByRole = [](InjectionRig &t) {
        t.setFront(QStringLiteral("mystery-term"));
        auto e = field(QStringLiteral("$ "));
        e.role = QStringLiteral("terminal");
        return t.focusField(e);
    };
    // Without an accessibility bus nothing can be known of the field: pasting is the way in.
    auto noBus = [](InjectionRig &t) {
        const int id = t.focusField(field(QStringLiteral("Hello")));
        t.accessibility.setTrusted(false);
        return id;
    };
    const QString none = QStringLiteral("none");
    const Insertion inserted = Insertion::inserted;
    const Insertion notInserted = Insertion::notInserted;
    const std::vector<Case> cases = {
        {"editable, automatic", editable, Strategy::automatic, false, inserted, "accessibility", "Hello world", {}},
        {"editable, accessibility", editable, Strategy::accessibility, false, inserted, none, "Hello world", {}},
        {"editable, paste", editable, Strategy::paste, true, inserted, none, "Hello", kCtrlV},
        {"read-only, automatic", readOnly, Strategy::automatic, true, inserted, "paste", "Hello", kCtrlV},
        {"read-only, accessibility", readOnly, Strategy::accessibility, false, notInserted, none, "Hello", {}},
        {"web page, automatic", inWebPage, Strategy::automatic, true, inserted, "paste (web)", "Hello", kCtrlV},
        {"web page, accessibility", inWebPage, Strategy::accessibility, false, inserted, none, "Hello world", {}},
        {"terminal, automatic", terminal, Strategy::automatic, true, inserted, "paste", "$ ", kCtrlShiftV},
        {"terminal, paste", terminal, Strategy::paste, true, inserted, none, "$ ", kCtrlShiftV},
        {"editable terminal, automatic", editableTerminal, Strategy::automatic, true, inserted, "paste", "$ ",
         kCtrlShiftV},
        {"editable terminal, accessibility",
         editableTerminal,
         Strategy::accessibility,
         false,
         notInserted,
         none,
         "$ ",
         {}},
        {"terminal by its role, automatic", terminalByRole, Strategy::automatic, true, inserted, "paste", "$ ",
         kShiftInsert},
        {"terminal by its role, paste", terminalByRole, Strategy::paste, true, inserted, none, "$ ", kShiftInsert},
        {"no bus, automatic", noBus, Strategy::automatic, true, inserted, "paste", "Hello", kCtrlV},
        {"no bus, paste", noBus, Strategy::paste, true, inserted, none, "Hello", kCtrlV},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        const int id = c.focus(t);
        QFuture<Insertion> done = t.injector.insert(QStringLiteral(" world"), c.strategy);
        if (c.pastes) {
            ASSERT_TRUE(t.waitForPastes());
            EXPECT_FALSE(done.isFinished()) << "a paste is done only once the target takes it";
            targetTakesTheText(t.clipboard);
        }
        EXPECT_EQ(settle(done), c.result);
        EXPECT_EQ(t.injector.lastPath(), c.lastPath);
        EXPECT_EQ(t.accessibility.element(id).text, c.fieldText);
        EXPECT_EQ(t.keys.posted, c.keys);
        EXPECT_EQ(t.clipboard.writes(), c.pastes ? QStringList{"text  world concealed"} : QStringList{});
        const bool intoTerminal = c.pastes && c.keys != kCtrlV;
        EXPECT_EQ(t.primary.writes(), intoTerminal ? QStringList{"text  world concealed"} : QStringList{})
            << "the primary selection holds a terminal paste's text";
        EXPECT_TRUE(t.keys.texts.empty()) << "an ordinary field is not typed into with keys";
        EXPECT_FALSE(t.injector.lastFieldSensitive());
    }
}

int focusPasswordField(InjectionRig &t)
{
    auto e = InjectionRig::field(QStringLiteral("Hello"));
    e.role = QStringLiteral("password text");
    e.secure = true;
    return t.focusField(e);
}

// A password field, or a field whose role cannot be read (it may be one): the bus writes nothing
// there and the text is typed with keys, whatever the strategy. Only a text that keys cannot
// type, and what goes into a terminal, is pasted, never under `accessibility`, and then as a
// secret, which no program but the target gets.
TEST_F(TextInjectorTest, ASensitiveFieldIsTypedWithKeys)
{
    struct Case {
        const char *name;
        std::function<int(InjectionRig &)> focus;
        Strategy strategy;
        QString text;
        std::vector<QString> typed; // what the keys typed
        Keys keys;                  // the paste keys posted (none: no paste)
        Insertion result;
        QString lastPath;
    };
    const auto roleUnreadable = [](InjectionRig &t) {
        auto e = field(QStringLiteral("Hello"));
        e.describeError = AccessError::cannotComplete;
        return t.focusField(e);
    };
    const auto terminalPrompt = [](InjectionRig &t) {
        t.setFront(QStringLiteral("gnome-terminal-server"));
        return focusPasswordField(t);
    };
    const QString none = QStringLiteral("none");
    const QString secret = QStringLiteral("hunter2");
    const QString lines = QStringLiteral("two\nlines");
    const QString tab = QStringLiteral("a\tb");
    const std::vector<Case> cases = {
        {"password, automatic",
         focusPasswordField,
         Strategy::automatic,
         secret,
         {secret},
         {},
         Insertion::inserted,
         "keys"},
        {"password, accessibility",
         focusPasswordField,
         Strategy::accessibility,
         secret,
         {secret},
         {},
         Insertion::inserted,
         none},
        {"password, paste", focusPasswordField, Strategy::paste, secret, {secret}, {}, Insertion::inserted, none},
        {"role unreadable, automatic",
         roleUnreadable,
         Strategy::automatic,
         secret,
         {secret},
         {},
         Insertion::inserted,
         "keys"},
        {"role unreadable, paste", roleUnreadable, Strategy::paste, secret, {secret}, {}, Insertion::inserted, none},
        {"a line break, automatic",
         focusPasswordField,
         Strategy::automatic,
         lines,
         {},
         kCtrlV,
         Insertion::inserted,
         "paste"},
        {"a tab, paste", focusPasswordField, Strategy::paste, tab, {}, kCtrlV, Insertion::inserted, none},
        {"a line break, accessibility",
         focusPasswordField,
         Strategy::accessibility,
         lines,
         {},
         {},
         Insertion::notInserted,
         none},
        {"a terminal's password prompt",
         terminalPrompt,
         Strategy::automatic,
         secret,
         {},
         kCtrlShiftV,
         Insertion::inserted,
         "paste"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        const int id = c.focus(t);
        QFuture<Insertion> done = t.injector.insert(c.text, c.strategy);
        const bool pastes = !c.keys.empty();
        if (pastes) {
            ASSERT_TRUE(t.waitForPastes());
            EXPECT_EQ(t.clipboard.otherProgramRequestsText(), std::nullopt) << "another program got the secret";
            targetTakesTheText(t.clipboard);
        }
        EXPECT_EQ(settle(done), c.result);
        EXPECT_TRUE(t.injector.lastFieldSensitive());
        EXPECT_EQ(t.injector.lastPath(), c.lastPath);
        EXPECT_EQ(t.keys.texts, c.typed);
        EXPECT_EQ(t.keys.posted, c.keys);
        const QStringList writes = pastes ? QStringList{"secret " + c.text} : QStringList{};
        EXPECT_EQ(t.clipboard.writes(), writes);
        EXPECT_EQ(t.primary.writes(), c.keys == kCtrlShiftV ? writes : QStringList{});
        EXPECT_EQ(t.accessibility.element(id).text, QStringLiteral("Hello"));
        const QStringList calls = t.accessibility.calls();
        EXPECT_TRUE(calls.filter(QRegularExpression(QStringLiteral("^(insert|delete|set) "))).isEmpty())
            << calls.join(QStringLiteral(", ")).toStdString();
    }
}

// Keys that cannot type the text may have typed part of it: nothing is pasted after them, and
// the clipboard is not touched.
TEST_F(TextInjectorTest, ASensitiveFieldGetsNoPasteAfterKeysThatFailed)
{
    focusPasswordField(*this);
    keys.textFailure = QStringLiteral("no key can type U+2603");
    const testing::LogCapture log;
    EXPECT_EQ(settle(injector.insert(QStringLiteral("snow\u2603man"), Strategy::automatic)), Insertion::notInserted);
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_TRUE(clipboard.writes().isEmpty());
    EXPECT_EQ(log.texts(QtWarningMsg, "injection"),
              std::vector<std::string>{R"(the text could not be typed: "no key can type U+2603")"});
}

// Each terminal gets the keys that paste in it, found by its executable or its WM_CLASS class:
// Ctrl+Shift+V where that pastes the clipboard, Shift+Insert in the xterm family (where
// Ctrl+Shift+V writes "^V") and in a terminal known only by its field's role. The text is on
// the clipboard and on the primary selection (what Shift+Insert pastes) either way.
TEST_F(TextInjectorTest, EachTerminalGetsItsPasteKeys)
{
    struct Case {
        const char *name;
        QString identifier;
        QString windowClass;
        bool terminalRole; // the focused field says "terminal" on the bus
        bool bus;          // the application is on the accessibility bus
        Keys keys;
    };
    const std::vector<Case> cases = {
        {"GNOME Terminal", "gnome-terminal-server", "Gnome-terminal", true, true, kCtrlShiftV},
        {"Konsole", "konsole", "konsole", true, true, kCtrlShiftV},
        {"kitty", "kitty", "kitty", false, false, kCtrlShiftV},
        {"Alacritty", "alacritty", "Alacritty", false, false, kCtrlShiftV},
        {"Xfce Terminal", "xfce4-terminal", "Xfce4-terminal", true, true, kCtrlShiftV},
        {"Tilix", "tilix", "Tilix", true, true, kCtrlShiftV},
        {"foot", "foot", "foot", false, false, kCtrlShiftV},
        {"GNOME Console", "kgx", "kgx", true, true, kCtrlShiftV},
        {"WezTerm", "wezterm-gui", "org.wezfurlong.wezterm", false, false, kCtrlShiftV},
        {"Terminator, a Python program, by its class", "python3.11", "Terminator", true, true, kCtrlShiftV},
        {"xterm", "xterm", "XTerm", false, false, kShiftInsert},
        {"xterm on the bus", "xterm", "XTerm", true, true, kShiftInsert},
        {"UXTerm: xterm's executable", "xterm", "UXTerm", false, false, kShiftInsert},
        {"rxvt-unicode", "urxvt", "URxvt", false, false, kShiftInsert},
        {"a window of the rxvt-unicode daemon", "urxvtd", "URxvt", false, false, kShiftInsert},
        {"rxvt-unicode by its class alone", "perl", "URxvt", false, false, kShiftInsert},
        {"st", "st", "St", false, false, kShiftInsert},
        {"a terminal known by its role alone", "mystery-term", "Mystery", true, true, kShiftInsert},
        {"no terminal", "editor", "Editor", false, true, kCtrlV},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        t.setFront(c.identifier, {}, c.windowClass);
        auto e = field(QStringLiteral("$ "));
        e.editable = false;
        if (c.terminalRole)
            e.role = QStringLiteral("terminal");
        t.focusField(e);
        t.accessibility.setTrusted(c.bus);
        QFuture<Insertion> done = t.injector.insert(QStringLiteral("ls -l"), Strategy::automatic);
        ASSERT_TRUE(t.waitForPastes());
        EXPECT_EQ(t.keys.posted, c.keys);
        const bool terminal = c.keys != kCtrlV;
        EXPECT_EQ(t.clipboard.writes(), QStringList{"text ls -l concealed"});
        EXPECT_EQ(t.primary.writes(), terminal ? QStringList{"text ls -l concealed"} : QStringList{});
        // Shift+Insert reads the primary selection, Ctrl+Shift+V and Ctrl+V the clipboard.
        targetTakesTheText(c.keys == kShiftInsert ? t.primary : t.clipboard);
        EXPECT_EQ(settle(done), Insertion::inserted);
    }
}

// Every key and every edit of a terminal's text becomes input of the program in it (Ctrl+End
// arrives as "ESC[1;5F"): only the paste keys go in, and nothing is deleted.
TEST_F(TextInjectorTest, IntoATerminalOnlyThePasteKeysGo)
{
    struct Case {
        const char *name;
        QString identifier;
        Keys keys;
    };
    const std::vector<Case> terminals{{"known terminal", "gnome-terminal-server", kCtrlShiftV},
                                      {"xterm", "xterm", kShiftInsert},
                                      {"terminal by its role", "mystery-term", kShiftInsert}};
    for (const auto &[name, identifier, keys] : terminals) {
        SCOPED_TRACE(name);
        InjectionRig t;
        t.setFront(identifier);
        auto e = field(QStringLiteral("$ ls"));
        e.role = QStringLiteral("terminal");
        const int id = t.focusField(e);
        for (const Strategy strategy : {Strategy::automatic, Strategy::accessibility, Strategy::paste})
            EXPECT_EQ(settle(t.injector.deleteBackward(2, strategy)), kNothingDeleted);
        QFuture<Insertion> typed = t.injector.insert(QStringLiteral(" -l"), Strategy::automatic);
        ASSERT_TRUE(t.waitForPastes());
        t.clipboard.targetRequestsText();
        EXPECT_EQ(settle(typed), Insertion::inserted);

        EXPECT_EQ(t.keys.posted, keys);
        EXPECT_EQ(t.accessibility.element(id).text, QStringLiteral("$ ls"));
        const QStringList calls = t.accessibility.calls();
        EXPECT_TRUE(calls.filter(QRegularExpression(QStringLiteral("^(insert|delete|set) "))).isEmpty())
            << calls.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(TextInjectorTest, AnEmptyTextIsNeverTyped)
{
    focusField(field(QStringLiteral("Hello")));
    for (const Strategy strategy : {Strategy::automatic, Strategy::accessibility, Strategy::paste}) {
        QFuture<Insertion> done = injector.insert(QString(), strategy);
        ASSERT_TRUE(done.isFinished()) << "at once: there is nothing to ask the bus";
        EXPECT_EQ(done.result(), Insertion::notInserted);
    }
    EXPECT_EQ(injector.lastPath(), QStringLiteral("none"));
    EXPECT_TRUE(accessibility.calls().isEmpty());
    EXPECT_TRUE(clipboard.writes().isEmpty());
}

int readsOf(const FakeAccessibility &accessibility)
{
    return int(accessibility.calls().filter(QRegularExpression(QStringLiteral("^read "))).size());
}

// A write that answered late, or whose confirming read failed, is judged by the field's text
// read after it: the text at the insert position (the caret after it or still before it) is
// written, a field as it was before is not (and the paste follows). A field that does not answer
// is asked again; one that never answers gets no paste after a late write, which may have landed.
TEST_F(TextInjectorTest, ALateOrUnconfirmedWriteIsJudgedByTheFieldsText)
{
    struct Case {
        const char *name;
        std::function<void(FakeAccessibility::Element &)> script;
        QString text; // what the field holds afterwards
        bool pasted;
        Insertion result;
        QString lastPath;
        bool answeredLate;
        int reads; // of the field's text: the one before the write and those after it
    };
    const auto late = [](FakeAccessibility::Element &e) { e.insertError = AccessError::cannotComplete; };
    const auto lost = [late](FakeAccessibility::Element &e) {
        late(e);
        e.insertLands = false;
    };
    const auto readsFail = [](int times) {
        return [times](FakeAccessibility::Element &e) {
            e.textErrorAfterInsert = AccessError::cannotComplete;
            e.readsFailingAfterInsert = times;
        };
    };
    const auto both = [](auto first, auto second) {
        return [first, second](FakeAccessibility::Element &e) {
            first(e);
            second(e);
        };
    };
    const auto caretStays = [](FakeAccessibility::Element &e) { e.insertMovesCaret = false; };
    const auto codePoints = [](FakeAccessibility::Element &e) { e.countsCodePoints = true; };
    // The same words already follow the caret: only the caret and the length tell them apart.
    const auto wordsAhead = [](FakeAccessibility::Element &e) {
        e.text = QStringLiteral("ok ") + kThumb + QStringLiteral(" end");
        e.caret = 2;
    };
    const auto ignored = [](FakeAccessibility::Element &e) { e.insertIgnored = true; };
    const auto refusedRead = [](FakeAccessibility::Element &e) {
        e.textErrorAfterInsert = AccessError::invalidElement;
    };
    const int never = -1;
    const int limit = TextInjector::kMaxConfirmingReads;
    const QString landed = QStringLiteral("ok ") + kThumb;
    const QString asItWas = QStringLiteral("ok");
    const QString doubled = QStringLiteral("ok ") + kThumb + QStringLiteral(" ") + kThumb + QStringLiteral(" end");
    const QString accessibilityLate = QStringLiteral("accessibility, answered late");
    const QString pasteLate = QStringLiteral("paste, after a late answer");
    const QString noAnswer = QStringLiteral("none, the field did not answer");
    const Insertion inserted = Insertion::inserted;
    const Insertion notInserted = Insertion::notInserted;
    const std::vector<Case> cases = {
        {"late, landed, UTF-16 offsets", late, landed, false, inserted, accessibilityLate, true, 2},
        {"late, landed, code point offsets", both(late, codePoints), landed, false, inserted, accessibilityLate, true,
         2},
        {"late, landed, the caret stayed", both(late, caretStays), landed, false, inserted, accessibilityLate, true, 2},
        {"late, lost", lost, asItWas, true, inserted, pasteLate, true, 2},
        {"late, landed before the same words, the caret stayed", both(both(late, caretStays), wordsAhead), doubled,
         false, inserted, accessibilityLate, true, 2},
        {"late, lost before the same words", both(lost, wordsAhead), QStringLiteral("ok ") + kThumb + " end", true,
         inserted, pasteLate, true, 2},
        {"late, landed, read once it answered", both(late, readsFail(3)), landed, false, inserted, accessibilityLate,
         true, 5},
        {"late, lost, read once it answered", both(lost, readsFail(3)), asItWas, true, inserted, pasteLate, true, 5},
        {"late, landed, never read", both(late, readsFail(never)), landed, false, notInserted, noAnswer, true,
         1 + limit},
        {"late, lost, never read", both(lost, readsFail(never)), asItWas, false, notInserted, noAnswer, true,
         1 + limit},
        {"late, the read refused", both(late, refusedRead), landed, false, notInserted, noAnswer, true, 2},
        {"answered, the caret stayed", caretStays, landed, false, inserted, "accessibility", false, 2},
        {"answered, read after two failures", readsFail(2), landed, false, inserted, "accessibility", false, 4},
        {"answered, never read", readsFail(never), landed, false, inserted, "accessibility", false, 1 + limit},
        {"answered, the text not there", ignored, asItWas, true, inserted, "paste", false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        auto e = field(asItWas);
        c.script(e);
        const int id = t.focusField(e);
        QFuture<Insertion> done = t.injector.insert(QStringLiteral(" ") + kThumb, Strategy::automatic);
        if (c.pasted) {
            ASSERT_TRUE(t.waitForPastes());
            targetTakesTheText(t.clipboard);
        }
        EXPECT_EQ(settle(done), c.result);
        EXPECT_EQ(t.injector.answeredLate(), c.answeredLate);
        EXPECT_EQ(t.injector.lastPath(), c.lastPath);
        EXPECT_EQ(t.accessibility.element(id).text, c.text);
        EXPECT_EQ(t.keys.posted, c.pasted ? kCtrlV : Keys{});
        EXPECT_EQ(t.clipboard.writes().size(), c.pasted ? 1 : 0);
        EXPECT_EQ(readsOf(t.accessibility), c.reads) << "one read at a time until the field answers";
    }
}

// Under `accessibility` nothing follows a write, confirmed or not: a write that may have landed
// is reported as not done.
TEST_F(TextInjectorTest, UnderAccessibilityAnUnansweredWriteIsNotDone)
{
    auto e = field(QStringLiteral("ok"));
    e.insertError = AccessError::cannotComplete;
    e.textErrorAfterInsert = AccessError::cannotComplete;
    const int id = focusField(e);
    EXPECT_EQ(settle(injector.insert(QStringLiteral("!"), Strategy::accessibility)), Insertion::notInserted);
    EXPECT_TRUE(injector.answeredLate());
    EXPECT_EQ(accessibility.element(id).text, QStringLiteral("ok!"));
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_TRUE(clipboard.writes().isEmpty());
}

// The clipboard around a paste, on virtual time.
struct PasteRig : InjectionRig {
    PasteRig()
    {
        auto e = field(QStringLiteral("Hello"));
        e.editable = false;
        focusField(e);
        clipboard.userCopies(usersClipboard());
    }

    bool holdsOurText() const
    {
        return !clipboard.held().isEmpty() && clipboard.held().first().data == QByteArray("pasted");
    }
};
using PasteRestoreTest = RigFixture<PasteRig>;

TEST_F(PasteRestoreTest, RestoredOnlyAfterTheTargetAskedForTheText)
{
    QFuture<Insertion> done = injector.insert(QStringLiteral("pasted"), Strategy::paste);
    ASSERT_TRUE(waitForPastes());
    clock.advance(3s); // a slow target: the text must still be there when it asks
    EXPECT_TRUE(holdsOurText());
    EXPECT_FALSE(done.isFinished());

    targetTakesTheText(clipboard);
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result(), Insertion::inserted);
    clock.advance(TextInjector::kRestoreAfterRequest - 1ms);
    EXPECT_TRUE(holdsOurText());
    clock.advance(1ms);
    EXPECT_EQ(clipboard.held(), usersClipboard());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(PasteRestoreTest, ThePastedTextIsConcealed)
{
    injector.insert(QStringLiteral("pasted"), Strategy::paste);
    ASSERT_TRUE(waitForPastes());
    EXPECT_TRUE(clipboard.isConcealed());
}

// A text pasted into a password field stays on the clipboard until the target asks for it and
// then for kRestoreAfterRequest at most, well within a second: the clipboard is back as it was,
// or empty when it held nothing or another secret. No other program gets the text meanwhile.
TEST(SecretPasteRestoreTest, TheClipboardIsBackWithinASecondOfTheRequest)
{
    const ClipboardContents otherSecret = {{QStringLiteral("text/plain"), QByteArray("s3cret")},
                                           {QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret")}};
    struct Case {
        const char *name;
        ClipboardContents before;
        ClipboardContents after;
    };
    const std::vector<Case> cases = {
        {"the user's clipboard", usersClipboard(), usersClipboard()},
        {"nothing", {}, {}},
        {"another program's secret", otherSecret, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        focusPasswordField(t);
        if (!c.before.isEmpty())
            t.clipboard.userCopies(c.before);
        QFuture<Insertion> done = t.injector.insert(QStringLiteral("two\nlines"), Strategy::automatic);
        ASSERT_TRUE(t.waitForPastes());
        t.clock.advance(3s); // a slow target: the text waits for it
        EXPECT_EQ(t.clipboard.otherProgramRequestsText(), std::nullopt);
        targetTakesTheText(t.clipboard);
        EXPECT_EQ(settle(done), Insertion::inserted);
        EXPECT_EQ(t.clipboard.otherProgramRequestsText(), std::nullopt) << "the target may still ask for more";
        t.clock.advance(1s);
        EXPECT_EQ(t.clipboard.held(), c.after);
        EXPECT_EQ(t.clock.activeTimerCount(), 0);
    }
}

TEST_F(PasteRestoreTest, NotTakenWithinTheDeadlineIsNotDone)
{
    QFuture<Insertion> done = injector.insert(QStringLiteral("pasted"), Strategy::paste);
    ASSERT_TRUE(waitForPastes());
    clock.advance(TextInjector::kPasteDeadline - 1ms);
    EXPECT_FALSE(done.isFinished());
    EXPECT_TRUE(holdsOurText());
    clock.advance(1ms);
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result(), Insertion::notInserted);
    EXPECT_EQ(clipboard.held(), usersClipboard());

    targetTakesTheText(clipboard); // too late: nothing changes any more
    clock.advance(10s);
    EXPECT_EQ(clipboard.held(), usersClipboard());
}

TEST_F(PasteRestoreTest, TheUsersLaterCopyIsNeverOverwritten)
{
    const ClipboardContents copied = {{QStringLiteral("text/plain"), QByteArray("copied later")}};
    enum class Asked { no, noticed, noticeOnItsWay };
    struct Case {
        const char *name;
        Asked asked;
        Insertion result;
    };
    const std::vector<Case> cases{
        {"before the request", Asked::no, Insertion::notInserted},
        {"after the request", Asked::noticed, Insertion::inserted},
        {"while the request's notice is on its way", Asked::noticeOnItsWay, Insertion::inserted}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PasteRig t;
        QFuture<Insertion> done = t.injector.insert(QStringLiteral("pasted"), Strategy::paste);
        ASSERT_TRUE(t.waitForPastes());
        if (c.asked == Asked::noticed)
            targetTakesTheText(t.clipboard);
        else if (c.asked == Asked::noticeOnItsWay)
            t.clipboard.targetRequestsText(); // the notice waits in the event queue
        t.clipboard.userCopies(copied);
        ASSERT_TRUE(done.isFinished());
        EXPECT_EQ(done.result(), c.result);
        t.clock.advance(10s);
        EXPECT_EQ(t.clipboard.held(), copied);
    }
}

// Concealed content is never copied, so a clipboard or primary selection that held it, or
// nothing, is left empty; the primary selection is left alone by a paste into an application.
TEST_F(PasteRestoreTest, ConcealedOrEmptySelectionsComeBackEmpty)
{
    struct Case {
        const char *name;
        ClipboardContents before;
    };
    const std::vector<Case> cases = {
        {"concealed",
         {{QStringLiteral("text/plain"), QByteArray("hunter2")},
          {QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret")}}},
        {"empty", {}},
    };
    for (const Case &c : cases) {
        for (const bool terminal : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (terminal ? ", into xterm" : ", into an application"));
            PasteRig t;
            if (terminal)
                t.setFront(QStringLiteral("xterm"), {}, QStringLiteral("XTerm"));
            t.clipboard.userCopies(c.before);
            t.primary.userCopies(c.before);
            const TextInjector::PasteboardSnapshot snapshot = t.injector.snapshotPasteboard();
            EXPECT_TRUE(snapshot.items.isEmpty()) << "concealed content is never copied";
            t.injector.insert(QStringLiteral("pasted"), Strategy::paste);
            ASSERT_TRUE(t.waitForPastes());
            targetTakesTheText(terminal ? t.primary : t.clipboard);
            t.clock.advance(1s);
            EXPECT_TRUE(t.clipboard.held().isEmpty());
            EXPECT_EQ(t.clipboard.writes().last(), QStringLiteral("clear"));
            EXPECT_EQ(t.primary.held(), terminal ? ClipboardContents{} : c.before);
            const QStringList primaryWrites = terminal ? QStringList{"text pasted concealed", "clear"} : QStringList{};
            EXPECT_EQ(t.primary.writes(), primaryWrites);
        }
    }
}

TEST_F(PasteRestoreTest, KeysThatCannotBePostedRestoreAtOnce)
{
    keys.failFrom = 1; // Ctrl goes down, V fails
    const testing::LogCapture log;
    EXPECT_EQ(settle(injector.insert(QStringLiteral("pasted"), Strategy::paste)), Insertion::notInserted);
    EXPECT_EQ(clipboard.held(), usersClipboard());
    EXPECT_EQ(keys.attempts.back(), std::make_pair(quint16(59), false)) << "Ctrl is released again";
    EXPECT_EQ(log.texts(QtWarningMsg, "injection"),
              std::vector<std::string>{R"(the paste keys could not be posted: "no display")"});
}

TEST_F(PasteRestoreTest, ASecondPasteKeepsTheUsersClipboard)
{
    QFuture<Insertion> first = injector.insert(QStringLiteral("first"), Strategy::paste);
    QFuture<Insertion> second = injector.insert(QStringLiteral("pasted"), Strategy::paste);
    ASSERT_TRUE(waitForPastes(2));
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(first.result(), Insertion::notInserted) << "the first text was replaced before the target asked";
    targetTakesTheText(clipboard);
    EXPECT_EQ(settle(second), Insertion::inserted);
    clock.advance(1s);
    EXPECT_EQ(clipboard.held(), usersClipboard());
}

// The clipboard and the primary selection around a paste into xterm (no accessibility bus, as
// xterm has none), on virtual time.
struct TerminalPasteRig : InjectionRig {
    TerminalPasteRig()
    {
        setFront(QStringLiteral("xterm"), {}, QStringLiteral("XTerm"));
        accessibility.setTrusted(false);
        clipboard.userCopies(usersClipboard());
        primary.userCopies(usersSelection());
    }

    static ClipboardContents usersSelection() { return {{QStringLiteral("text/plain"), QByteArray("selected")}}; }
    static bool holdsOurText(const FakeClipboard &selection)
    {
        return !selection.held().isEmpty() && selection.held().first().data == QByteArray("pasted");
    }
};

TEST(TerminalPasteRestoreTest, BothSelectionsComeBackOnceTheTargetAskedEither)
{
    struct Case {
        const char *name;
        bool askedOnPrimary; // xterm's Shift+Insert reads the primary selection
    };
    for (const Case &c :
         std::vector<Case>{{"asked on the primary selection", true}, {"asked on the clipboard", false}}) {
        SCOPED_TRACE(c.name);
        TerminalPasteRig t;
        QFuture<Insertion> done = t.injector.insert(QStringLiteral("pasted"), Strategy::paste);
        ASSERT_TRUE(t.waitForPastes());
        EXPECT_EQ(t.keys.posted, kShiftInsert);
        t.clock.advance(3s); // a slow target: the text must still be there when it asks
        EXPECT_TRUE(t.holdsOurText(t.clipboard));
        EXPECT_TRUE(t.holdsOurText(t.primary));
        EXPECT_TRUE(t.primary.isConcealed()) << "the primary selection is marked as the clipboard is";
        EXPECT_FALSE(done.isFinished());

        targetTakesTheText(c.askedOnPrimary ? t.primary : t.clipboard);
        ASSERT_TRUE(done.isFinished());
        EXPECT_EQ(done.result(), Insertion::inserted);
        t.clock.advance(TextInjector::kRestoreAfterRequest - 1ms);
        EXPECT_TRUE(t.holdsOurText(t.primary));
        t.clock.advance(1ms);
        EXPECT_EQ(t.clipboard.held(), usersClipboard());
        EXPECT_EQ(t.primary.held(), t.usersSelection());
        EXPECT_EQ(t.clock.activeTimerCount(), 0);
    }
}

TEST(TerminalPasteRestoreTest, NotTakenWithinTheDeadlineBothComeBack)
{
    TerminalPasteRig t;
    QFuture<Insertion> done = t.injector.insert(QStringLiteral("pasted"), Strategy::paste);
    ASSERT_TRUE(t.waitForPastes());
    t.clock.advance(TextInjector::kPasteDeadline);
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result(), Insertion::notInserted);
    EXPECT_EQ(t.clipboard.held(), usersClipboard());
    EXPECT_EQ(t.primary.held(), t.usersSelection());
}

// The user selecting text in the terminal takes the primary selection: the new selection stays,
// whenever it came. Before the target asked, xterm pastes that selection, not our text, and
// the clipboard still waits for a request or the deadline.
TEST(TerminalPasteRestoreTest, TheUsersNewSelectionIsNeverOverwritten)
{
    const ClipboardContents selected = {{QStringLiteral("text/plain"), QByteArray("selected later")}};
    struct Case {
        const char *name;
        bool askedFirst;
        Insertion result;
        std::chrono::milliseconds settledAfter;
    };
    const std::vector<Case> cases{
        {"after the request", true, Insertion::inserted, TextInjector::kRestoreAfterRequest},
        {"before the request", false, Insertion::notInserted, TextInjector::kPasteDeadline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalPasteRig t;
        QFuture<Insertion> done = t.injector.insert(QStringLiteral("pasted"), Strategy::paste);
        ASSERT_TRUE(t.waitForPastes());
        if (c.askedFirst)
            targetTakesTheText(t.primary);
        t.primary.userCopies(selected);
        EXPECT_TRUE(t.holdsOurText(t.clipboard));
        t.clock.advance(c.settledAfter);
        ASSERT_TRUE(done.isFinished());
        EXPECT_EQ(done.result(), c.result);
        EXPECT_EQ(t.primary.held(), selected);
        EXPECT_EQ(t.clipboard.held(), usersClipboard());
    }
}

// A paste that replaces one not yet read keeps what the user had on each selection, and gives
// the primary selection back at once when the new paste does not use it.
TEST(TerminalPasteRestoreTest, ASecondPasteKeepsWhatTheUserHad)
{
    struct Case {
        const char *name;
        QString second; // the front application of the second paste
        Keys keys;
    };
    const std::vector<Case> cases = {
        {"into the terminal again", "xterm", kShiftInsert},
        {"into an editor", "editor", kCtrlV},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalPasteRig t;
        QFuture<Insertion> first = t.injector.insert(QStringLiteral("first"), Strategy::paste);
        ASSERT_TRUE(t.waitForPastes());
        t.setFront(c.second);
        t.keys.posted.clear();
        QFuture<Insertion> second = t.injector.insert(QStringLiteral("pasted"), Strategy::paste);
        ASSERT_TRUE(t.waitForPastes());
        ASSERT_TRUE(first.isFinished());
        EXPECT_EQ(first.result(), Insertion::notInserted);
        EXPECT_EQ(t.keys.posted, c.keys);
        EXPECT_EQ(t.holdsOurText(t.primary), c.keys == kShiftInsert);
        targetTakesTheText(t.clipboard);
        EXPECT_EQ(settle(second), Insertion::inserted);
        t.clock.advance(1s);
        EXPECT_EQ(t.clipboard.held(), usersClipboard());
        EXPECT_EQ(t.primary.held(), t.usersSelection());
    }
}

TEST(TerminalPasteRestoreTest, KeysThatCannotBePostedRestoreBothAtOnce)
{
    TerminalPasteRig t;
    t.keys.failFrom = 1; // Shift goes down, Insert fails
    const testing::LogCapture log;
    EXPECT_EQ(settle(t.injector.insert(QStringLiteral("pasted"), Strategy::paste)), Insertion::notInserted);
    EXPECT_EQ(t.keys.attempts.back(), std::make_pair(quint16(56), false)) << "Shift is released again";
    EXPECT_EQ(t.clipboard.held(), usersClipboard());
    EXPECT_EQ(t.primary.held(), t.usersSelection());
}

// A live paste leaves the clipboard to its caller, but the primary selection it filled for the
// terminal is the injector's to give back.
TEST(TerminalPasteRestoreTest, ALivePasteGivesThePrimarySelectionBack)
{
    TerminalPasteRig t;
    EXPECT_TRUE(settle(t.injector.pasteKeepingClipboard(QStringLiteral("pasted"))));
    EXPECT_EQ(t.keys.posted, kShiftInsert);
    EXPECT_EQ(t.injector.lastLivePaste(), t.clipboard.changeCount());
    EXPECT_TRUE(t.holdsOurText(t.clipboard));
    EXPECT_TRUE(t.holdsOurText(t.primary));
    targetTakesTheText(t.primary);
    t.clock.advance(1s);
    EXPECT_EQ(t.primary.held(), t.usersSelection());
    EXPECT_TRUE(t.holdsOurText(t.clipboard)) << "the caller puts the clipboard back";
}

using DeleteBackwardTest = RigFixture<>;

TEST_F(DeleteBackwardTest, NothingToDelete)
{
    const int id = focusField(field(QStringLiteral("Hello")));
    for (const Strategy strategy : {Strategy::automatic, Strategy::accessibility, Strategy::paste}) {
        EXPECT_EQ(settle(injector.deleteBackward(0, strategy)), kNothingDeleted);
        EXPECT_EQ(settle(injector.deleteBackward(-3, strategy)), kNothingDeleted);
    }
    EXPECT_EQ(accessibility.element(id).text, QStringLiteral("Hello"));
    EXPECT_TRUE(keys.posted.empty());
}

TEST_F(DeleteBackwardTest, DeletesWholeCharactersThroughTheBus)
{
    struct Case {
        const char *name;
        bool countsCodePoints;
    };
    for (const Case &c : std::vector<Case>{{"UTF-16 offsets", false}, {"code point offsets", true}}) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        auto e = field(QStringLiteral("ok") + kThumb + QStringLiteral("e\u0301"));
        e.countsCodePoints = c.countsCodePoints;
        const int id = t.focusField(e);
        EXPECT_EQ(settle(t.injector.deleteBackward(2, Strategy::accessibility)), (Deletion{2, true}));
        EXPECT_EQ(t.accessibility.element(id).text, QStringLiteral("ok"));
        EXPECT_EQ(t.accessibility.element(id).caret, 2);
    }
}

TEST_F(DeleteBackwardTest, ReportsWhatWasReallyDeleted)
{
    struct Case {
        const char *name;
        QString identifier; // the front application
        qsizetype fieldLength;
        Strategy strategy;
        qsizetype asked;
        qsizetype deleted;
        int backspaces;
        qsizetype left; // characters left in the field
    };
    const std::vector<Case> cases = {
        {"browser, capped keys", "chrome", 400, Strategy::automatic, 300, 250, 250, 400},
        {"bus, capped", "editor", 3000, Strategy::accessibility, 2000, 1500, 0, 1500},
        {"bus, fewer before the caret", "editor", 3, Strategy::automatic, 10, 3, 0, 0},
        {"paste strategy deletes as automatic", "editor", 10, Strategy::paste, 4, 4, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        t.setFront(c.identifier);
        const int id = t.focusField(field(QString(c.fieldLength, QLatin1Char('x'))));
        EXPECT_EQ(settle(t.injector.deleteBackward(c.asked, c.strategy)), (Deletion{c.deleted, true}));
        EXPECT_EQ(t.keys.presses(TextInjector::kKeyBackspace), c.backspaces);
        EXPECT_EQ(t.accessibility.element(id).text.size(), c.left);
    }
}

// Once the bus has deleted, or may have deleted, the span, no Backspace follows: the user's own
// text before it would go too. What comes back is what was asked of the bus, said to be
// unconfirmed when the field did not show it.
TEST_F(DeleteBackwardTest, ABusDeletionIsNeverRepeatedByKeys)
{
    struct Case {
        const char *name;
        int deleteError;          // what the deletion answers
        bool deleteLands;         // with an error: the text is deleted all the same
        bool deleteMovesCaret;    // the caret goes to where the span began
        int textErrorAfterDelete; // the reads after the deletion fail with it
        Deletion deleted;
        int backspaces;
        QString left;
    };
    const int late = AccessError::cannotComplete;
    const std::vector<Case> cases = {
        {"confirmed", 0, false, true, 0, {6, true}, 0, "Hello, and more"},
        {"the confirming read fails", 0, false, true, late, {6, false}, 0, "Hello, and more"},
        {"the caret does not seem to move", 0, false, false, 0, {6, false}, 0, "Hello, and more"},
        {"answered late, deleted", late, true, true, 0, {6, true}, 0, "Hello, and more"},
        {"answered late, then unreadable", late, false, true, late, {6, false}, 0, "Hello world, and more"},
        {"answered late, the text as it was", late, false, true, 0, {6, true}, 6, "Hello world, and more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        auto e = field(QStringLiteral("Hello world, and more"), 11);
        e.deleteError = c.deleteError;
        e.deleteLands = c.deleteLands;
        e.deleteMovesCaret = c.deleteMovesCaret;
        e.textErrorAfterDelete = c.textErrorAfterDelete;
        const int id = t.focusField(e);
        EXPECT_EQ(settle(t.injector.deleteBackward(6, Strategy::automatic)), c.deleted);
        EXPECT_EQ(t.keys.presses(TextInjector::kKeyBackspace), c.backspaces);
        EXPECT_EQ(t.accessibility.element(id).text, c.left);
        EXPECT_EQ(t.accessibility.calls().filter(QStringLiteral("delete ")).size(), 1);
    }
}

TEST_F(DeleteBackwardTest, TheJournalIsConsumedByWhatWasDeleted)
{
    setFront(QStringLiteral("chrome"));
    focusField(field(QString(300, QLatin1Char('x'))));
    InsertionJournal journal(clock);
    journal.record(QString(300, QLatin1Char('y')), QStringLiteral("chrome"));
    const QString substrate = journal.substrate(QStringLiteral("chrome"));
    const qsizetype deleted = settle(injector.deleteBackward(substrate.size(), Strategy::automatic)).characters;
    journal.consume(deleted);
    EXPECT_EQ(deleted, 250);
    EXPECT_EQ(journal.substrate(QStringLiteral("chrome")), QString(50, QLatin1Char('y')));
}

TEST_F(DeleteBackwardTest, ASelectionOrACaretAtTheStartIsLeftAlone)
{
    struct Case {
        const char *name;
        qsizetype caret;
        qsizetype selectionEnd;
    };
    for (const Case &c : std::vector<Case>{{"selection", 1, 4}, {"caret at the start", 0, -1}}) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        auto e = field(QStringLiteral("Hello"), c.caret);
        e.selectionEnd = c.selectionEnd;
        const int id = t.focusField(e);
        EXPECT_EQ(settle(t.injector.deleteBackward(3, Strategy::accessibility)), kNothingDeleted);
        EXPECT_EQ(t.accessibility.element(id).text, QStringLiteral("Hello"));
        EXPECT_TRUE(t.accessibility.calls().filter(QStringLiteral("delete ")).isEmpty());
    }
}

TEST_F(DeleteBackwardTest, FallsBackToBackspaceAndCountsThePairsThatWentOut)
{
    auto e = field(QStringLiteral("Hello"));
    e.editable = false;
    focusField(e);
    keys.failFrom = 10; // five pairs go out, the sixth press fails
    const testing::LogCapture log;
    EXPECT_EQ(settle(injector.deleteBackward(8, Strategy::automatic)), (Deletion{5, true}));
    EXPECT_EQ(keys.presses(TextInjector::kKeyBackspace), 5);
    EXPECT_EQ(log.texts(QtWarningMsg, "injection"),
              std::vector<std::string>{R"(Backspace could not be posted after 5 keys: "no display")"});
}

TEST_F(DeleteBackwardTest, APasswordFieldIsNeverTouched)
{
    struct Case {
        const char *name;
        bool secure;
        int describeError;
    };
    const std::vector<Case> cases{{"password field", true, 0}, {"role unreadable", false, AccessError::cannotComplete}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InjectionRig t;
        auto e = field(QStringLiteral("hunter2"));
        e.secure = c.secure;
        e.describeError = c.describeError;
        const int id = t.focusField(e);
        for (const Strategy strategy : {Strategy::automatic, Strategy::accessibility, Strategy::paste})
            EXPECT_EQ(settle(t.injector.deleteBackward(3, strategy)), kNothingDeleted);
        EXPECT_EQ(t.accessibility.element(id).text, QStringLiteral("hunter2"));
        EXPECT_TRUE(t.keys.posted.empty());
    }
}

// --- the GUI thread never waits for a field ---

using OffTheGuiThreadTest = RigFixture<>;

// Every bus call runs on Pool::context: the focus and role checks, the walk up a web page, the
// write and its verification, the deletion.
TEST_F(OffTheGuiThreadTest, NoBusCallIsMadeOnTheGuiThread)
{
    FakeAccessibility::Element page;
    page.role = QStringLiteral("document web");
    page.hasText = false;
    auto e = field(QStringLiteral("Hello"));
    e.parent = accessibility.addElement(page);
    const int id = focusField(e);

    EXPECT_EQ(settle(injector.insert(QStringLiteral(" world"), Strategy::accessibility)), Insertion::inserted);
    QFuture<Insertion> pasted = injector.insert(QStringLiteral("!"), Strategy::automatic);
    ASSERT_TRUE(waitForPastes());
    clipboard.targetRequestsText();
    EXPECT_EQ(settle(pasted), Insertion::inserted);
    EXPECT_EQ(settle(injector.deleteBackward(2, Strategy::automatic)), (Deletion{2, true}));
    EXPECT_EQ(settle(injector.deleteBackward(3, Strategy::accessibility)), (Deletion{3, true}));
    EXPECT_FALSE(settle(injector.focusedFieldIsSensitive()));
    EXPECT_TRUE(settle(injector.pasteKeepingClipboard(QStringLiteral("live"))));

    EXPECT_EQ(accessibility.element(id).text, QStringLiteral("Hello wo"));
    EXPECT_EQ(keys.presses(TextInjector::kKeyBackspace), 2);
    EXPECT_GT(accessibility.callCount(), 0);
    EXPECT_EQ(accessibility.callsOn(QThread::currentThread()), 0);
}

// While the field does not answer, the calls return at once and nothing is done; once it
// answers, the work of each call is done in the order of the calls.
TEST_F(OffTheGuiThreadTest, AFieldThatDoesNotAnswerHoldsNoCall)
{
    const int id = focusField(field(QStringLiteral("Hello")));
    accessibility.holdCalls();
    QFuture<Insertion> typed = injector.insert(QStringLiteral(" world"), Strategy::accessibility);
    QFuture<Deletion> deleted = injector.deleteBackward(2, Strategy::accessibility);
    QFuture<bool> sensitive = injector.focusedFieldIsSensitive();
    EXPECT_FALSE(typed.isFinished());
    EXPECT_FALSE(deleted.isFinished());
    EXPECT_FALSE(sensitive.isFinished());

    accessibility.releaseCalls();
    EXPECT_EQ(settle(typed), Insertion::inserted);
    EXPECT_EQ(settle(deleted), (Deletion{2, true}));
    EXPECT_FALSE(settle(sensitive));
    EXPECT_EQ(accessibility.element(id).text, QStringLiteral("Hello wor"));
}

// The bus work of an injector destroyed meanwhile ends on its pool thread; nothing of it comes
// back: no paste, no keys, and the caller's future is cancelled.
TEST_F(OffTheGuiThreadTest, AnInjectorGoneBeforeItsWorkCameBackPastesNothing)
{
    focusField(field(QStringLiteral("Hello")));
    auto gone = std::make_unique<TextInjector>(accessibility, clipboard, frontApp, keys, unlock, clock);
    accessibility.holdCalls();
    QFuture<Insertion> done = gone->insert(QStringLiteral(" world"), Strategy::paste);
    gone.reset();
    accessibility.releaseCalls();
    EXPECT_TRUE(waitUntil([&] { return done.isCanceled() && done.isFinished(); }, testing::kPatience));
    waitForPools();
    QCoreApplication::processEvents();
    EXPECT_TRUE(clipboard.writes().isEmpty());
    EXPECT_TRUE(keys.posted.empty());
}

} // namespace
} // namespace ravlo
