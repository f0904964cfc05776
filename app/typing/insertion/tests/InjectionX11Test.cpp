// The injector, the context reader and the layers under them against a real desktop: Xvfb
// with openbox, a D-Bus session and the accessibility bus (scripts/test starts them), and the
// text target (platform/testing/target), a Qt Widgets program with a line field, a text area
// and a password field, its window titled "Typing target". And xterm, which is not on the
// accessibility bus, takes no Ctrl+Shift+V, and pastes the primary selection with Shift+Insert.
// And zenity's password dialog, a GTK 3 program, with the clipboard peer
// (platform/clipboard/tests) as another program that reads the clipboard.

#include "typing/insertion/AccessibilityContext.h"
#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/TextInjector.h"

#include "DesktopFixture.h"
#include "access/Accessibility.h"
#include "access/linux/AtspiAccessibility.h"
#include "base/DictationLog.h"
#include "base/Preferences.h"
#include "clipboard/linux/QtClipboard.h"
#include "clipboard/tests/ClipboardPeerProcess.h"
#include "clock/Clock.h"
#include "clock/fake/ManualClock.h"
#include "frontapp/linux/X11FrontApp.h"
#include "keys/Keys.h"
#include "testing/ProblemText.h"
#include "testing/RequireService.h"
#include "testing/TextTargetProgram.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using ravlo::waitUntil;
using testing::TextTargetProgram;
using Strategy = TextInjector::Strategy;
using Insertion = TextInjector::Insertion;

const QString kThumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone

// The injector over the real layers, on `clock`.
struct LinuxLayers {
    explicit LinuxLayers(Clock &clock = Clock::system())
        : injector(accessibility, clipboard, frontApp, *keys, unlock, clock)
    {}

    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    AtspiAccessibility accessibility;
    QtClipboard clipboard;
    X11FrontApp frontApp;
    std::unique_ptr<Keys> keys = createKeys();
    AccessibilityUnlock unlock{accessibility, preferences};
    TextInjector injector;
};

// One target program and the real layers, shared by the tests of the suite (starting the
// program and its registration on the bus takes most of a second).
class Desktop : public LinuxLayers {
public:
    Desktop() : target(QStringLiteral(RAVLO_TEXT_TARGET), QStringLiteral("Typing target"))
    {
        DictationLog::setLocationForTesting(folder.filePath(QStringLiteral("dictation.log")));
        started = target.ready() && waitUntil([this] {
                      const auto front = frontApp.current();
                      return front && front->pid == target.pid() && accessibility.focusedElement(target.pid());
                  });
    }
    ~Desktop() { DictationLog::setLocationForTesting(std::nullopt); }

    // Gives `field` the focus, with `text` and the caret at `caret`, and waits until the bus
    // sees it focused.
    bool prepare(const QString &field, const QString &text, int caret = -1)
    {
        if (!target.focus(field) || !target.set(field, text) || (caret >= 0 && !target.select(field, caret, caret)))
            return false;
        return waitUntil([&] {
            const AccessibleElement element = accessibility.focusedElement(target.pid());
            if (!element)
                return false;
            const Outcome<ElementDescription> description = accessibility.describe(element);
            if (!description.ok() || !description->focused)
                return false;
            if (field == QLatin1String("secret"))
                return description->secure;
            const auto around = accessibility.textAroundCaret(element, 0, 0);
            return around.ok() && around->characterCount == accessibility.offsetLength(element, text) &&
                   (caret < 0 || around->caret == accessibility.offsetLength(element, text.left(caret)));
        });
    }

    // Runs the event loop until the injector's work is settled (none: it never was; only a hung
    // test waits that long).
    template <typename T> static std::optional<T> settle(QFuture<T> future)
    {
        if (!waitUntil([&] { return future.isFinished(); }, 30s))
            return std::nullopt;
        return future.result();
    }

    TextTargetProgram target;
    AccessibilityContext reader{frontApp, accessibility, unlock};
    bool started = false;
};

class InjectionX11Test : public testing::DesktopTest<Desktop> {};

