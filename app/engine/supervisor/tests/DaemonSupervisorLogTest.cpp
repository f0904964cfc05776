/*
 * Exercises the paths on which DaemonSupervisor turns a start down, along with its buffer of
 * recent lines and its recognition of the engine's listening record. The fixture lays out a bundle
 * in a temporary folder; the start tests spoil that bundle or the data path, build a supervisor
 * over it and call start(). The outcome is then read where the supervisor leaves it: lastError(),
 * recentLog(), the log file, the application's warnings and the analytics reports. Nothing here
 * advances the manual clock, so an expected record formatted by the test carries the same time as
 * the supervisor's own.
 */
#include "engine/seal/BundleSeal.h"
#include "engine/supervisor/DaemonSupervisor.h"
#include "engine/supervisor/EngineIdentity.h"

#include "base/tests/LogCapture.h"
#include "clock/fake/ManualClock.h"
#include "engine/protocol/tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ravlo {
namespace {

// Ends the logged refusal only; lastError() gives the user the shorter kVerificationMessage,
// without path or reason.
const QString kVouch =
    "This application records the microphone and reads and types text in other applications, and will not run "
    "code it cannot vouch for.";
const QString kVerificationMessage =
    "The RAVLO engine could not be verified. Please reinstall RAVLO from " RAVLO_PRODUCT_SITE ".";

// A file that cannot be opened reads as empty, so a missing log fails a comparison with expected
// text instead of stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Report {
    QString event;
    QString kind;
    QVariantMap properties;
};

