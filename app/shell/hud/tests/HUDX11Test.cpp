// The HUD against a real X server with a window manager (Xvfb and openbox under scripts/test):
// the text target program's field has the keyboard while a dictation goes through its states.
// The HUD comes up on the pointer's screen without taking the keyboard or the activation; keys
// typed meanwhile (XTest) reach the field; a click on the pill reaches the window below it; the
// window server draws it, and the dictation log says where it went. The state and the
// animations run on a ManualClock; only the X server's and the programs' answers are waited
// for.

#include "HUDStateFixture.h"

#include "testing/RequireService.h"
#include "testing/TextTargetProgram.h"
#include "testing/WaitUntil.h"

#include <shell/hud/HUDBridge.h>
#include <shell/hud/HUDController.h>
#include <shell/hud/HUDPanel.h>
#include <shell/hud/StrellHUD.h>
#include <shell/hud/StrellHUDPanels.h>

#include <base/DictationLog.h>
#include <screens/Screens.h>
#include <session/fake/FakeSessionWatch.h>
#include <tasks/Tasks.h>
#include <ui/testing/UiTest.h>

#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include "testing/XUser.h"

#include <algorithm>
#include <vector>

namespace ravlo::shell {
namespace {

constexpr unsigned int kKeyA = 38; // X keycodes (evdev + 8)
constexpr unsigned int kKeyB = 56;

using ravlo::testing::XUser;

// A window of the test under the HUD's place (above the other windows, as the HUD is, but
// shown before it), which counts the clicks it gets. It takes no focus, so that the field keeps
// the keyboard.
class WindowBelow final : public QWidget {
public:
    WindowBelow()
        : QWidget(nullptr,
                  Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

bool contains(const std::vector<QByteArray> &names, const char *name)
{
    return std::find(names.begin(), names.end(), QByteArray(name)) != names.end();
}

class HUDX11Test : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        UiTest::SetUp();
        DictationLog::setLocationForTesting(state.folder().filePath("dictation.log"));
    }
    void TearDown() override
    {
        waitForPools();
        DictationLog::setLocationForTesting(std::nullopt);
        UiTest::TearDown();
    }

    QString dictationLog() const
    {
        QFile file(state.folder().filePath("dictation.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    testing::HUDState state{clock};

    // The HUD as the application makes it: its controller with the real panels, over the
    // display's screens, and the bridge from the state; the controller's on-screen checks are
    // recorded as (stamp, passed).
    struct HUDRig {
        explicit HUDRig(HUDX11Test &test)
        {
            auto made = std::make_unique<HUDController>(*test.state, test.clock, *screens,
                                                        std::make_unique<StrellHUDPanels>(*test.state, &session));
            controller = made.get();
            QObject::connect(controller, &HUDController::checked,
                             [this](int stamp, bool passed) { checks.emplace_back(stamp, passed); });
            bridge = std::make_unique<HUDBridge>(*test.state, test.clock, std::move(made), *screens, session);
        }

        std::unique_ptr<Screens> screens = createScreens();
        FakeSessionWatch session;
        HUDController *controller = nullptr;
        std::vector<std::pair<int, bool>> checks;
        std::unique_ptr<HUDBridge> bridge;
    };
};

TEST_F(HUDX11Test, ADictationShowsTheHUDOnThePointersScreenWithoutTakingTheKeyboard)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    XUser user;
    ASSERT_TRUE(user.isOpen());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // Something of ours below the HUD's place, then the field being typed into in front.
    WindowBelow below;
    below.setGeometry(screen.x(), screen.y() + screen.height() - 320, screen.width(), 320);
    below.show();
    ASSERT_TRUE(waitUntil([&] { return below.windowHandle() && below.windowHandle()->isExposed(); }));
    ravlo::testing::TextTargetProgram target(QStringLiteral(RAVLO_TEXT_TARGET));
    ASSERT_TRUE(target.ready()) << "the text target is up and active";
    ASSERT_TRUE(target.focus(QStringLiteral("line")));
    ASSERT_TRUE(waitUntil([&] { return user.focus() == user.activeWindow(); }))
        << "the window manager has given the field's window the keyboard";
    const unsigned long typedInto = user.focus();
    ASSERT_GT(typedInto, 1u) << "a window, not None or PointerRoot";
    user.moveTo(QPoint(screen.x() + 900, screen.y() + 200));
    ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == QPoint(screen.x() + 900, screen.y() + 200); }));

