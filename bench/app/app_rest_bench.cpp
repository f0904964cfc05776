// app_rest_bench: how soon a user's RAVLO is ready with its icon in the system tray, and what it
// costs while it rests.
// - start to ready: the built application (<bundle>/ravlo, its real engine under the sandbox,
//   fresh data, preferences and cache folders, as the dictation harness starts it, with the
//   first-run setup done) from its start to its terminal line "RAVLO is ready", five runs, the
//   median against 1.5 s;
// - start to the icon in the tray: in the same runs, from the start to the moment a window of
//   the `ravlo` process (its _NET_WM_PID) lies inside trayer's window and is viewable, the
//   median against 1 s. The application looks for the desktop's real tray host here (not the
//   tray layer's fake, as the end-to-end tests do), so that the icon is embedded;
// - memory: the resident set (Rss) and the proportional set (Pss, its share of the pages it
//   shares) of the `ravlo` process in each run, from /proc/<pid>/smaps_rollup, once the engine
//   answers "ready" and the icon is embedded, both medians against 150 MB (the engine, a
//   process of its own, is not counted);
// - idle CPU: after the last start, with the engine's model loaded, the icon in the tray, no HUD
//   and no dictation, the CPU time of the `ravlo` process alone (utime + stime in /proc, which
//   leave out its child the engine) over 60 s, after 5 s to settle, as a share of one core
//   against 0.2 %; the engine process's own share is printed beside it.
// Prints four lines, for example
//     app: start to "RAVLO is ready" median 1.21 s over 5 runs (1.18 ... s); target 1.5 s: 0.81x
//     app: start to the tray icon embedded median 0.62 s over 5 runs (0.60 ... s); target 1.0 s: 0.62x
//     app: memory of ravlo median resident set (Rss) 98.4 MB, proportional set (Pss) 90.2 MB over 5 runs
//     (Rss 98.1 ... MB; Pss 90.0 ... MB); target 150 MB: Rss 0.66x, Pss 0.60x
//     app: idle CPU of ravlo with its tray icon 0.05 % of one core over 60 s (engine 0.08 %); target 0.2 %: 0.25x
// and exits with 1 when a service is missing, the application does not get ready or its icon
// is not embedded. A window of the application shown outside the tray during the idle minute
// (one that would draw) is named on the idle line.
//
// It needs the services of scripts/test (a D-Bus session with the accessibility bus, PulseAudio
// with its null sink) and an X display with a window manager and trayer: start_tray's display,
// given to the bench as DISPLAY. It is never run as a test. From the source folder, after a
// build into build/:
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//              start_tray; start_atspi; start_pulse;
//              DISPLAY=$RAVLO_TRAY_DISPLAY build/bench/app/app_rest_bench'
// `--bundle FOLDER` measures another build's bundle; `--idle-seconds N` changes the 60 s.

#include "DictationHarness.h"
#include "ProcessFigures.h"

#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

// Last: the X11 headers' macros (Bool, None...) would break the Qt headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using ravlo::bench::cpuSeconds;
using ravlo::bench::SetSizes;
using ravlo::testing::DictationHarness;
using namespace std::chrono_literals;

constexpr int kStarts = 5;
constexpr double kReadyTargetS = 1.5;
constexpr double kTrayTargetS = 1.0;
constexpr double kMemoryTargetMB = 150;
constexpr double kIdleTargetShare = 0.002; // of one core
constexpr std::chrono::seconds kSettle{5};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString listed(const std::vector<double> &values, int decimals)
{
    QStringList each;
    for (const double value : values)
        each.append(QString::number(value, 'f', decimals));
    return each.join(QLatin1Char(' '));
}

// What the X server shows of one process's windows: whether one of them is embedded in trayer
// and viewable, and how many others are viewable.
class TrayView {
public:
    TrayView() : display_(XOpenDisplay(nullptr)) {}
    ~TrayView()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    TrayView(const TrayView &) = delete;
    TrayView &operator=(const TrayView &) = delete;

    bool isOpen() const { return display_ != nullptr; }

    // Whether the screen's XEmbed tray selection has an owner (trayer runs on this display).
    bool hasTray()
    {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display_));
        return XGetSelectionOwner(display_, XInternAtom(display_, name.constData(), 0)) != 0;
    }

    struct Shown {
        bool inTray = false; // a viewable window of the process inside trayer's window
        int elsewhere = 0;   // viewable windows of the process outside it
    };
    // Walks the whole window tree: trayer reparents the icon's window into its own, deep below
    // the window manager's frame of trayer.
    Shown windowsOf(qint64 pid)
    {
        Shown shown;
        visit(DefaultRootWindow(display_), false, pid, shown);
        return shown;
    }

