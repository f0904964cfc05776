// The pad (platform/testing/target/Pad.cpp) on a real desktop, as a journey drives it: started
// with its log and command files, typed into through XTest, corrected through its command file,
// read back through its log, its window title and the accessibility bus, and ended by SIGTERM.

#include "access/linux/AtspiAccessibility.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

// After Qt and GoogleTest: the X11 headers define macros.
#include "testing/XUser.h"

namespace ravlo {
namespace {

// The pad's start and its registration on the bus take a while on a busy machine.
constexpr std::chrono::seconds kTimeout{60};

struct LogLine {
    QString text;
    double t = 0;
};

// A window's _NET_WM_NAME, read over a connection of the test's own.
class WindowNames {
public:
    WindowNames() : display_(XOpenDisplay(nullptr))
    {
        // A window that goes away while it is being read (the active window of a program that just
        // ended) is no reason to end the test process, as Xlib's own handler would.
        previousHandler_ = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~WindowNames()
    {
        XSetErrorHandler(previousHandler_);
        if (display_)
            XCloseDisplay(display_);
    }
    WindowNames(const WindowNames &) = delete;
    WindowNames &operator=(const WindowNames &) = delete;

    QString name(unsigned long window)
    {
        QString name;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", 0), 0, 1024, 0,
                               XInternAtom(display_, "UTF8_STRING", 0), &actual, &format, &count, &after,
                               &data) == Success &&
            data) {
            name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
            XFree(data);
        }
        return name;
    }

    unsigned int keycode(const char *keysymName) { return XKeysymToKeycode(display_, XStringToKeysym(keysymName)); }

private:
    Display *display_;
    XErrorHandler previousHandler_ = nullptr;
};

class PadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        accessibility_ = std::make_unique<AtspiAccessibility>();
        ASSERT_TRUE(files_.isValid());
        QFile commands(commandsPath());
        ASSERT_TRUE(commands.open(QIODevice::WriteOnly)); // there, and empty, as a journey leaves it
    }

    void TearDown() override
    {
        if (pad_.state() == QProcess::NotRunning)
            return;
        pad_.kill();
        pad_.waitForFinished(10000);
    }

    QString logPath() const { return files_.filePath(QStringLiteral("pad.log")); }
    QString commandsPath() const { return files_.filePath(QStringLiteral("pad.commands")); }

    // Starts the pad and waits for its window to be the active one, holding the X input focus,
    // with the pad's field focused on the accessibility bus.
    bool start(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PAD_LOG"), logPath());
        environment.insert(QStringLiteral("PAD_COMMANDS"), commandsPath());
        pad_.setProcessEnvironment(environment);
        pad_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pad_.start(QStringLiteral(RAVLO_PAD), arguments);
        if (!pad_.waitForStarted(int(std::chrono::milliseconds(kTimeout).count())))
            return false;
        return waitUntil(
                   [this] {
                       if (pad_.state() == QProcess::NotRunning)
                           return true;
                       window_ = user_.activeWindow();
                       if (window_ == 0)
                           return (waitingFor_ = "an active window", false);
                       const std::vector<unsigned long> pids = user_.cardinals(window_, "_NET_WM_PID");
                       if (pids.empty() || qint64(pids.front()) != pad_.processId())
                           return (waitingFor_ = "the pad's window to be active", false);
                       if (user_.focus() != window_)
                           return (waitingFor_ = "the pad's window to have the input focus", false);
                       field_ = accessibility_->focusedElement(pad_.processId());
                       const Outcome<ElementDescription> description = accessibility_->describe(field_);
                       if (!description.ok() || !description->focused || !description->multiLine ||
                           !description->editable)
                           return (waitingFor_ = "the bus to show the pad's field focused", false);
                       return true;
                   },
                   kTimeout) &&
               pad_.state() == QProcess::Running;
    }

    void type(const std::vector<const char *> &keysyms)
    {
        for (const char *keysym : keysyms)
            user_.tap(names_.keycode(keysym));
    }

    QByteArray rawLog() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::vector<LogLine> log() const
    {
        std::vector<LogLine> lines;
        for (const QByteArray &line : rawLog().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            lines.push_back({object.value(QLatin1String("text")).toString(QStringLiteral("<not a text>")),
                             object.value(QLatin1String("t")).toDouble(-1)});
        }
        return lines;
    }

    std::vector<QString> loggedTexts() const
    {
        std::vector<QString> texts;
        for (const LogLine &line : log())
            texts.push_back(line.text);
        return texts;
    }

    // Waits until the log's last line holds `text`.
    bool waitForLogged(const QString &text)
    {
        return waitUntil(
            [&] {
                const std::vector<LogLine> lines = log();
                return !lines.empty() && lines.back().text == text;
            },
            kTimeout);
    }

    void appendCommands(const QByteArray &lines)
    {
        QFile commands(commandsPath());
        ASSERT_TRUE(commands.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(commands.write(lines), lines.size());
    }

    // Waits until the accessibility bus shows the field holding `text` with the caret at `caret`
    // and nothing selected.
    bool waitForOnTheBus(const QString &text, qsizetype caret)
    {
        return waitUntil(
            [&] {
                const Outcome<FieldText> shown = accessibility_->wholeText(field_, 10000);
                return shown.ok() && shown.value() == FieldText{text, caret, 0};
            },
            kTimeout);
    }

    std::string shownOnTheBus()
    {
        const Outcome<FieldText> shown = accessibility_->wholeText(field_, 10000);
        if (!shown.ok())
            return "nothing";
        return QStringLiteral("\"%1\", caret %2, %3 selected")
            .arg(shown->text)
            .arg(shown->caret)
            .arg(shown->selected)
            .toStdString();
    }

    bool waitForTitle(const QString &title)
    {
        return waitUntil(
            [&] {
                const std::optional<QString> busTitle = accessibility_->windowTitle(pad_.processId());
                return names_.name(window_) == title && busTitle == title;
            },
            kTimeout);
    }

    bool terminates()
    {
        ::kill(pid_t(pad_.processId()), SIGTERM);
        return waitUntil([this] { return pad_.state() == QProcess::NotRunning; }, kTimeout) &&
               pad_.exitStatus() == QProcess::NormalExit && pad_.exitCode() == 0;
    }

    QCoreApplication &application_ = testApplication(); // before the objects that need it
    QTemporaryDir files_;
    QProcess pad_;
    testing::XUser user_;
    WindowNames names_;
    std::unique_ptr<AtspiAccessibility> accessibility_; // made once the bus is known to be there
    unsigned long window_ = 0;
    std::string waitingFor_ = "the pad to start"; // what start() waited for last
    AccessibleElement field_;
};