TEST_F(InjectionX11Test, TheFrontApplicationIsTheTarget)
{
    const std::optional<FrontApplication> front = d().frontApp.current();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, d().target.pid());
    EXPECT_EQ(front->identifier, QStringLiteral("ravlo-text-target"));
    EXPECT_EQ(front->folder, QFileInfo(QStringLiteral(RAVLO_TEXT_TARGET)).absolutePath());
    EXPECT_FALSE(front->name.isEmpty());
}

TEST_F(InjectionX11Test, TheBusShowsTheTargetAndItsFields)
{
    const std::optional<FocusedApplication> app = d().accessibility.focusedApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->pid, d().target.pid());
    EXPECT_EQ(app->name, QStringLiteral("ravlo-text-target"));
    EXPECT_EQ(d().accessibility.windowTitle(d().target.pid()), QStringLiteral("Typing target"));

    ASSERT_TRUE(d().prepare(QStringLiteral("plain"), QStringLiteral("two\nlines")));
    const AccessibleElement area = d().accessibility.focusedElement(d().target.pid());
    const auto description = d().accessibility.describe(area);
    ASSERT_TRUE(description.ok());
    EXPECT_TRUE(description->editable);
    EXPECT_TRUE(description->multiLine);
    EXPECT_FALSE(description->secure);
    d().target.forgetOutput();
    EXPECT_EQ(problemText(d().accessibility.setText(area, QStringLiteral("replaced"))), std::nullopt);
    EXPECT_TRUE(d().target.waitForText(QStringLiteral("plain"), QStringLiteral("replaced")));
}

TEST_F(InjectionX11Test, TextLandsAtTheCaretOfEveryEditableField)
{
    struct Case {
        const char *name;
        QString field;
        Strategy strategy;
        QString text;
        int caret;
        QString inserted;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"line, by the bus", "line", Strategy::accessibility, "Hello world", 5, ",", "Hello, world"},
        {"empty line, by the bus", "line", Strategy::accessibility, "", 0, "Hi", "Hi"},
        {"line, by the bus, wide characters", "line", Strategy::accessibility, "ok" + kThumb + "!", 2, kThumb,
         "ok" + kThumb + kThumb + "!"},
        {"area, by the bus", "plain", Strategy::accessibility, "first\nthird", 6, "second\n", "first\nsecond\nthird"},
        {"line, by paste", "line", Strategy::paste, "Hello world", 5, " dear", "Hello dear world"},
        {"area, by paste", "plain", Strategy::paste, "one\nthree", 4, "two ", "one\ntwo three"},
        {"line, automatic", "line", Strategy::automatic, "abc", 3, "def", "abcdef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(d().prepare(c.field, c.text, c.caret));
        d().target.forgetOutput();
        EXPECT_EQ(Desktop::settle(d().injector.insert(c.inserted, c.strategy)), Insertion::inserted);
        EXPECT_TRUE(d().target.waitForText(c.field, c.expected));
        const QJsonObject dump = d().target.dump();
        EXPECT_EQ(dump.value(c.field).toString(), c.expected);
        const QString caretKey = c.field == QLatin1String("line") ? "lineCaret" : "plainCaret";
        EXPECT_EQ(dump.value(caretKey).toInt(), c.caret + c.inserted.size()) << "the caret follows the text";
    }
    EXPECT_EQ(d().injector.lastPath(), QStringLiteral("accessibility"));
}

