/*
 * Checks how Qt log messages are turned into system log entries and how the installed handler
 * passes them on. The first two tests call the pure conversions, to a syslog priority and to a
 * list of journal fields. The handler tests install the real handler, log through the
 * application's categories and compare what reaches standard error or an earlier handler. The
 * handler and the message pattern belong to the whole process, so the fixture sets them up again
 * before each test.
 */
#include "base/SystemLog.h"
#include "base/Log.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <syslog.h>

#include <vector>

using namespace ravlo;

TEST(SystemLog, PriorityOfEachMessageType)
{
    struct Case {
        QtMsgType type;
        int priority;
    };
    // The mapping has to be spelled out, since Qt's numbering does not follow severity: QtInfoMsg
    // has a higher value than QtFatalMsg.
    const std::vector<Case> cases{
        {QtDebugMsg, LOG_DEBUG},  {QtInfoMsg, LOG_INFO},  {QtWarningMsg, LOG_WARNING},
        {QtCriticalMsg, LOG_ERR}, {QtFatalMsg, LOG_CRIT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(SystemLog::priorityFor(c.type), c.priority);
    }
}

TEST(SystemLog, JournalFields)
{
    struct Case {
        const char *name;
        QtMsgType type;
        const char *category;
        QString message;
        std::vector<QByteArray> fields;
    };
    // The vectors are compared whole, so the order of the fields counts as well as their text.
    // PRIORITY is the syslog number in decimal, such as 4 for a warning. SUBSYSTEM appears only
    // for the application's own categories, matched by full name: "app" gets it, "application"
    // does not. A null category is written as "default".
    const std::vector<Case> cases{
        {"application category",
         QtInfoMsg,
         "app",
         QStringLiteral("Model resting"),
         {"MESSAGE=Model resting", "PRIORITY=6", "SYSLOG_IDENTIFIER=ravlo", "CATEGORY=app",
          "SUBSYSTEM=ai.corvanel.app"}},
        {"every application category",
         QtWarningMsg,
         "telemetry",
         QStringLiteral("x"),
         {"MESSAGE=x", "PRIORITY=4", "SYSLOG_IDENTIFIER=ravlo", "CATEGORY=telemetry", "SUBSYSTEM=ai.corvanel.app"}},
        {"no category",
         QtCriticalMsg,
         nullptr,
         QStringLiteral("plain"),
         {"MESSAGE=plain", "PRIORITY=3", "SYSLOG_IDENTIFIER=ravlo", "CATEGORY=default"}},
        {"another library's category",
         QtDebugMsg,
         "qt.qpa.xcb",
         QStringLiteral("xcb"),
         {"MESSAGE=xcb", "PRIORITY=7", "SYSLOG_IDENTIFIER=ravlo", "CATEGORY=qt.qpa.xcb"}},
        {"a name that only begins like ours",
         QtInfoMsg,
         "application",
         QStringLiteral("y"),
         {"MESSAGE=y", "PRIORITY=6", "SYSLOG_IDENTIFIER=ravlo", "CATEGORY=application"}},
        {"UTF-8, several lines and a percent sign",
         QtInfoMsg,
         "injection",
         QString::fromUtf8("Caf\u00e9 100%\nsecond line"),
         {"MESSAGE=Caf\xc3\xa9 100%\nsecond line", "PRIORITY=6", "SYSLOG_IDENTIFIER=ravlo", "CATEGORY=injection",
          "SUBSYSTEM=ai.corvanel.app"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemLog::journalFields(c.type, c.category, c.message), c.fields);
    }
}

namespace {

// Global because a Qt message handler is a plain function pointer and can carry no state of its
// own.
QStringList recorded;

void recordMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    recorded << QString::fromUtf8(context.category) + QStringLiteral("|") + message;
}

} // namespace

// Each test starts and ends with Qt's default handler.
class SystemLogHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        qInstallMessageHandler(nullptr);
        // Fixes the text of each line, so the tests can compare standard error exactly.
        qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
        recorded.clear();
    }
    void TearDown() override { qInstallMessageHandler(nullptr); }
};

TEST_F(SystemLogHandler, WritesAReadableLineToStandardError)
{
    SystemLog::install();
    testing::internal::CaptureStderr();
    qCInfo(Log::app) << "hello";
    qCWarning(Log::account) << "sign-in failed";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "app: hello\naccount: sign-in failed\n");
}

TEST_F(SystemLogHandler, InstallingTwiceWritesOnce)
{
    SystemLog::install();
    // The second call must not take the handler already installed for an earlier one and pass
    // messages on to it, or the line would not come out exactly once.
    SystemLog::install();
    testing::internal::CaptureStderr();
    qCInfo(Log::telemetry) << "once";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "telemetry: once\n");
}

TEST_F(SystemLogHandler, AnEarlierHandlerKeepsEveryMessage)
{
    // Has to come before install(), which can only respect a handler that is already in place.
    qInstallMessageHandler(recordMessage);
    SystemLog::install();
    SystemLog::install();
    testing::internal::CaptureStderr();
    qCInfo(Log::injection) << "typed";
    qCCritical(Log::app) << "failed";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // the earlier handler writes the line
    // Two installs and two messages still give two records, in the order they were logged.
    EXPECT_EQ(recorded, (QStringList{QStringLiteral("injection|typed"), QStringLiteral("app|failed")}));
}