    const HUDRig rig(*this);
    const std::unique_ptr<Screens> &screens = rig.screens;
    HUDController *controller = rig.controller;
    const std::vector<std::pair<int, bool>> &checks = rig.checks;

    state->setStrellState(StrellState::listening());
    auto *panel = dynamic_cast<HUDPanel *>(controller->panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }))
        << "the HUD is on the screen";
    advance(0.2);
    EXPECT_EQ(panel->alpha(), 1.0);
    EXPECT_TRUE(screen.contains(panel->frame())) << "on the pointer's screen";
    EXPECT_EQ(panel->frame().center().x(), screen.center().x());
    EXPECT_FALSE(panel->isActiveWindow());

    const unsigned long hudWindow = panel->winId();
    EXPECT_EQ(user.atoms(hudWindow, "_NET_WM_WINDOW_TYPE"),
              std::vector<QByteArray>{QByteArray("_NET_WM_WINDOW_TYPE_NOTIFICATION")});
    // On every workspace: sticky, or (openbox) on the desktop "all".
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<QByteArray> netState = user.atoms(hudWindow, "_NET_WM_STATE");
        return contains(netState, "_NET_WM_STATE_ABOVE") && contains(netState, "_NET_WM_STATE_SKIP_TASKBAR") &&
               contains(netState, "_NET_WM_STATE_SKIP_PAGER") &&
               (contains(netState, "_NET_WM_STATE_STICKY") ||
                user.cardinals(hudWindow, "_NET_WM_DESKTOP") == std::vector<unsigned long>{0xFFFFFFFFul});
    })) << "above, on every workspace, in neither the taskbar nor the pager";
    EXPECT_TRUE(screens->windowServerDraws(hudWindow));

    auto *view = qobject_cast<StrellHUD *>(panel->content());
    ASSERT_NE(view, nullptr);
    const QPoint pill = view->mapTo(panel, view->pillRect().center());
    // Without a compositing manager (none runs here) the panel is cut to what it draws.
    ASSERT_TRUE(panel->masksToShapes());
    EXPECT_TRUE(panel->mask().contains(pill));
    EXPECT_FALSE(panel->mask().contains(QPoint(0, 0)));

    // The check 0.35 s after the show finds the HUD drawn.
    advance(0.2);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return !checks.empty();
    }));
    ASSERT_EQ(checks, (std::vector<std::pair<int, bool>>{{1, true}}));

    user.tap(kKeyA);
    EXPECT_TRUE(target.waitForText(QStringLiteral("line"), QStringLiteral("a")))
        << "a key typed while the HUD shows reaches the field";
    // The keyboard stays where it was. The window manager's record of the active window is not
    // compared: it may pass the activation to the window below when something else on the shared
    // display goes away (Qt offers every window WM_TAKE_FOCUS), which that window declines
    // without taking the keyboard. It never passes it to the HUD.
    EXPECT_EQ(user.focus(), typedInto);
    EXPECT_NE(user.activeWindow(), hudWindow);
    EXPECT_TRUE(user.refusesInput(hudWindow)) << "WM_HINTS: no input focus";

    state->setStrellState(StrellState::speaking());
    advance(0.3);
    // The pointer comes over the pill (the window below it sees it come), then clicks.
    const QPoint onPill = panel->mapToGlobal(pill);
    user.moveTo(onPill);
    ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == onPill && below.underMouse(); }));
    user.click(onPill);
    ASSERT_TRUE(waitUntil([&] { return below.presses == 1; })) << "the click on the pill reached the window below";
    EXPECT_TRUE(panel->isVisible());

    state->setStrellState(StrellState::transcribing());
    state->setStrellState(StrellState::inserting());
    advance(0.65);
    advance(0.3);
    ASSERT_EQ(controller->panel(), panel) << "no check failed";
    EXPECT_FALSE(panel->isVisible()) << "hidden after the insertion";
    ASSERT_TRUE(waitUntil([&] { return !panel->windowHandle()->isExposed(); }));

    waitForPools();
    EXPECT_TRUE(dictationLog().contains(QStringLiteral("Z  hud display=1 of 1 by=pointer pointer=1\n")))
        << dictationLog().toStdString();
    EXPECT_EQ(dictationLog().count(QStringLiteral("hud ")), 1) << "one new dictation, no failed check";
}

