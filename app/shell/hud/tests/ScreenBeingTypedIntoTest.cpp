/*
 * Checks that screenBeingTypedInto() gives the screen under the pointer, or the primary one when
 * the pointer is on none, with a text telling which.
 */
#include <shell/hud/ScreenBeingTypedInto.h>
#include <ui/testing/UiTest.h>

#include <QCursor>
#include <QScreen>

namespace ravlo::shell {
namespace {

// The offscreen platform has one screen and a pointer that goes where the test puts it.
TEST(ScreenBeingTypedIntoTest, ThePointersScreenElseThePrimaryOneWithHowItWasChosen)
{
    ui::testing::uiApplication();
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QPoint inside = primary->geometry().center();

    QCursor::setPos(inside);
    const ScreenChoice under = screenBeingTypedInto();
    EXPECT_EQ(under.screen, primary);
    // Both cases end on the same screen, so only this text tells the two choices apart.
    EXPECT_TRUE(
        under.how.startsWith(QStringLiteral("the screen under the pointer at %1,%2: ").arg(inside.x()).arg(inside.y())))
        << under.how.toStdString();

    // Far outside the one screen, so no screen contains the pointer and the fallback is taken.
    QCursor::setPos(-20000, -20000);
    const ScreenChoice fallback = screenBeingTypedInto();
    EXPECT_EQ(fallback.screen, primary);
    EXPECT_TRUE(
        fallback.how.startsWith(QStringLiteral("the primary screen, the pointer at -20000,-20000 being on none")))
        << fallback.how.toStdString();
    EXPECT_FALSE(fallback.how.contains(QLatin1Char('\n')));
}

} // namespace
} // namespace ravlo::shell