TEST_F(InjectionX11Test, ThePasteGivesTheClipboardBack)
{
    auto *mine = new QMimeData;
    mine->setText(QStringLiteral("the user's clipboard"));
    mine->setHtml(QStringLiteral("<b>the user's clipboard</b>"));
    QGuiApplication::clipboard()->setMimeData(mine);
    const ClipboardContents before = d().clipboard.contents();

    ASSERT_TRUE(d().prepare(QStringLiteral("line"), QStringLiteral("pasted: ")));
    EXPECT_EQ(Desktop::settle(d().injector.insert(QStringLiteral("text"), Strategy::paste)), Insertion::inserted);
    EXPECT_TRUE(waitUntil([&] { return d().clipboard.contents() == before; }, 2s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
}

TEST_F(InjectionX11Test, TheTextAroundTheCaretIsReadBack)
{
    struct Case {
        const char *name;
        QString field;
        QString text;
        int caret;
        QString before;
        QString after;
        QString kind;
    };
    const std::vector<Case> cases = {
        {"line", "line", "Hello" + kThumb + " world", 9, "Hello" + kThumb, " world", "field"},
        {"area", "plain", "Dear Sam,\nthanks for", 15, "Dear Sam,\nthank", "s for", "document"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(d().prepare(c.field, c.text, c.caret));
        const AppContext context = d().reader.current();
        EXPECT_EQ(context.bundleIdentifier, QStringLiteral("ravlo-text-target"));
        EXPECT_EQ(context.windowTitle, QStringLiteral("Typing target"));
        EXPECT_EQ(context.textBeforeCursor, c.before);
        EXPECT_EQ(context.textAfterCursor, c.after);
        EXPECT_EQ(context.fieldKind, c.kind);
        EXPECT_FALSE(context.isSecureField);
        EXPECT_TRUE(context.focusedField);
        EXPECT_EQ(d().reader.lastSource(), QStringLiteral("range+own"));
    }
}

// The password field is never read or written through the bus: the text is typed with keys,
// whatever the strategy, and the clipboard never holds it.
TEST_F(InjectionX11Test, ThePasswordFieldIsTypedWithKeysAndNeverRead)
{
    const quint64 clipboardCount = d().clipboard.changeCount();
    const std::vector<std::pair<Strategy, const char *>> strategies{
        {Strategy::accessibility, "accessibility"}, {Strategy::paste, "paste"}, {Strategy::automatic, "automatic"}};
    for (const auto &[strategy, name] : strategies) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(d().prepare(QStringLiteral("secret"), QString()));
        d().target.forgetOutput();
        EXPECT_EQ(Desktop::settle(d().injector.insert(QStringLiteral("hunter2"), strategy)), Insertion::inserted);
        EXPECT_TRUE(d().injector.lastFieldSensitive());
        EXPECT_TRUE(d().target.waitForText(QStringLiteral("secret"), QStringLiteral("hunter2")));
        EXPECT_EQ(Desktop::settle(d().injector.deleteBackward(3, strategy)), TextInjector::Deletion{});
    }
    EXPECT_EQ(d().injector.lastPath(), QStringLiteral("keys"));
    EXPECT_EQ(d().clipboard.changeCount(), clipboardCount) << "the clipboard was written";
    ASSERT_TRUE(d().prepare(QStringLiteral("secret"), QString()));
    const AccessibleElement element = d().accessibility.focusedElement(d().target.pid());
    EXPECT_EQ(AccessError::of(d().accessibility.insertAtCaret(element, QStringLiteral("x"))), AccessError::secureField);
    EXPECT_EQ(AccessError::of(d().accessibility.textAroundCaret(element, 5, 5)), AccessError::secureField);
    EXPECT_EQ(d().target.dump().value(QStringLiteral("secret")).toString(), QString());

    const AppContext context = d().reader.current();
    EXPECT_TRUE(context.isSecureField);
    EXPECT_EQ(context.fieldKind, QStringLiteral("password"));
    EXPECT_FALSE(context.textBeforeCursor);
    EXPECT_FALSE(context.textAfterCursor);
}

TEST_F(InjectionX11Test, DeletesWholeCharactersBeforeTheCaret)
{
    ASSERT_TRUE(d().prepare(QStringLiteral("line"), "ok e\u0301" + kThumb + "!", 9));
    d().target.forgetOutput();
    EXPECT_EQ(Desktop::settle(d().injector.deleteBackward(2, Strategy::accessibility)),
              (TextInjector::Deletion{2, true}));
    EXPECT_TRUE(d().target.waitForText(QStringLiteral("line"), QStringLiteral("ok !")));
    EXPECT_EQ(d().target.dump().value(QStringLiteral("lineCaret")).toInt(), 3);
}

TEST_F(InjectionX11Test, AFieldThatDoesNotAnswerTimesOut)
{
    ASSERT_TRUE(d().prepare(QStringLiteral("line"), QStringLiteral("frozen")));
    const AccessibleElement element = d().accessibility.focusedElement(d().target.pid());
    ASSERT_TRUE(element);
    ASSERT_EQ(::kill(pid_t(d().target.pid()), SIGSTOP), 0);
    // The call comes back while the field is stopped: it gave up waiting instead of hanging.
    const auto around = d().accessibility.textAroundCaret(element, 10, 10);
    ::kill(pid_t(d().target.pid()), SIGCONT);
    EXPECT_EQ(AccessError::of(around), AccessError::cannotComplete);
}

// zenity's password dialog, a GTK 3 program: its one field is a password field, and what it
// holds is printed on the standard output when the dialog is confirmed (Return).
class PasswordDialog {
public:
    explicit PasswordDialog(const QString &executable)
    {
        process_.start(executable, {QStringLiteral("--password"), QStringLiteral("--title=Password target")});
    }
    ~PasswordDialog()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    PasswordDialog(const PasswordDialog &) = delete;
    PasswordDialog &operator=(const PasswordDialog &) = delete;

    // Waits until the dialog is in front and the bus sees its password field focused.
    bool focused(LinuxLayers &layers)
    {
        return waitUntil(
            [&] {
                const std::optional<FrontApplication> front = layers.frontApp.current();
                if (!front || front->pid != process_.processId())
                    return false;
                const AccessibleElement field = layers.accessibility.focusedElement(front->pid);
                if (!field)
                    return false;
                const Outcome<ElementDescription> description = layers.accessibility.describe(field);
                return description.ok() && description->secure && description->focused;
            },
            30s);
    }
    // Confirms the dialog with Return and returns what the field held (none: the dialog did
    // not end with an answer).
    std::optional<QByteArray> confirm(Keys &keys)
    {
        constexpr quint16 kReturn = 36;
        if (!keys.postKey(kReturn, true) || !keys.postKey(kReturn, false))
            return std::nullopt;
        if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 30s) || process_.exitCode() != 0)
            return std::nullopt;
        return process_.readAllStandardOutput();
    }

private:
    QProcess process_;
};

