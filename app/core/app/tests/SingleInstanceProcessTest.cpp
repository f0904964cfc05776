// One running copy per desktop session and the taskbar, against the built bundle
// (DictationHarness): the application with its real engine, started as a user who finished the
// setup, and later copies of `ravlo` started beside it in the same folders and environment.
// What the tests look at is what the desktop sees from outside the application: how a copy
// ends and what it printed, the windows the window manager lists and the states it keeps for
// them (read on an X connection of the test's own), the selected row of a window's sidebar as
// the accessibility bus shows it, and the launcher-entry signals on the session bus.
//
// Every copy of the application claims the name "ai.corvanel.app" on the session bus: these
// tests take turns with the other tests that own it (the ctest lock "instance").

#include "DictationHarness.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// Last: the X11 headers define macros (None, Bool, Status...) that would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::DictationHarness;
using testing::HarnessOptions;
using ::testing::HasSubstr;
using ::testing::Not;

const QString kReadyLine = QStringLiteral("RAVLO is ready");
const QString kHandOverLine = QStringLiteral("another instance is already running; handing over to it");
const QString kSecondInstanceReport = QStringLiteral("report app_self_terminated error_kind=second_instance");
const QString kWithoutBusLine = QStringLiteral("running without looking for another instance");
// The title of the main window, which shows the home page and the other pages of the sidebar.
const QString kMainWindow = QStringLiteral("RAVLO");
const QString kDesktopEntry = QStringLiteral("application://ravlo.desktop");
constexpr auto kWindowWait = 30s;

std::string text(const QString &value)
{
    return value.toStdString();
}

// The address of the accessibility bus, as its launcher gives it out on the session bus.
std::optional<QString> accessibilityBusAddress()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().at(0).toString();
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

// Another program's accessible objects, read over the accessibility bus (AT-SPI 2's D-Bus
// interface), as a screen reader reads them.
class AccessibleTree {
public:
    AccessibleTree()
    {
        if (const std::optional<QString> address = accessibilityBusAddress())
            bus_ = QDBusConnection::connectToBus(*address, QStringLiteral("ravlo-test-accessible-tree"));
    }
    ~AccessibleTree() { QDBusConnection::disconnectFromBus(QStringLiteral("ravlo-test-accessible-tree")); }
    AccessibleTree(const AccessibleTree &) = delete;
    AccessibleTree &operator=(const AccessibleTree &) = delete;

    bool isConnected() const { return bus_ && bus_->isConnected(); }

    // The names of the selected objects in the window titled `title` of process `pid`; none
    // while the process shows no such window on the bus.
    std::optional<QStringList> selectedIn(qint64 pid, const QString &title)
    {
        if (!isConnected())
            return std::nullopt;
        for (const Node &application : children({kRegistry, kRoot})) {
            if (processOf(*bus_, application.service) != pid)
                continue;
            for (const Node &window : children(application)) {
                if (name(window) != title || !has(stateSet(window), ATSPI_STATE_SHOWING))
                    continue;
                QStringList selected;
                int visited = 0;
                collectSelected(window, 0, visited, selected);
                return selected;
            }
        }
        return std::nullopt;
    }

private:
    struct Node {
        QString service;
        QString path;
    };

    static constexpr int kDeepest = 40;
    static constexpr int kMostObjects = 4000;
    inline static const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
    inline static const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
    inline static const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

    static bool has(quint64 states, AtspiStateType state) { return (states >> unsigned(state)) & 1u; }

    void collectSelected(const Node &node, int depth, int &visited, QStringList &selected)
    {
        if (depth > kDeepest || ++visited > kMostObjects)
            return;
        const quint64 states = stateSet(node);
        if (has(states, ATSPI_STATE_SELECTABLE) && has(states, ATSPI_STATE_SELECTED))
            selected.append(name(node));
        for (const Node &child : children(node))
            collectSelected(child, depth + 1, visited, selected);
    }

    QDBusMessage call(const Node &node, const QString &interface, const QString &method,
                      const QList<QVariant> &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return bus_->call(message, QDBus::Block, 10000);
    }

    std::vector<Node> children(const Node &node)
    {
        std::vector<Node> found;
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            found.push_back({service, path.path()});
        }
        list.endArray();
        return found;
    }

    QString name(const Node &node)
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {kAccessible, QStringLiteral("Name")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
    }

    // AT-SPI's state set: two 32-bit words, the states numbered from the low bit of the first.
    quint64 stateSet(const Node &node)
    {
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        QList<uint> words;
        reply.arguments().at(0).value<QDBusArgument>() >> words;
        return words.size() == 2 ? quint64(words.at(0)) | (quint64(words.at(1)) << 32) : 0;
    }

    std::optional<QDBusConnection> bus_;
};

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

// The window manager's view of the display, on an X connection of the test's own.
class WindowManagerView {
public:
    WindowManagerView()
    {
        waitUntil([this] { return (display_ = XOpenDisplay(nullptr)) != nullptr; });
    }
    ~WindowManagerView()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    WindowManagerView(const WindowManagerView &) = delete;
    WindowManagerView &operator=(const WindowManagerView &) = delete;

    bool isOpen() const { return display_ != nullptr; }