private:
    void visit(Window window, bool insideTrayer, qint64 pid, Shown &shown)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return; // gone while we looked
        const std::vector<Window> below(children, children + count);
        if (children)
            XFree(children);
        for (const Window child : below) {
            const bool inTrayer = insideTrayer || isTrayer(child);
            if (pidOf(child) == pid && viewable(child)) {
                if (inTrayer)
                    shown.inTray = true;
                else
                    ++shown.elsewhere;
            }
            visit(child, inTrayer, pid, shown);
        }
    }

    bool isTrayer(Window window)
    {
        XClassHint hint{};
        if (!XGetClassHint(display_, window, &hint))
            return false;
        const bool trayer = hint.res_class && QByteArray(hint.res_class) == "trayer";
        XFree(hint.res_name);
        XFree(hint.res_class);
        return trayer;
    }

    qint64 pidOf(Window window)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", 0), 0, 1, 0, XA_CARDINAL, &actual,
                               &format, &count, &after, &data) != Success ||
            !data)
            return 0;
        // Xlib hands 32-bit items over as longs.
        const qint64 pid = count == 1 ? qint64(*reinterpret_cast<const unsigned long *>(data) & 0xFFFFFFFFul) : 0;
        XFree(data);
        return pid;
    }

    bool viewable(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

    Display *display_ = nullptr;
};

int failWith(const DictationHarness &harness, const char *step)
{
    std::fprintf(stderr, "app: %s: %s\n", step, qPrintable(harness.report()));
    return 1;
}

struct Options {
    QString bundle = QStringLiteral(RAVLO_BUNDLE_DIR);
    int idleSeconds = 60;
};