// The layers on virtual time, in front of them zenity's password dialog, and behind it
// another program that pastes when told (the clipboard peer, which has no window).
class GtkPasswordX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        zenity = QStandardPaths::findExecutable(QStringLiteral("zenity"));
        if (zenity.isEmpty())
            RAVLO_HARNESS_MISSING("zenity is not installed (scripts/setup installs it)");
        testing::ensureXApplication();
        layers = std::make_unique<LinuxLayers>(clock);
    }

    QString zenity;
    ManualClock clock;
    std::unique_ptr<LinuxLayers> layers;
};

TEST_F(GtkPasswordX11Test, ThePasswordIsTypedAndNeverOnTheClipboard)
{
    PasswordDialog dialog(zenity);
    ASSERT_TRUE(dialog.focused(*layers)) << "the password dialog did not come to the front";
    const quint64 clipboardCount = layers->clipboard.changeCount();
    EXPECT_EQ(Desktop::settle(layers->injector.insert(QStringLiteral("hunter2"), Strategy::automatic)),
              Insertion::inserted);
    EXPECT_EQ(layers->injector.lastPath(), QStringLiteral("keys"));
    EXPECT_TRUE(layers->injector.lastFieldSensitive());
    EXPECT_EQ(dialog.confirm(*layers->keys), QByteArray("hunter2\n"));
    EXPECT_EQ(layers->clipboard.changeCount(), clipboardCount) << "the clipboard was written";
}

