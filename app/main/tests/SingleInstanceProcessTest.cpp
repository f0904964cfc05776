// One running copy per desktop session and the taskbar, against the built bundle
// (DictationHarness): the application with its real engine, started as a user who finished the
// setup, and later copies of `ravlo` started beside it in the same folders and environment.
// What the tests look at is what the desktop sees from outside the application: how a copy
// ends and what it printed, the windows the window manager lists and the states it keeps for
// them (DesktopWindows, on an X connection of the test's own), the selected row of a window's
// sidebar as the accessibility bus shows it (AccessibleTree), and the launcher-entry signals on
// the session bus.
//
// Every copy of the application claims the name "ai.corvanel.app" on the session bus: these
// tests take turns with the other tests that own it (the ctest lock "instance").

#include "AccessibleTree.h"
#include "DesktopWindows.h"
#include "DictationHarness.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleTree;
using testing::DesktopWindows;
using testing::DictationHarness;
using testing::HarnessOptions;
using ::testing::HasSubstr;
using ::testing::Not;

const QString kReadyLine = QStringLiteral("RAVLO is ready");
const QString kHandOverLine = QStringLiteral("another instance is already running; handing over to it");
// What the analytics client says when it is configured; a later copy, whose state never starts,
// leaves the analytics (and their spool, which the running copy owns) alone.
const QString kTelemetryLines = QStringLiteral("telemetry:");
const QString kWithoutBusLine = QStringLiteral("running without looking for another instance");
// The title of the main window, which shows the home page and the other pages of the sidebar.
const QString kMainWindow = QStringLiteral("RAVLO");
const QString kDesktopEntry = QStringLiteral("application://ravlo.desktop");
constexpr auto kWindowWait = 30s;

std::string text(const QString &value)
{
    return value.toStdString();
}

// The process behind a connection of `bus`; 0 when the bus does not know it.
qint64 processOf(const QDBusConnection &bus, const QString &uniqueName)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << uniqueName;
    const QDBusMessage reply = bus.call(ask, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return qint64(reply.arguments().at(0).toUInt());
}

// A taskbar's view of the session bus: every com.canonical.Unity.LauncherEntry "Update" signal,
// with the process that sent it.
class LauncherEntryWatch : public QObject {
    Q_OBJECT
public:
    struct Update {
        qint64 pid = 0;
        QString application;
        std::optional<bool> urgent;
    };

    LauncherEntryWatch() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {}
    ~LauncherEntryWatch() override { QDBusConnection::disconnectFromBus(kConnection); }

    // Listens from now on; false without a bus. Once the bus has answered a call made after the
    // match was added, the match is in place (it takes a connection's messages in order).
    bool start()
    {
        if (!bus_.isConnected() ||
            !bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                          QStringLiteral("Update"), this, SLOT(heard(QDBusMessage))))
            return false;
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        return bus_.call(ping, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
    }

    // The updates that process `pid` sent, in the order they came.
    std::vector<Update> of(qint64 pid) const
    {
        std::vector<Update> sent;
        for (const Update &update : updates_)
            if (update.pid == pid)
                sent.push_back(update);
        return sent;
    }

private slots:
    void heard(const QDBusMessage &message)
    {
        auto known = senders_.find(message.service());
        if (known == senders_.end())
            known = senders_.emplace(message.service(), processOf(bus_, message.service())).first;
        Update update{known->second, {}, {}};
        const QList<QVariant> arguments = message.arguments();
        if (message.signature() == QLatin1String("sa{sv}")) {
            update.application = arguments.at(0).toString();
            const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.at(1));
            if (properties.contains(QStringLiteral("urgent")))
                update.urgent = properties.value(QStringLiteral("urgent")).toBool();
        } else {
            update.application = QStringLiteral("<signature %1>").arg(message.signature());
        }
        updates_.push_back(update);
    }

private:
    inline static const QString kConnection = QStringLiteral("ravlo-test-launcher-entry-watch");
    QDBusConnection bus_;
    std::map<QString, qint64> senders_; // unique name to process, asked once per sender
    std::vector<Update> updates_;
};

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
        testApplication();
        windows_ = std::make_unique<DesktopWindows>();
        ASSERT_TRUE(windows_->isOpen()) << "cannot open the X display";
        tree_ = std::make_unique<AccessibleTree>();
    }

    // A new application in folders of its own (each call replaces the last one's).
    DictationHarness &harness(HarnessOptions options = {})
    {
        harness_.reset();
        harness_ = std::make_unique<DictationHarness>(
            testing::DictationTools{QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                                    QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)},
            options);
        return *harness_;
    }

    // What went wrong, with what the application and its copies printed.
    std::string report() const
    {
        if (!harness_)
            return {};
        QString all = harness_->report();
        for (int copy = 0; copy < harness_->copies(); ++copy)
            all += QStringLiteral("--- copy %1's output ---\n%2").arg(copy).arg(harness_->copyOutput(copy));
        return text(all);
    }

    // Waits for the application's main window on the screen, among the windows the window
    // manager manages; none when it did not come.
    std::optional<DesktopWindows::Shown> waitForMainWindow()
    {
        std::optional<DesktopWindows::Shown> window;
        waitUntil(
            [&] {
                window = windows_->managedWindow(long(harness_->applicationPid()), kMainWindow);
                return window.has_value();
            },
            kWindowWait);
        return window;
    }

    // Waits until the main window shows the page `pane`, its row the one selected in the
    // sidebar as the accessibility bus shows it; the names selected last.
    QStringList waitForPage(const QString &pane)
    {
        QStringList selected;
        waitUntil(
            [&] {
                selected.clear();
                for (const AccessibleTree::Element &element : tree_->selectedIn(harness_->applicationPid(), kMainWindow)
                                                                  .value_or(std::vector<AccessibleTree::Element>()))
                    selected.append(element.name);
                return selected.contains(pane);
            },
            kWindowWait);
        return selected;
    }

    std::unique_ptr<DesktopWindows> windows_;
    std::unique_ptr<AccessibleTree> tree_;
    std::unique_ptr<DictationHarness> harness_;
};