    // The shown window of process `pid` titled `title` among the windows the window manager
    // manages (_NET_CLIENT_LIST); 0 when there is none.
    unsigned long managedWindow(qint64 pid, const QString &title)
    {
        const QByteArray wanted = title.toUtf8();
        for (const unsigned long window : property(DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const std::vector<unsigned long> owner = property(window, "_NET_WM_PID", XA_CARDINAL);
            if (owner.size() != 1 || qint64(owner.front()) != pid || utf8(window, "_NET_WM_NAME") != wanted)
                continue;
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, Window(window), &attributes) && attributes.map_state == IsViewable)
                return window;
        }
        return 0;
    }

    // The window's states as the window manager holds them: it is asked, as a pager would, to
    // flip _NET_WM_STATE_ABOVE, and once it has, it has handled every message the application
    // sent before, and the property is what it wrote from its own record.
    std::optional<std::vector<QByteArray>> windowManagersStates(unsigned long window)
    {
        const bool above = !contains(states(window), "_NET_WM_STATE_ABOVE");
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = above ? 1 : 0; // add, remove
        event.xclient.data.l[1] = long(XInternAtom(display_, "_NET_WM_STATE_ABOVE", False));
        event.xclient.data.l[3] = 2; // the request of a pager, as a user's
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display_, False);
        if (!waitUntil([&] { return contains(states(window), "_NET_WM_STATE_ABOVE") == above; }, kWindowWait))
            return std::nullopt;
        return states(window);
    }

    static bool contains(const std::vector<QByteArray> &atoms, const char *name)
    {
        return std::find(atoms.begin(), atoms.end(), QByteArray(name)) != atoms.end();
    }

private:
    std::vector<QByteArray> states(unsigned long window)
    {
        std::vector<QByteArray> names;
        for (const unsigned long atom : property(window, "_NET_WM_STATE", XA_ATOM)) {
            char *atomName = XGetAtomName(display_, Atom(atom));
            names.emplace_back(atomName ? atomName : "");
            if (atomName)
                XFree(atomName);
        }
        return names;
    }

    std::vector<unsigned long> property(unsigned long window, const char *name, Atom type)
    {
        std::vector<unsigned long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, Window(window), XInternAtom(display_, name, False), 0, 4096, False, type,
                               &actual, &format, &count, &after, &data) != Success ||
            !data)
            return values;
        // Xlib hands 32-bit items over as longs.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.push_back(items[i] & 0xFFFFFFFFul);
        XFree(data);
        return values;
    }

    QByteArray utf8(unsigned long window, const char *name)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, Window(window), XInternAtom(display_, name, False), 0, 1024, False,
                               XInternAtom(display_, "UTF8_STRING", False), &actual, &format, &count, &after,
                               &data) != Success ||
            !data)
            return {};
        const QByteArray value(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
        return value;
    }

    Display *display_ = nullptr;
};

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
        testApplication();
        windows_ = std::make_unique<WindowManagerView>();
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

    // Waits for the application's main window on the screen; its X window, 0 when it did not come.
    unsigned long waitForMainWindow()
    {
        unsigned long window = 0;
        waitUntil([&] { return (window = windows_->managedWindow(harness_->applicationPid(), kMainWindow)) != 0; },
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
                selected = tree_->selectedIn(harness_->applicationPid(), kMainWindow).value_or(QStringList());
                return selected.contains(pane);
            },
            kWindowWait);
        return selected;
    }

    std::unique_ptr<WindowManagerView> windows_;
    std::unique_ptr<AccessibleTree> tree_;
    std::unique_ptr<DictationHarness> harness_;
};

// A later copy hands its request over to the running one and ends with 0 at once, without a
// state of its own: the running copy shows its main window on the page asked for (Home when no
// page is named), and nothing else changes for it.
TEST_F(SingleInstanceProcessTest, LaterCopiesHandTheirRequestToTheRunningCopyAndEnd)
{
    ASSERT_TRUE(tree_->isConnected()) << "no accessibility bus";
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
        EXPECT_THAT(said, HasSubstr(text(kSecondInstanceReport)));
        EXPECT_THAT(said, Not(HasSubstr("Starting the speech engine")));
        EXPECT_THAT(said, Not(HasSubstr(text(kReadyLine))));

        EXPECT_NE(waitForMainWindow(), 0ul) << "no window titled \"RAVLO\" of the running copy\n" << report();
        const QStringList selected = waitForPage(c.page);
        EXPECT_EQ(selected, QStringList{c.page}) << report();
    }
    // The running copy went on as before, with the engine it had.
    EXPECT_EQ(h.enginePid(), engine) << report();
    EXPECT_THAT(text(h.applicationOutput()), Not(HasSubstr(text(kHandOverLine))));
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
    const std::optional<QString> accessibility = accessibilityBusAddress();
    ASSERT_TRUE(accessibility) << "no accessibility bus on the session bus";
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
        EXPECT_THAT(text(said), Not(HasSubstr(text(kSecondInstanceReport)))) << report();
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

        const unsigned long window = waitForMainWindow();
        ASSERT_NE(window, 0ul) << "no window titled \"RAVLO\" of the running copy\n" << report();
        const std::optional<std::vector<QByteArray>> states = windows_->windowManagersStates(window);
        ASSERT_TRUE(states) << "the window manager did not answer";
        EXPECT_EQ(WindowManagerView::contains(*states, "_NET_WM_STATE_SKIP_TASKBAR"), c.skipsTaskbar)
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
