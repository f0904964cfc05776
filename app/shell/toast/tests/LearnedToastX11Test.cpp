// The toast against a real X server with a window manager (Xvfb and openbox under
// scripts/test): a line edit of the test has the keyboard; showing the toast and clicking its
// Undo with the pointer (XTest, as a user's click) leave the keyboard with the line edit, which
// keeps receiving the keys typed after each step. The animations run on a ManualClock; only the
// X server's and the window manager's answers are waited for.

#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <shell/toast/DarkPillButton.h>
#include <shell/toast/LearnedToastController.h>
#include <shell/toast/LearnedToastView.h>
#include <shell/toast/ToastPanel.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/aura/AuraOrb.h>

#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include "testing/XUser.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ravlo::shell {
namespace {

constexpr unsigned int kKeyA = 38; // X keycodes (evdev + 8)
constexpr unsigned int kKeyB = 56;

using ravlo::testing::XUser;

// The interface tests' fixture with its application on the X display instead of offscreen.
class LearnedToastX11Test : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        UiTest::SetUp();
        LearnedToastController::setJourneyModeForTesting(false);
    }
    void TearDown() override
    {
        LearnedToastController::setJourneyModeForTesting(std::nullopt);
        UiTest::TearDown();
    }
};

TEST_F(LearnedToastX11Test, ShowingTheToastAndClickingUndoLeaveTheKeyboardWithTheFieldBeingTypedIn)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    XUser user;
    ASSERT_TRUE(user.isOpen());

    QLineEdit field;
    field.setWindowTitle(QStringLiteral("typing here"));
    field.setGeometry(80, 80, 320, 40);
    field.show();
    field.activateWindow();
    const unsigned long fieldWindow = field.winId();
    const auto typingInField = [&] {
        return field.isActiveWindow() && field.hasFocus() && QGuiApplication::focusWindow() == field.windowHandle() &&
               user.focus() == fieldWindow;
    };
    ASSERT_TRUE(waitUntil(typingInField)) << "the field has the keyboard to begin with";
    // The pointer away from the field and from where the toast comes.
    user.moveTo(QPoint(900, 200));
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(900, 200); }));

    LearnedToastController toast(clock);
    std::vector<std::pair<QString, QString>> undone;
    QObject::connect(&toast, &LearnedToastController::undoRequested,
                     [&](const QString &heard, const QString &meant) { undone.emplace_back(heard, meant); });
    toast.show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    ToastPanel *panel = toast.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }))
        << "the toast is on the screen";
    advance(1.0);
    EXPECT_EQ(panel->windowOpacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return toast.view()->orb()->isAnimating(); })) << "the orb lives while it is seen";
    const unsigned long toastWindow = panel->winId();
    EXPECT_TRUE(user.refusesInput(toastWindow)) << "WM_HINTS: no input focus";
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<QByteArray> state = user.atoms(toastWindow, "_NET_WM_STATE");
        return std::find(state.begin(), state.end(), QByteArray("_NET_WM_STATE_ABOVE")) != state.end();
    })) << "kept above the other windows";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->frameGeometry().topLeft(), ToastPanel::originOn(screen, panel->size()))
        << "placed on the pointer's screen, undecorated";

    user.tap(kKeyA);
    ASSERT_TRUE(waitUntil([&] { return field.text() == QStringLiteral("a"); }))
        << "a key typed while the toast shows reaches the field";
    EXPECT_TRUE(typingInField());
    EXPECT_FALSE(panel->isActiveWindow());

    DarkPillButton *undo = toast.view()->undoButton();
    ASSERT_NE(undo, nullptr);
    user.click(undo->mapToGlobal(undo->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return !undone.empty(); })) << "the click reached Undo";
    EXPECT_EQ(undone, (std::vector{std::pair(QStringLiteral("ravlo"), QStringLiteral("RAVLO"))}));
    user.tap(kKeyB);
    ASSERT_TRUE(waitUntil([&] { return field.text() == QStringLiteral("ab"); }))
        << "after the click the keys still go to the field";
    EXPECT_TRUE(typingInField());
    EXPECT_FALSE(panel->isActiveWindow());

    advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); })) << "Undo took the toast away";
    EXPECT_TRUE(typingInField());
    EXPECT_TRUE(waitUntil([&] { return !toast.view()->orb()->isAnimating(); })) << "and the orb rests";
}

} // namespace
} // namespace ravlo::shell