// A later copy hands its request over to the running one and ends with 0 at once, without a
// state of its own: the running copy shows its main window on the page asked for (Home when no
// page is named), and nothing else changes for it.
TEST_F(SingleInstanceProcessTest, LaterCopiesHandTheirRequestToTheRunningCopyAndEnd)
{
    ASSERT_TRUE(tree_->isConnected()) << tree_->problem().toStdString();
    DictationHarness &h = harness();
    ASSERT_TRUE(h.startApplication()) << report();
    const std::optional<qint64> engine = h.enginePid();
    ASSERT_TRUE(engine) << report();

    struct Case {
        QStringList arguments;
        QString page; // the sidebar row of the page shown
    };
    const Case cases[] = {
        {{QStringLiteral("--open=history")}, QStringLiteral("History")},
        {{}, QStringLiteral("Home")},
        {{QStringLiteral("--open=learned")}, QStringLiteral("Your words")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.arguments.isEmpty() ? QStringLiteral("no arguments") : c.arguments.join(u' ')));
        const std::optional<int> copy = h.launchCopy(c.arguments);
        ASSERT_TRUE(copy) << report();
        EXPECT_EQ(h.waitForCopyExit(*copy), std::optional<int>(0)) << report();
        const std::string said = text(h.copyOutput(*copy));
        EXPECT_THAT(said, HasSubstr(text(kHandOverLine)));
        EXPECT_THAT(said, Not(HasSubstr(text(kTelemetryLines))));
        EXPECT_THAT(said, Not(HasSubstr("Starting the speech engine")));
        EXPECT_THAT(said, Not(HasSubstr(text(kReadyLine))));

        EXPECT_TRUE(waitForMainWindow()) << "no window titled \"RAVLO\" of the running copy\n" << report();
        const QStringList selected = waitForPage(c.page);
        EXPECT_EQ(selected, QStringList{c.page}) << report();
    }
    // The running copy went on as before, with the engine it had.
    EXPECT_EQ(h.enginePid(), engine) << report();
    EXPECT_THAT(text(h.applicationOutput()), Not(HasSubstr(text(kHandOverLine))));
    // It configured its analytics at its start (off: this build names no analytics project).
    EXPECT_THAT(text(h.applicationOutput()), HasSubstr(text(kTelemetryLines + QStringLiteral(" telemetry off"))));
    ASSERT_TRUE(h.stopApplication()) << report();
}

// Without a session bus there is nobody to hand over to: a second copy in the same folders runs
// beside the first through its whole launch, and each says why it did not look for the other.
// The accessibility bus is reached through AT_SPI_BUS_ADDRESS (which the accessibility library
// reads first), so that the first copy arms its keys and says it is ready. The engine's socket
// in the data folder is the first copy's: the second copy's engine finds it taken, and the first
// copy keeps its own engine.
TEST_F(SingleInstanceProcessTest, WithoutASessionBusTwoCopiesRunSideBySide)
{
    QString why;
    const std::optional<QString> accessibility = AccessibleTree::busAddress(&why);
    ASSERT_TRUE(accessibility) << why.toStdString();
    DictationHarness &h = harness();
    const QString nowhere = QDir::temp().filePath(QStringLiteral("ravlo-no-session-bus-%1").arg(getpid()));
    ASSERT_FALSE(QFileInfo::exists(nowhere));
    h.changeEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + nowhere);
    h.changeEnvironment(QStringLiteral("AT_SPI_BUS_ADDRESS"), *accessibility);

    ASSERT_TRUE(h.startApplication()) << report();
    const std::optional<qint64> engine = h.enginePid();
    ASSERT_TRUE(engine) << report();
    const std::optional<int> second = h.launchCopy();
    ASSERT_TRUE(second) << report();
    // The last line of the launch before the state starts its engine and its keys.
    const QString started = QStringLiteral("Starting the speech engine...");
    EXPECT_TRUE(waitUntil([&] { return h.copyOutput(*second).contains(started) || h.copyPid(*second) == 0; },
                          DictationHarness::kStartTimeout))
        << report();
    ASSERT_NE(h.copyPid(*second), 0) << "the second copy ended\n" << report();

    for (const QString &said : {h.applicationOutput(), h.copyOutput(*second)}) {
        EXPECT_THAT(text(said), HasSubstr(text(kWithoutBusLine))) << report();
        EXPECT_THAT(text(said), HasSubstr(text(started))) << report();
        EXPECT_THAT(text(said), Not(HasSubstr(text(kHandOverLine)))) << report();
    }
    const std::optional<QJsonObject> status = h.askEngine(QStringLiteral("status"));
    ASSERT_TRUE(status) << report();
    EXPECT_TRUE(status->value(QLatin1String("ready")).toBool()) << report();
    EXPECT_EQ(h.enginePid(), engine) << report();

    // Both were running until now: each ends as a running copy does on SIGTERM.
    ASSERT_EQ(::kill(pid_t(h.copyPid(*second)), SIGTERM), 0);
    EXPECT_EQ(h.waitForCopyExit(*second), std::optional<int>(0)) << report();
    ASSERT_TRUE(h.stopApplication()) << report();
}