// A password with a line break cannot be typed: it is pasted, and the clipboard serves it to the
// dialog alone; the program behind asks as well and gets nothing. A second after the dialog's
// request (on virtual time) the user's clipboard is back, for everybody.
TEST_F(GtkPasswordX11Test, APastedPasswordGoesToTheFieldAloneAndTheClipboardComesBack)
{
    auto *mine = new QMimeData;
    mine->setText(QStringLiteral("the user's clipboard"));
    QGuiApplication::clipboard()->setMimeData(mine);
    const ClipboardContents before = layers->clipboard.contents();
    testing::ClipboardPeerProcess behind(QStringLiteral(RAVLO_CLIPBOARD_PEER));
    ASSERT_EQ(behind.pastedText(), QStringLiteral("the user's clipboard"));

    PasswordDialog dialog(zenity);
    ASSERT_TRUE(dialog.focused(*layers)) << "the password dialog did not come to the front";
    const QString password = QStringLiteral("correct horse\nbattery staple");
    EXPECT_EQ(Desktop::settle(layers->injector.insert(password, Strategy::automatic)), Insertion::inserted)
        << "the dialog did not ask for the text";
    EXPECT_EQ(layers->injector.lastPath(), QStringLiteral("paste"));
    EXPECT_EQ(behind.pastedText(), QString()) << "the program behind got the password";
    EXPECT_TRUE(layers->clipboard.isConcealed()) << "the password was given back before its time";

    clock.advance(1s);
    EXPECT_EQ(layers->clipboard.contents(), before);
    EXPECT_EQ(behind.pastedText(), QStringLiteral("the user's clipboard"));
    EXPECT_EQ(dialog.confirm(*layers->keys), password.toUtf8() + '\n');
}

// xterm running a shell that copies what it is given, byte by byte, into `output`: the terminal
// is in raw mode, so that a paste without a line end arrives too, and every other byte as it is.
class Xterm {
public:
    Xterm(const QString &executable, const QString &output) : output_(output)
    {
        const QString script = QStringLiteral("stty raw -echo; exec cat > \"$1\"");
        process_.start(executable, {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                    QStringLiteral("sh"), output});
    }
    ~Xterm()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    Xterm(const Xterm &) = delete;
    Xterm &operator=(const Xterm &) = delete;

    qint64 pid() const { return process_.processId(); }
    // Whether the shell runs: it has opened the output file (after leaving the line mode).
    bool shellRuns() const { return QFile::exists(output_); }
    QByteArray typed() const
    {
        QFile file(output_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString output_;
    QProcess process_;
};

QMimeData *textData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

TEST(TerminalX11Test, TextPastedIntoXtermArrivesAndBothSelectionsComeBack)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    const QString executable = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (executable.isEmpty())
        RAVLO_HARNESS_MISSING("xterm is not installed (scripts/setup installs it)");
    testing::ensureXApplication();

    // The layers without the text target.
    LinuxLayers layers;
    QtClipboard &clipboard = layers.clipboard;
    X11FrontApp &frontApp = layers.frontApp;
    TextInjector &injector = layers.injector;

    // What the user had copied and selected before.
    QGuiApplication::clipboard()->setMimeData(textData(QStringLiteral("the user's clipboard")), QClipboard::Clipboard);
    QGuiApplication::clipboard()->setMimeData(textData(QStringLiteral("the user's selection")), QClipboard::Selection);
    const ClipboardContents copied = clipboard.contents();
    const ClipboardContents selected = clipboard.primarySelection()->contents();

    Xterm xterm(executable, layers.folder.filePath(QStringLiteral("typed")));
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<FrontApplication> front = frontApp.current();
            return xterm.shellRuns() && front && front->pid == xterm.pid();
        },
        30s))
        << "xterm did not come to the front";
    const std::optional<FrontApplication> front = frontApp.current();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->identifier, QStringLiteral("xterm"));
    EXPECT_EQ(front->name, QStringLiteral("XTerm"));

    const QString sentence = QStringLiteral("Dictated into xterm, \u00e9t\u00e9 and all.");
    QFuture<Insertion> done = injector.insert(sentence, TextInjector::Strategy::automatic);
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 30s));
    EXPECT_EQ(done.result(), Insertion::inserted) << "xterm asked for the text";
    EXPECT_EQ(injector.lastPath(), QStringLiteral("paste"));
    // Exactly the sentence: no "^V" of a Ctrl+Shift+V, no other key.
    EXPECT_TRUE(waitUntil([&] { return xterm.typed() == sentence.toUtf8(); }, 30s))
        << "xterm got \"" << xterm.typed().toStdString() << "\"";
    EXPECT_TRUE(waitUntil(
        [&] { return clipboard.contents() == copied && clipboard.primarySelection()->contents() == selected; }, 30s))
        << "the clipboard and the primary selection were not put back";
}

} // namespace
} // namespace ravlo
