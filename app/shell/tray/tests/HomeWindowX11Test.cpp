// The home window on a real X server under openbox: what it asks of the window manager (a
// title and a close button, no minimise or maximise button or function, one size only), what
// openbox then offers (closing; no resizing or maximising: openbox keeps its own minimise and
// full-screen actions for every normal window, whatever the window asks), and closing it hides
// it.

#include "TrayFixtures.h"

#include <shell/tray/HomeWindow.h>

#include "clipboard/fake/FakeClipboard.h"
#include "clock/fake/ManualClock.h"
#include "screens/Screens.h"
#include "tasks/Tasks.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include "testing/XUser.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace ravlo::shell {
namespace {

bool has(const std::vector<QByteArray> &atoms, const char *name)
{
    return std::find(atoms.begin(), atoms.end(), QByteArray(name)) != atoms.end();
}

// The window's _MOTIF_WM_HINTS: flags, functions, decorations (the bits of the Motif window
// manager's hints); empty when it has none.
struct MotifHints {
    static constexpr unsigned long kFunctionsGiven = 1, kDecorationsGiven = 2;
    static constexpr unsigned long kFunctionMinimize = 8, kFunctionMaximize = 16, kFunctionClose = 32;
    static constexpr unsigned long kDecorationTitle = 8, kDecorationMinimize = 32, kDecorationMaximize = 64;
    unsigned long flags = 0, functions = 0, decorations = 0;
};

std::optional<MotifHints> motifHints(Display *display, unsigned long window)
{
    const Atom name = XInternAtom(display, "_MOTIF_WM_HINTS", 0);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 5, 0, AnyPropertyType, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
        return std::nullopt;
    std::optional<MotifHints> hints;
    if (format == 32 && count >= 3) {
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        hints = MotifHints{values[0], values[1], values[2]};
    }
    XFree(data);
    return hints;
}

// The smallest and largest size the window's WM_NORMAL_HINTS allow; empty sizes when unsaid.
std::pair<QSize, QSize> sizeLimits(Display *display, unsigned long window)
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
        return {};
    return {(hints.flags & PMinSize) ? QSize(hints.min_width, hints.min_height) : QSize(),
            (hints.flags & PMaxSize) ? QSize(hints.max_width, hints.max_height) : QSize()};
}

TEST(HomeWindowX11Test, ItAsksForACloseButtonOnlyAndOneSizeAndClosingHidesIt)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    ravlo::testing::xcbApplication<QApplication>();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    ManualClock clock;
    testing::TrayState state(clock);
    testing::FakeLearnedWords words;
    FakeClipboard clipboard;
    const std::unique_ptr<Screens> screens = createScreens();
    auto window = std::make_unique<HomeWindow>(*state, words, clipboard, *screens, [](const QString &) {});
    const int watchers = state->historyWatchers();
    window->show();

    ravlo::testing::XUser user;
    ASSERT_TRUE(user.isOpen());
    const unsigned long id = window->winId();
    std::vector<QByteArray> allowed;
    ASSERT_TRUE(waitUntil(
        [&] {
            allowed = user.atoms(id, "_NET_WM_ALLOWED_ACTIONS");
            return !allowed.empty();
        },
        std::chrono::seconds(30)))
        << "the window manager never took the window";
    EXPECT_TRUE(has(allowed, "_NET_WM_ACTION_CLOSE"));
    for (const char *refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(has(allowed, refused)) << refused;

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const std::optional<MotifHints> motif = motifHints(display, id);
    const auto [smallest, largest] = sizeLimits(display, id);
    XCloseDisplay(display);
    ASSERT_TRUE(motif.has_value()) << "the window asks nothing of the window manager's decorations";
    ASSERT_TRUE(motif->flags & MotifHints::kFunctionsGiven);
    EXPECT_TRUE(motif->functions & MotifHints::kFunctionClose);
    EXPECT_FALSE(motif->functions & (MotifHints::kFunctionMinimize | MotifHints::kFunctionMaximize));
    ASSERT_TRUE(motif->flags & MotifHints::kDecorationsGiven);
    EXPECT_TRUE(motif->decorations & MotifHints::kDecorationTitle);
    EXPECT_FALSE(motif->decorations & (MotifHints::kDecorationMinimize | MotifHints::kDecorationMaximize));
    EXPECT_EQ(smallest, window->size());
    EXPECT_EQ(largest, window->size());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("RAVLO"));
    EXPECT_EQ(state->historyWatchers(), watchers + 1);

    // Closed as the window manager's close button closes it (a close event from the platform
    // window, which the button's WM_DELETE_WINDOW message becomes): it hides and stays.
    const QPointer<HomeWindow> alive(window.get());
    window->windowHandle()->close();
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(state->historyWatchers(), watchers);
    window.reset();
    waitForPools(); // the state's round trips to its absent engine end before it goes
}

} // namespace
} // namespace ravlo::shell
