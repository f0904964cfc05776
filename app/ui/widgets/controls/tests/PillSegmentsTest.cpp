/*
 * Checks a row of capsule segments in a rounded track, where the chosen segment is marked by a
 * capsule that slides or jumps. The tests compare the frames the control reports, the label
 * colours of its SegmentButton children and pixels sampled beside the text, moving time on by hand
 * with advance() to look at a slide midway and at rest. A click emits selectionRequested and the
 * capsule moves once the owner calls setSelection, which obey() wires up. PillPicker goes through
 * the same helpers, as it is used as a PillSegments.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/controls/PillPicker.h>
#include <ui/widgets/controls/PillSegments.h>
#include <ui/widgets/controls/SegmentButton.h>

#include <QFontMetricsF>

#include <cmath>

namespace ravlo::ui {
namespace {

using namespace testing;

class PillSegmentsTest : public testing::UiTest {
protected:
    static QList<PillSegment> threeWords()
    {
        // Value first, then label. The short "B" between two longer words makes the widths
        // unequal, so a layout that gave the segments one common width would be noticed.
        return {{QStringLiteral("a"), QStringLiteral("Alpha")},
                {QStringLiteral("b"), QStringLiteral("B")},
                {QStringLiteral("c"), QStringLiteral("Gamma")}};
    }

    // A control whose owner writes back whatever is asked for, starting at `start`.
    static void obey(PillSegments &control, const QVariant &start)
    {
        control.setSelection(start);
        // Sender and receiver are the same object, so the connection is direct and setSelection
        // runs while the click is still being reported. It passes no second argument, yet such a
        // change is expected to slide, whereas the same call made outside a click jumps.
        QObject::connect(&control, &PillSegments::selectionRequested, &control,
                         [&control](const QVariant &value) { control.setSelection(value); });
    }

    static QList<QColor> labelColors(const PillSegments &control)
    {
        // The colours come in the order findChildren returns the buttons, which the tests take to
        // be the order of the options.
        QList<QColor> colors;
        for (const SegmentButton *segment : control.findChildren<SegmentButton *>())
            colors.append(segment->labelColor());
        return colors;
    }

    static void clickSegment(PillSegments &control, int index)
    {
        auto *segment = control.findChildren<SegmentButton *>().at(index);
        click(*segment);
    }

    // A point of segment `index`'s capsule above its text.
    static QPoint aboveText(const PillSegments &control, int index)
    {
        // The horizontal centre keeps clear of the rounded ends, and 3 below the top stays above
        // the glyphs: a frame that starts at y 2 gives y 5. The pixel there is the capsule's
        // colour or the track's, not the text's.
        const QRectF frame = control.segmentFrame(index);
        return QPoint(int(frame.center().x()), int(frame.top()) + 3);
    }
};

TEST_F(PillSegmentsTest, SegmentsFitTheirLabelsInATrack32High)
{
    PillSegments control(threeWords());
    const QFontMetricsF metrics(uiFont(12, QFont::DemiBold));
    // There is a gap of 2 before, between and after the segments. Widths of 50, 30 and 60 would
    // put them at x 2, 54 and 86 and make the control 148 wide. Since widths are rounded up to
    // whole numbers, the exact comparisons hold.
    double x = 2;
    for (int i = 0; i < 3; ++i) {
        const QRectF frame = control.segmentFrame(i);
        EXPECT_EQ(frame.x(), x);
        EXPECT_EQ(frame.y(), 2);
        EXPECT_EQ(frame.height(), 28);
        EXPECT_EQ(frame.width(), std::ceil(metrics.horizontalAdvance(threeWords()[i].label) + 24));
        x = frame.right() + 2;
    }
    // The last pass has already added the trailing gap, so x is the full width.
    EXPECT_EQ(control.size(), QSize(int(x), 32));
}

TEST_F(PillSegmentsTest, TheCapsuleSlidesFromTheOldSegmentToTheNew)
{
    PillSegments control(threeWords());
    obey(control, QStringLiteral("a"));
    const QColor well = Palette::well.resolve(false), surface = Palette::surface.resolve(false);
    QImage image = render(control);
    EXPECT_EQ(control.chosenFrame(), control.segmentFrame(0));
    EXPECT_TRUE(testing::near(image.pixelColor(aboveText(control, 0)), surface));
    EXPECT_TRUE(testing::near(image.pixelColor(aboveText(control, 2)), well));

    clickSegment(control, 2);
    EXPECT_EQ(control.selection(), QStringLiteral("c"));
    EXPECT_EQ(control.chosenFrame(), control.segmentFrame(0)); // the slide starts where it was

    // Long enough for the capsule to have left the first segment, too short for it to reach the
    // third.
    advance(0.05);
    const QRectF from = control.segmentFrame(0), to = control.segmentFrame(2);
    const QRectF mid = control.chosenFrame().value();
    EXPECT_GT(mid.x(), from.x());
    EXPECT_LT(mid.x(), to.x());
    EXPECT_EQ(mid.height(), 28);
    image = render(control);
    EXPECT_TRUE(testing::near(image.pixelColor(QPoint(int(mid.center().x()), 5)), surface));
    // At half height the rounded end reaches its full width, so 3 inside the old left edge was
    // capsule before the click. It shows the track once the slide has moved the capsule past that
    // point, which is left of the text.
    EXPECT_TRUE(testing::near(image.pixelColor(QPoint(int(from.left()) + 3, 16)), well)); // left behind
    const QList<QColor> fading = labelColors(control);
    // The old label's colour is on its way from ink to ink2, so midway it must match neither end.
    EXPECT_FALSE(testing::near(fading[0], Palette::ink.resolve(false)));
    EXPECT_FALSE(testing::near(fading[0], Palette::ink2.resolve(false)));

    // Outlasts the slide, so what follows is the state at rest.
    advance(1);
    EXPECT_EQ(control.chosenFrame(), to);
    image = render(control);
    EXPECT_TRUE(testing::near(image.pixelColor(aboveText(control, 0)), well));
    EXPECT_TRUE(testing::near(image.pixelColor(aboveText(control, 2)), surface));
    const QList<QColor> rest = labelColors(control);
    EXPECT_TRUE(testing::near(rest[0], Palette::ink2.resolve(false)));
    EXPECT_TRUE(testing::near(rest[2], Palette::ink.resolve(false)));
}

TEST_F(PillSegmentsTest, ClickingTheChosenSegmentAsksAgainAndNothingMoves)
{
    PillSegments control(threeWords());
    obey(control, QStringLiteral("b"));
    QList<QVariant> asked;
    QObject::connect(&control, &PillSegments::selectionRequested, [&](const QVariant &v) { asked.append(v); });
    clickSegment(control, 1);
    EXPECT_EQ(asked, QList<QVariant>{QStringLiteral("b")});
    // No timer is running, which tells a slide that never began from one that has merely not moved
    // yet.
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_EQ(control.chosenFrame(), control.segmentFrame(1));
}

TEST_F(PillSegmentsTest, AClickOnlyAsksAndAChangeFromElsewhereJumps)
{
    PillSegments control(threeWords());
    control.setSelection(QStringLiteral("a"));
    clickSegment(control, 1); // nobody writes back
    // A slide started by the click alone would have ended on segment 1 by now.
    advance(1);
    EXPECT_EQ(control.chosenFrame(), control.segmentFrame(0));

    control.setSelection(QStringLiteral("c"));
    EXPECT_EQ(control.chosenFrame(), control.segmentFrame(2));
    EXPECT_EQ(clock.activeTimerCount(), 0);
    // The second argument asks for a slide even though no click is behind the change. Shortly
    // after, the capsule must match neither the frame it left nor the one it is heading for.
    control.setSelection(QStringLiteral("a"), true);
    advance(0.05);
    EXPECT_NE(control.chosenFrame(), control.segmentFrame(2));
    EXPECT_NE(control.chosenFrame(), control.segmentFrame(0));
    advance(1);
    EXPECT_EQ(control.chosenFrame(), control.segmentFrame(0));
}

TEST_F(PillSegmentsTest, NoMatchingOptionShowsNoCapsuleAndNoSelectedLabel)
{
    PillSegments control(threeWords());
    control.setSelection(QStringLiteral("a"));
    // A matching value came first, so this shows that a capsule already in place goes away, not
    // merely that none appears at the start.
    control.setSelection(QStringLiteral("zz"));
    EXPECT_FALSE(control.chosenFrame());
    const QImage image = render(control);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(testing::near(image.pixelColor(aboveText(control, i)), Palette::well.resolve(false)));
    for (const QColor &color : labelColors(control))
        EXPECT_TRUE(testing::near(color, Palette::ink2.resolve(false)));
}

TEST_F(PillSegmentsTest, TheDarkVariantKeepsItsColoursInBothAppearances)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        // Set before the control is built, so construction and drawing both happen in the
        // appearance under test.
        ThemeMode::setSystemDark(dark);
        PillSegments control(threeWords(), true);
        control.setSelection(QStringLiteral("a"));
        const QImage image = render(control);
        // Fixed colours are expected here instead of Palette entries resolved for `dark`, because
        // this variant must look the same in both passes.
        EXPECT_TRUE(testing::near(image.pixelColor(aboveText(control, 0)), rgb(0xFFFFFF)));
        EXPECT_TRUE(testing::near(image.pixelColor(aboveText(control, 2)), rgb(0xFFFFFF, 0.12)));
        const QList<QColor> colors = labelColors(control);
        EXPECT_TRUE(testing::near(colors[0], rgb(0x18181B)));
        EXPECT_TRUE(testing::near(colors[1], rgb(0xFFFFFF, 0.75)));
    }
}

TEST_F(PillSegmentsTest, PillPickerIsTheLightVariantOverLabelValuePairs)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        // The pairs are label first, then value, the reverse of PillSegment.
        PillPicker picker({{QStringLiteral("Email"), 1}, {QStringLiteral("Phone"), 2}}, QStringLiteral("Sign in with"));
        EXPECT_EQ(picker.accessibleName(), QStringLiteral("Sign in with"));
        EXPECT_FALSE(picker.isDark());
        picker.setSelection(2);
        const QImage image = render(picker);
        EXPECT_TRUE(testing::near(image.pixelColor(aboveText(picker, 0)), Palette::well.resolve(dark)));
        EXPECT_TRUE(testing::near(image.pixelColor(aboveText(picker, 1)), Palette::surface.resolve(dark)));
        const QList<QColor> colors = labelColors(picker);
        EXPECT_TRUE(testing::near(colors[0], Palette::ink2.resolve(dark)));
        EXPECT_TRUE(testing::near(colors[1], Palette::ink.resolve(dark)));

        QList<QVariant> asked;
        QObject::connect(&picker, &PillSegments::selectionRequested, [&](const QVariant &v) { asked.append(v); });
        clickSegment(picker, 0);
        // The request carries the option's value, 1, and not its index, 0.
        EXPECT_EQ(asked, QList<QVariant>{1});
    }
}

TEST_F(PillSegmentsTest, LabelsAreShownAsWritten)
{
    // Nothing is selected, so the label lies on the bare track with no capsule behind it.
    PillSegments control({{1, QStringLiteral("<b>x</b>")}});
    const QImage image = render(control);
    const auto ink = inkColumns(image, QRect(0, 8, control.width(), 16), Palette::well.resolve(false));
    ASSERT_TRUE(ink);
    const double written = QFontMetricsF(uiFont(12, QFont::DemiBold)).horizontalAdvance(QStringLiteral("<b>x</b>"));
    EXPECT_GT(ink->second - ink->first + 1, written - 3); // every character, not a bold "x"
}

} // namespace
} // namespace ravlo::ui