// Points well inside the pill `pill` (a capsule, in the panel): near its two round ends and near
// the four corners of its straight part, each `inset` within the outline.
std::vector<QPoint> insidePill(const QRect &pill, int inset)
{
    const int radius = pill.height() / 2;
    return {
        {pill.left() + inset, pill.center().y()},      {pill.right() - inset, pill.center().y()},
        {pill.left() + radius, pill.top() + inset},    {pill.right() - radius, pill.top() + inset},
        {pill.left() + radius, pill.bottom() - inset}, {pill.right() - radius, pill.bottom() - inset},
        {pill.center().x(), pill.center().y()},
    };
}

// Without a compositing manager the panel is cut to what its view draws. A panel shown again
// for a new dictation plays the pill's arrival (from 40 % opacity, where the pill is out of
// the mask); once the arrival has run to its end the whole pill is in the mask, with no later
// change of state, preview or size to renew it.
TEST_F(HUDX11Test, APillThatHasArrivedIsInsideTheMaskOfAPanelCutToItsShape)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const HUDRig rig(*this);
    HUDController *controller = rig.controller;
    const std::vector<std::pair<int, bool>> &checks = rig.checks;
    // A failed check would put a new panel in its place: each show's check is waited for.
    const auto checked = [&](std::size_t count) {
        return waitUntil([&] {
            settle();
            return checks.size() >= count;
        });
    };

    // The first dictation makes the panel, its view arrived from the start; it ends hidden.
    state->setStrellState(StrellState::listening());
    const QPointer<HUDPanel> panel = dynamic_cast<HUDPanel *>(controller->panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->masksToShapes()) << "no compositing manager runs here";
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    advance(0.2);
    advance(0.2);
    ASSERT_TRUE(checked(1));
    ASSERT_EQ(checks, (std::vector<std::pair<int, bool>>{{1, true}}));
    state->setStrellState(StrellState::transcribing());
    state->setStrellState(StrellState::inserting());
    ASSERT_TRUE(waitUntil([&] {
        advance(0.25);
        return !panel || !panel->isVisible();
    })) << "hidden after the insertion";
    ASSERT_EQ(controller->panel(), panel.data());
    ASSERT_TRUE(waitUntil([&] { return !panel->windowHandle()->isExposed(); })) << "and unmapped";

    // The next one shows the same panel, and its pill arrives.
    state->setStrellState(StrellState::listening());
    ASSERT_EQ(controller->panel(), panel.data());
    auto *view = qobject_cast<StrellHUD *>(panel->content());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isArriving());
    // The window manager maps it again before the clock runs on to the check.
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitUntil([&] {
        advance(0.25);
        return !view->isArriving();
    })) << "the arrival runs to its end";
    ASSERT_TRUE(checked(2));
    ASSERT_TRUE(checks.back().second) << "the check after the second show passed";
    ASSERT_EQ(controller->panel(), panel.data());
    ASSERT_TRUE(panel->isVisible());

    const QRect pill(view->mapTo(panel, view->pillRect().topLeft()), view->pillRect().size());
    const QRegion mask = panel->mask();
    for (const QPoint &point : insidePill(pill, 3))
        EXPECT_TRUE(mask.contains(point))
            << "the pill " << pill.x() << "," << pill.y() << " " << pill.width() << "x" << pill.height()
            << " is in the mask at " << point.x() << "," << point.y() << " (the mask spans " << mask.boundingRect().x()
            << "," << mask.boundingRect().y() << " " << mask.boundingRect().width() << "x"
            << mask.boundingRect().height() << ")";
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the room around the pill stays out";
    EXPECT_FALSE(mask.contains(pill.topLeft())) << "and so do the corners outside the capsule";
}

} // namespace
} // namespace ravlo::shell