// A supervisor over a bundle that is never launched: everything here happens before a launch.
class SupervisorLogTest : public ::testing::Test {
protected:
    // The program is an empty file with owner-only permissions: enough for the checks made before
    // a launch, and a sound starting state that each test then spoils.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(root.filePath("bundle/engine")));
        QFile program(root.filePath("bundle/RAVLO Helper"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.close();
        ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The support folder is not created here, and the log file lies outside it, so a test can tell
    // whether a refused start created the folder.
    std::unique_ptr<DaemonSupervisor> supervisorFor(const QString &support)
    {
        DaemonSupervisor::Options options;
        options.supportFolder = support;
        options.bundleFolder = root.filePath("bundle");
        options.engineLogFile = logFile;
        options.clock = &clock;
        options.seal = &seal;
        auto supervisor = std::make_unique<DaemonSupervisor>(options);
        QObject::connect(supervisor.get(), &DaemonSupervisor::analyticsReport,
                         [this](const QString &event, const QString &kind, const QVariantMap &properties) {
                             reports.push_back({event, kind, properties});
                         });
        return supervisor;
    }

    // Must stay the first member: the initializer of logFile already asks it for a path.
    QTemporaryDir root;
    QString logFile = root.filePath("logs/engine.log");
    ManualClock clock;
    // Answers that the bundle is intact, so the refusals expected below cannot come from a broken
    // seal.
    BundleSeal seal{[] { return true; }};
    std::vector<Report> reports;
};

TEST_F(SupervisorLogTest, RecentLogKeepsTheLast400Lines)
{
    auto supervisor = supervisorFor(root.filePath("data"));
    QString text;
    for (int index = 1; index <= 401; ++index)
        text += QStringLiteral("line %1\n\n").arg(index);
    supervisor->appendLog(text);
    ASSERT_EQ(supervisor->recentLog().size(), 400);
    EXPECT_EQ(supervisor->recentLog().front(), "line 2");
    EXPECT_EQ(supervisor->recentLog().back(), "line 401");
    supervisor->appendLog(QString());
    EXPECT_EQ(supervisor->recentLog().size(), 400);
}

TEST_F(SupervisorLogTest, SocketPathLongerThanLinuxAllowsStopsTheStart)
{
    // <support>/engine/strelld.sock with a support path that makes it 107 or 108 bytes long.
    const QString base = root.path() + "/";
    // Pads by bytes, since the limit counts bytes. The suffix has 20 without its terminating null:
    // with a base of 30 bytes and a length of 107, the padding is 107 - 30 - 20 = 57 letters.
    const auto supportOfSocketLength = [&](int length) {
        const int padding = length - static_cast<int>(base.toUtf8().size()) - int(sizeof "/engine/strelld.sock" - 1);
        return base + QString(padding, QLatin1Char('d'));
    };
    QFile::remove(root.filePath("bundle/RAVLO Helper")); // so that a start that goes on is refused
    {
        // 107 bytes plus the terminating null just fill the 108 of sun_path. Failing with the
        // verification message, not the one about the path, shows that the length was accepted.
        auto supervisor = supervisorFor(supportOfSocketLength(107));
        ASSERT_EQ(supervisor->socketPath().toUtf8().size(), 107);
        supervisor->start();
        EXPECT_EQ(supervisor->lastError(), kVerificationMessage);
    }
    // The first start shares this log file; without the removal its refusal would precede the
    // record compared below.
    QFile::remove(logFile);
    testing::LogCapture log;
    auto supervisor = supervisorFor(supportOfSocketLength(108));
    supervisor->start();
    const QString message = "RAVLO's data folder is too deep for its engine to start: the path to it is longer than "
                            "Linux allows (108 bytes).";
    EXPECT_EQ(supervisor->lastError(), message);
    EXPECT_FALSE(supervisor->isRunning());
    const QString line = EngineLogFile::record(clock.wallNow(), "ERROR " + message);
    EXPECT_EQ(supervisor->recentLog(), QStringList{line});
    EXPECT_EQ(fileBytes(logFile), (line + "\n").toUtf8());
    EXPECT_EQ(log.appWarnings(), std::vector<std::string>{message.toStdString()});
    // The length is checked before the data folder is made.
    EXPECT_FALSE(QFileInfo::exists(supportOfSocketLength(108)));
}

// The cases depend on their order: each spoil first repairs what the one before it broke, so that
// one fault at a time is left to find.
TEST_F(SupervisorLogTest, UntrustedEngineFilesAreRefused)
{
    struct Case {
        const char *name;
        std::function<void()> spoil;
        QString label;
        QString path;
        QString reason;
        QString word;
    };
    const QString engine = root.filePath("bundle/engine");
    const QString program = root.filePath("bundle/RAVLO Helper");
    const std::vector<Case> cases{
        {"an engine folder others may write", [&] { ::chmod(qPrintable(engine), 0777); }, "engine source", engine,
         "is writable by other users", "writable_by_others"},
        {"a file deep in the engine folder the group may write",
         [&] {
             ::chmod(qPrintable(engine), 0755);
             // The bad file sits one level down, yet the refusal names the engine folder. Mode
             // 0664 lets the group write but not others, and gets the same reason.
             QDir().mkpath(engine + "/rv");
             QFile file(engine + "/rv/code.txt");
             file.open(QIODevice::WriteOnly);
             file.close();
             ::chmod(qPrintable(engine + "/rv/code.txt"), 0664);
         },
         "engine source", engine, "is writable by other users", "writable_by_others"},
        {"a program others may write",
         [&] {
             ::chmod(qPrintable(engine + "/rv/code.txt"), 0644);
             ::chmod(qPrintable(program), 0757);
         },
         "interpreter", program, "is writable by other users", "writable_by_others"},
        {"a missing program", [&] { QFile::remove(program); }, "interpreter", program, "could not be read",
         "unreadable"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        test.spoil();
        // The reports belong to the fixture and would otherwise pile up over the cases.
        reports.clear();
        QFile::remove(logFile);
        testing::LogCapture log;
        auto supervisor = supervisorFor(root.filePath("data"));
        supervisor->appendLog("09:59:59 INFO an earlier record\n");
        supervisor->start();

        const QString line =
            "ERROR refusing to launch: the " + test.label + " at " + test.path + " " + test.reason + ". " + kVouch;
        EXPECT_EQ(supervisor->lastError(), kVerificationMessage);
        EXPECT_FALSE(supervisor->isRunning());
        const QString record = EngineLogFile::record(clock.wallNow(), line);
        EXPECT_EQ(supervisor->recentLog(), QStringList({"09:59:59 INFO an earlier record", record}));
        EXPECT_EQ(log.appWarnings(), std::vector<std::string>{line.toStdString()});
        // The supervisor's own line is a record of its own: the file keeps it after an ordinary
        // record of the engine, which it drops.
        EXPECT_EQ(fileBytes(logFile), (record + "\n").toUtf8());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].event, "daemon_refused");
        EXPECT_EQ(reports[0].kind, test.word);
        EXPECT_TRUE(reports[0].properties.isEmpty());
        EXPECT_EQ(EngineIdentity::shared().pid(), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(root.filePath("data")));
    }
}

// A record counts only with a time, the INFO level and exactly this socket's path at its end; the
// ".tmp" case rules out a match on the beginning of the path.
TEST(SupervisorListening, OnlyTheEnginesRecordOfListeningOnThisSocketCounts)
{
    const QString socket = "/home/u/.local/share/Corvanel/engine/strelld.sock";
    const struct {
        QString line;
        bool listening;
    } cases[] = {
        {"15:02:11 INFO listening on " + socket, true},
        {"15:02:11 INFO listening on /tmp/other.sock", false},
        {"15:02:11 INFO listening on " + socket + ".tmp", false},
        {"15:02:11 WARNING listening on " + socket, false},
        {"the decoder said: listening on " + socket, false}, // a continuation line
        {"15:02:11 INFO listening", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DaemonSupervisor::saysListening(c.line, socket), c.listening) << c.line.toStdString();
}

} // namespace
} // namespace ravlo