// The taskbar preference reaches the window manager: with "Show in the taskbar" off, the main
// window that a later copy makes the running one show has _NET_WM_STATE_SKIP_TASKBAR in the
// window manager's record; with it on (the default) it has not.
TEST_F(SingleInstanceProcessTest, TheMainWindowKeepsOutOfTheTaskbarOnlyWhileThePreferenceIsOff)
{
    struct Case {
        const char *name;
        std::optional<bool> showInDock; // none: the preference as a new user has it
        bool skipsTaskbar;
    };
    const Case cases[] = {
        {"off", false, true},
        {"the default", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DictationHarness &h = harness();
        if (c.showInDock) {
            ASSERT_TRUE(h.writePreference(QStringLiteral("ai.corvanel.settings"),
                                          QJsonObject{{QStringLiteral("showInDock"), *c.showInDock}}))
                << report();
        }
        ASSERT_TRUE(h.startApplication()) << report();
        const std::optional<int> copy = h.launchCopy();
        ASSERT_TRUE(copy) << report();
        ASSERT_EQ(h.waitForCopyExit(*copy), std::optional<int>(0)) << report();

        const std::optional<DesktopWindows::Shown> window = waitForMainWindow();
        ASSERT_TRUE(window) << "no window titled \"RAVLO\" of the running copy\n" << report();
        const std::optional<std::vector<QByteArray>> states = windows_->windowManagersStates(window->id, kWindowWait);
        ASSERT_TRUE(states) << "the window manager did not answer";
        EXPECT_EQ(std::find(states->begin(), states->end(), QByteArray("_NET_WM_STATE_SKIP_TASKBAR")) != states->end(),
                  c.skipsTaskbar)
            << QByteArrayList(states->begin(), states->end()).join(' ').toStdString();
        ASSERT_TRUE(h.stopApplication()) << report();
    }
}

// The taskbar entry's attention mark, as a taskbar on the session bus hears it: the launcher
// entry of ravlo.desktop is urgent while a user who finished the setup lacks a grant (here the
// microphone: the application's sound server is not there), and never for a user with every
// grant, nor before the setup was finished.
TEST_F(SingleInstanceProcessTest, TheTaskbarEntryAsksForAttentionOnlyWhenASetUpUserLacksAGrant)
{
    struct Case {
        const char *name;
        bool onboarded;
        bool microphone;
        bool urgent;
    };
    const Case cases[] = {
        {"set up, every grant", true, true, false},
        {"set up, no microphone", true, false, true},
        {"not set up, no microphone", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LauncherEntryWatch taskbar;
        ASSERT_TRUE(taskbar.start()) << "cannot listen on the session bus";
        DictationHarness &h = harness(HarnessOptions{c.onboarded, true});
        if (!c.microphone)
            h.changeEnvironment(QStringLiteral("PULSE_SERVER"),
                                QStringLiteral("unix:") +
                                    QDir::temp().filePath(QStringLiteral("ravlo-no-sound-server")));
        ASSERT_TRUE(h.startApplication()) << report();
        const qint64 pid = h.applicationPid();
        // The badge follows the grants as the application reads them, the first time while it
        // starts: the last update says what it settled on.
        const bool settled = waitUntil(
            [&] {
                const std::vector<LauncherEntryWatch::Update> sent = taskbar.of(pid);
                return !sent.empty() && sent.back().urgent == c.urgent;
            },
            kWindowWait);
        const std::vector<LauncherEntryWatch::Update> sent = taskbar.of(pid);
        ASSERT_TRUE(settled) << "the last of " << sent.size()
                             << " updates is not urgent=" << (c.urgent ? "true" : "false") << "\n"
                             << report();
        for (const LauncherEntryWatch::Update &update : sent) {
            EXPECT_EQ(update.application, kDesktopEntry);
            EXPECT_EQ(update.urgent, std::optional<bool>(c.urgent)) << "an update said otherwise";
        }
        ASSERT_TRUE(h.stopApplication()) << report();
    }
}

} // namespace
} // namespace ravlo

#include "SingleInstanceProcessTest.moc"