std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const bool hasValue = i + 1 < arguments.size();
        if (arguments[i] == QLatin1String("--bundle") && hasValue) {
            options.bundle = arguments[++i];
        } else if (arguments[i] == QLatin1String("--idle-seconds") && hasValue) {
            bool ok = false;
            options.idleSeconds = arguments[++i].toInt(&ok);
            if (!ok || options.idleSeconds < 1)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Whether the application printed a line beginning with `prefix` so far.
bool said(const DictationHarness &harness, const QString &prefix)
{
    for (const QString &line : harness.applicationOutput().split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return true;
    return false;
}

// One start: when the ready line came and when the icon was embedded (seconds after the start),
// and the application's memory once its engine is ready and its icon is embedded.
struct Start {
    double readySeconds = 0;
    double traySeconds = 0;
    SetSizes memory;
};

// Starts the application and watches for both its ready line and its icon in the tray; fails
// (with the harness's account, or why the icon was not seen) when either does not come.
std::optional<Start> start(DictationHarness &harness, TrayView &view, QString *why)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (!harness.launchApplication()) {
        *why = harness.report();
        return std::nullopt;
    }
    const qint64 pid = harness.applicationPid();
    std::optional<double> ready;
    std::optional<double> tray;
    ravlo::waitUntil(
        [&] {
            const double now = double(elapsed.nsecsElapsed()) * 1e-9;
            if (!tray && view.windowsOf(pid).inTray)
                tray = now;
            if (!ready && said(harness, QStringLiteral("RAVLO is ready")))
                ready = now;
            return (ready && tray) || said(harness, QStringLiteral("RAVLO cannot")) || harness.applicationPid() == 0;
        },
        DictationHarness::kStartTimeout);
    // The harness's verdict on the start (at once when the line is there) and its account if not.
    if (!harness.waitUntilReady()) {
        *why = harness.report();
        return std::nullopt;
    }
    if (!ready)
        ready = double(elapsed.nsecsElapsed()) * 1e-9;
    if (!tray) {
        *why = QStringLiteral("no window of ravlo (pid %1) was embedded in trayer within %2 s\n%3")
                   .arg(pid)
                   .arg(DictationHarness::kStartTimeout.count())
                   .arg(harness.report());
        return std::nullopt;
    }
    if (!harness.waitForEngine()) {
        *why = harness.report();
        return std::nullopt;
    }
    const std::optional<SetSizes> memory = ravlo::bench::setSizes(pid);
    if (!memory) {
        *why = QStringLiteral("the memory of ravlo (pid %1) could not be read").arg(pid);
        return std::nullopt;
    }
    return Start{*ready, *tray, *memory};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: app_rest_bench [--bundle FOLDER] [--idle-seconds N]\n");
        return 2;
    }
    for (const char *service : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"})
        if (qEnvironmentVariableIsEmpty(service)) {
            std::fprintf(stderr, "app: %s is not set; run under the services of scripts/lib/services.sh\n", service);
            return 1;
        }
    TrayView view;
    if (!view.isOpen() || !view.hasTray()) {
        std::fprintf(stderr, "app: the display %s %s; give the bench start_tray's display as DISPLAY\n",
                     qPrintable(qEnvironmentVariable("DISPLAY")),
                     view.isOpen() ? "has no system tray" : "cannot be opened");
        return 1;
    }

    std::vector<double> readySeconds;
    std::vector<double> traySeconds;
    std::vector<double> residentMB;
    std::vector<double> proportionalMB;
    std::optional<double> appShare;
    std::optional<double> engineShare;
    int shownElsewhere = 0;
    for (int run = 0; run < kStarts; ++run) {
        // The first-run setup done, and the real tray layer: the icon must reach trayer.
        DictationHarness harness({options->bundle, QString(), QString(), QString()},
                                 {.onboarded = true, .fakeTray = false});
        QString why;
        const std::optional<Start> started = start(harness, view, &why);
        if (!started) {
            std::fprintf(stderr, "app: the application did not start with its tray icon: %s\n", qPrintable(why));
            return 1;
        }
        readySeconds.push_back(started->readySeconds);
        traySeconds.push_back(started->traySeconds);
        residentMB.push_back(started->memory.residentMB);
        proportionalMB.push_back(started->memory.proportionalMB);
        if (run == kStarts - 1) {
            ravlo::runEventsFor(kSettle);
            const qint64 application = harness.applicationPid();
            const std::optional<qint64> engine = harness.enginePid();
            const std::optional<double> appBefore = cpuSeconds(application);
            const std::optional<double> engineBefore = engine ? cpuSeconds(*engine) : std::nullopt;
            ravlo::runEventsFor(std::chrono::seconds(options->idleSeconds));
            const std::optional<double> appAfter = cpuSeconds(application);
            const std::optional<double> engineAfter = engine ? cpuSeconds(*engine) : std::nullopt;
            if (appBefore && appAfter)
                appShare = (*appAfter - *appBefore) / options->idleSeconds;
            if (engineBefore && engineAfter)
                engineShare = (*engineAfter - *engineBefore) / options->idleSeconds;
            const TrayView::Shown shown = view.windowsOf(application);
            if (!shown.inTray)
                return std::fprintf(stderr, "app: the tray icon left trayer during the idle minute\n"), 1;
            shownElsewhere = shown.elsewhere;
        }
        if (!harness.stopApplication())
            return failWith(harness, "the application did not stop cleanly");
    }
    if (!appShare)
        return std::fprintf(stderr, "app: the application's CPU time could not be read\n"), 1;

    const double ready = median(readySeconds);
    std::printf("app: start to \"RAVLO is ready\" median %.2f s over %d runs (%s s); target %.1f s: %.2fx\n", ready,
                kStarts, qPrintable(listed(readySeconds, 2)), kReadyTargetS, ready / kReadyTargetS);
    const double tray = median(traySeconds);
    std::printf("app: start to the tray icon embedded median %.2f s over %d runs (%s s); target %.1f s: %.2fx\n", tray,
                kStarts, qPrintable(listed(traySeconds, 2)), kTrayTargetS, tray / kTrayTargetS);
    const double resident = median(residentMB);
    const double proportional = median(proportionalMB);
    std::printf("app: memory of ravlo median resident set (Rss) %.1f MB, proportional set (Pss) %.1f MB over %d runs "
                "(Rss %s MB; Pss %s MB); target %.0f MB: Rss %.2fx, Pss %.2fx\n",
                resident, proportional, kStarts, qPrintable(listed(residentMB, 1)),
                qPrintable(listed(proportionalMB, 1)), kMemoryTargetMB, resident / kMemoryTargetMB,
                proportional / kMemoryTargetMB);
    char engineText[32] = "not found";
    if (engineShare)
        std::snprintf(engineText, sizeof engineText, "%.3f %%", *engineShare * 100);
    char shownText[64] = "";
    if (shownElsewhere > 0)
        std::snprintf(shownText, sizeof shownText, ", %d other window%s shown", shownElsewhere,
                      shownElsewhere == 1 ? "" : "s");
    std::printf("app: idle CPU of ravlo with its tray icon %.3f %% of one core over %d s (engine %s%s); target %.1f "
                "%%: %.2fx\n",
                *appShare * 100, options->idleSeconds, engineText, shownText, kIdleTargetShare * 100,
                *appShare / kIdleTargetShare);
    return 0;
}
