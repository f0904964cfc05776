// The injector and the Linux layers under it against a real xterm on the test desktop (Xvfb with
// openbox, a D-Bus session and the accessibility bus, which xterm does not join). xterm takes no
// Ctrl+Shift+V (it writes "^V"); its paste is Shift+Insert, which reads the primary selection.
// The terminal runs a shell that writes every byte it is given to a file, so the test reads
// exactly what the paste typed.

#include "typing/insertion/AccessibilityUnlock.h"
#include "typing/insertion/TextInjector.h"

#include "access/linux/AtspiAccessibility.h"
#include "clipboard/linux/QtClipboard.h"
#include "clock/Clock.h"
#include "core/base/Preferences.h"
#include "frontapp/linux/X11FrontApp.h"
#include "keys/Keys.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using ravlo::waitUntil;
using Insertion = TextInjector::Insertion;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "typing_terminal_x11_tests";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    // The selections need the X display, whatever the test runner set.
    qputenv("QT_QPA_PLATFORM", "xcb");
    new QGuiApplication(argc, argv);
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
    ensureApplication();

    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    AtspiAccessibility accessibility;
    QtClipboard clipboard;
    X11FrontApp frontApp;
    std::unique_ptr<Keys> keys = createKeys();
    AccessibilityUnlock unlock{accessibility, preferences};
    TextInjector injector{accessibility, clipboard, frontApp, *keys, unlock, Clock::system()};

    // What the user had copied and selected before.
    QGuiApplication::clipboard()->setMimeData(textData(QStringLiteral("the user's clipboard")), QClipboard::Clipboard);
    QGuiApplication::clipboard()->setMimeData(textData(QStringLiteral("the user's selection")), QClipboard::Selection);
    const ClipboardContents copied = clipboard.contents();
    const ClipboardContents selected = clipboard.primarySelection()->contents();

    Xterm xterm(executable, folder.filePath(QStringLiteral("typed")));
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
