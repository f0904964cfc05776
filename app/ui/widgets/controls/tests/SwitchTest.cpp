/*
 * Checks an on/off switch and its CalmSwitch variant through the thumb's rectangle, sampled
 * pixels, emitted requests and the accessibility interface. A click emits toggleRequested with the
 * wanted state, and isOn() changes when the owner answers with setOn; obey() is the owner that
 * always agrees. Time moves through advance(), so the tests can stop in the middle of a press or a
 * slide and then let it finish.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Palette.h>
#include <ui/widgets/controls/CalmSwitch.h>
#include <ui/widgets/controls/Switch.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace ravlo::ui {
namespace {

using namespace testing;

class SwitchTest : public testing::UiTest {};

// Probes of a switch at rest: one point of the thumb and one of the track beside it.
const QPointF kCentre(19, 11);
// The thumb is 18 wide and starts at x 2 when off and 18 when on, so its centres are at 11 and 27.
// Half of the 22 height gives y 11.
const QPoint kThumbOff(11, 11), kThumbOn(27, 11);
// The track is probed on the side the thumb has left: x 30 is past the off thumb, which ends at
// 20, and x 8 is before the on thumb, which starts at 18.
const QPoint kTrackOff(30, 11), kTrackOn(8, 11);

// A switch whose owner writes back whatever it is asked for.
void obey(Switch &control)
{
    // The connection is direct, so by the time a click returns, isOn() already has the new value.
    QObject::connect(&control, &Switch::toggleRequested, &control, [&control](bool wanted) { control.setOn(wanted); });
}

TEST_F(SwitchTest, AtRestDrawsTrackAndThumbInEitherAppearance)
{
    struct Case {
        bool dark;
        bool on;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "dark " << c.dark << " on " << c.on);
        ThemeMode::setSystemDark(c.dark);
        Switch control;
        control.setOn(c.on);
        ASSERT_EQ(control.size(), QSize(38, 22));
        const QImage image = render(control);
        const QColor track = (c.on ? Palette::ink : Palette::hairline).resolve(c.dark);
        // An off thumb is white in both appearances, while an on thumb follows the palette along
        // with the ink track under it.
        const QColor thumb = c.on ? Palette::inverse.resolve(c.dark) : rgb(0xFFFFFF);
        EXPECT_TRUE(testing::near(image.pixelColor(c.on ? kTrackOn : kTrackOff), track));
        EXPECT_TRUE(testing::near(image.pixelColor(c.on ? kThumbOn : kThumbOff), thumb));
        // The margin is 2 at both ends: 38 - 2 - 18 puts the on thumb at x 18.
        EXPECT_EQ(control.thumbRect(), c.on ? QRectF(18, 2, 18, 18) : QRectF(2, 2, 18, 18));
    }
}

TEST_F(SwitchTest, HeldDownWidensAtItsOldEndAndReleaseSlidesThroughTheOwner)
{
    Switch control;
    obey(control);
    mouseDown(control, kCentre);
    advance(1);
    // Held down, the thumb grows from 18 to 23 and keeps its left edge, so it now ends at 25. The
    // probe at x 23 below would hit the track with a resting thumb, and the one at x 30 is still
    // clear of the wide one.
    EXPECT_EQ(control.thumbRect(), QRectF(2, 2, 23, 18)); // still at the leading end
    QImage image = render(control);
    EXPECT_TRUE(testing::near(image.pixelColor(23, 11), rgb(0xFFFFFF)));                       // the wider thumb
    EXPECT_TRUE(testing::near(image.pixelColor(kTrackOff), Palette::hairline.resolve(false))); // the track still off

    // The request goes out on release, and obey() answers it before this call returns.
    mouseUp(control, kCentre);
    EXPECT_TRUE(control.isOn());
    advance(0.06);
    const QRectF sliding = control.thumbRect();
    EXPECT_GT(sliding.x(), 2);
    EXPECT_LT(sliding.x(), 18);
    EXPECT_GT(control.onness(), 0);
    EXPECT_LT(control.onness(), 1);

    advance(1);
    EXPECT_EQ(control.thumbRect(), QRectF(18, 2, 18, 18));
    image = render(control);
    EXPECT_TRUE(testing::near(image.pixelColor(kTrackOn), Palette::ink.resolve(false)));
    EXPECT_TRUE(testing::near(image.pixelColor(kThumbOn), Palette::inverse.resolve(false)));
}

TEST_F(SwitchTest, AClickOnlyAsksAndTheOwnerDecides)
{
    Switch control;
    QList<bool> asked;
    QObject::connect(&control, &Switch::toggleRequested, [&](bool wanted) { asked.append(wanted); });
    click(control, kCentre);
    // Lets the press animation run out, so the thumb is compared at its resting width.
    advance(1);
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(control.isOn()); // the owner did not write back
    EXPECT_EQ(control.thumbRect(), QRectF(2, 2, 18, 18));

    click(control, QPointF(0.5, 0.5)); // the corner lies outside the capsule
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(SwitchTest, AChangeFromElsewhereShowsAtOnceUnlessAskedToSlide)
{
    Switch control;
    control.setOn(true);
    EXPECT_EQ(control.thumbRect(), QRectF(18, 2, 18, 18));
    // Without the second argument the thumb is at its new end at once and no animation is left
    // running.
    EXPECT_EQ(clock.activeTimerCount(), 0);

    control.setOn(false, true);
    advance(0.06);
    EXPECT_GT(control.thumbRect().x(), 2);
    EXPECT_LT(control.thumbRect().x(), 18);
    advance(1);
    EXPECT_EQ(control.thumbRect(), QRectF(2, 2, 18, 18));
}

TEST_F(SwitchTest, CalmSwitchDisabledIsDimmedAsAWholeAndDeafToClicks)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        CalmSwitch control;
        control.setOn(true);
        int asked = 0;
        QObject::connect(&control, &Switch::toggleRequested, [&] { ++asked; });

        QImage image = render(control);
        // A reference taken while enabled: the track is fully opaque, so the alpha checked below
        // comes from disabling.
        EXPECT_EQ(image.pixelColor(kTrackOn).alpha(), 255);

        control.setEnabled(false);
        image = render(control);
        QColor track = Palette::ink.resolve(dark), thumb = Palette::inverse.resolve(dark);
        track.setAlphaF(0.4);
        thumb.setAlphaF(0.4); // the thumb over nothing: the track does not show through it
        // An alpha of 0.4 is 102 of 255, so in a premultiplied image one step of a channel stands
        // for 2.5 levels of the colour read back. The tolerance of 3 covers that rounding.
        EXPECT_TRUE(testing::near(image.pixelColor(kTrackOn), track, 3));
        EXPECT_TRUE(testing::near(image.pixelColor(kThumbOn), thumb, 3));

        click(control, kCentre);
        // Called directly, without the pointer, so both ways of clicking are tried on the disabled
        // switch.
        control.click();
        advance(1);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(control.isOn());
    }
}

TEST_F(SwitchTest, AssistiveTechnologySeesAToggleWithItsValue)
{
    Switch control;
    control.setAccessibleName(QStringLiteral("Sounds"));
    obey(control);
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Sounds"));
    EXPECT_TRUE(face->state().checkable);
    EXPECT_FALSE(face->state().checked);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("Off"));

    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(control.isOn());
    // Read through the same interface obtained before the toggle, so state and value must follow
    // the switch live and not be a copy from the time of the query.
    EXPECT_TRUE(face->state().checked);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("On"));
}

} // namespace
} // namespace ravlo::ui