TEST_F(PadTest, LogsTypingTakesCorrectionsShowsItsTextInTheTitleAndEndsOnSigterm)
{
    const double startedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    ASSERT_TRUE(start({QStringLiteral("--web-title")})) << "waited in vain for " << waitingFor_;
    EXPECT_EQ(names_.name(window_), QStringLiteral("RWP:"));

    type({"h", "i", "space", "w", "o", "r", "l", "d"});
    ASSERT_TRUE(waitForLogged(QStringLiteral("hi world")));
    const std::vector<LogLine> typed = log();
    const double typedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    EXPECT_EQ(loggedTexts(),
              (std::vector<QString>{"h", "hi", "hi ", "hi w", "hi wo", "hi wor", "hi worl", "hi world"}));
    // One compact JSON object per line, each line ended.
    const QByteArray raw = rawLog();
    EXPECT_TRUE(raw.endsWith('\n'));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{\"t\":[0-9]+(\\.[0-9]+)?,\"text\":\"h\"\\}\n"))
                    .match(QString::fromUtf8(raw))
                    .hasMatch())
        << raw.left(200).toStdString();
    for (const LogLine &line : typed) {
        EXPECT_GE(line.t, startedAt - 1);
        EXPECT_LE(line.t, typedAt + 1);
    }
    for (std::size_t i = 1; i < typed.size(); ++i)
        EXPECT_GE(typed[i].t, typed[i - 1].t);
    EXPECT_TRUE(waitForTitle(QStringLiteral("RWP:hi%20world")));

    // Lines that are not corrections change nothing; a correction is one edit of the text.
    appendCommands("not json\n[1]\n{\"replace\": \"hi\"}\n{\"replace\": \"\", \"with\": \"x\"}\n"
                   "{\"replace\": \"absent\", \"with\": \"x\"}\n{\"replace\": \"world\", \"with\": \"wörld, hi\"}\n");
    ASSERT_TRUE(waitForLogged(QStringLiteral("hi wörld, hi")));
    EXPECT_EQ(log().size(), typed.size() + 1);
    EXPECT_TRUE(waitForTitle(QStringLiteral("RWP:hi%20w%C3%B6rld%2C%20hi")));
    EXPECT_TRUE(waitForOnTheBus(QStringLiteral("hi wörld, hi"), 12)) << "the bus shows " << shownOnTheBus();

    // Only the first occurrence is replaced, and the caret follows the inserted text: typing
    // goes on there. A command written in two parts acts once its line is complete.
    appendCommands("{\"with\": \"hey\", ");
    appendCommands("\"replace\": \"hi\"}\n");
    ASSERT_TRUE(waitForLogged(QStringLiteral("hey wörld, hi")));
    EXPECT_TRUE(waitForOnTheBus(QStringLiteral("hey wörld, hi"), 3)) << "the bus shows " << shownOnTheBus();
    type({"s"});
    ASSERT_TRUE(waitForLogged(QStringLiteral("heys wörld, hi")));
    EXPECT_TRUE(waitForTitle(QStringLiteral("RWP:heys%20w%C3%B6rld%2C%20hi")));
    EXPECT_EQ(log().size(), typed.size() + 3);

    EXPECT_TRUE(terminates()) << "exit status " << pad_.exitCode();
}

// Without --web-title the title stays "Pad". A command already in the file when the pad starts
// belongs to an earlier run: had the pad taken it, the "a" would have become a "b" and the later
// command would find nothing to replace.
TEST_F(PadTest, IsTitledPadWithoutTheWebTitleAndTakesOnlyNewCommands)
{
    appendCommands("{\"replace\": \"a\", \"with\": \"b\"}\n");
    ASSERT_TRUE(start({})) << "waited in vain for " << waitingFor_;
    EXPECT_TRUE(waitForTitle(QStringLiteral("Pad")));
    type({"a"});
    ASSERT_TRUE(waitForLogged(QStringLiteral("a")));
    appendCommands("{\"replace\": \"a\", \"with\": \"c\"}\n");
    ASSERT_TRUE(waitForLogged(QStringLiteral("c")));
    EXPECT_EQ(loggedTexts(), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(names_.name(window_), QStringLiteral("Pad"));
    EXPECT_TRUE(terminates()) << "exit status " << pad_.exitCode();
}

} // namespace
} // namespace ravlo
