// The HUD's view offscreen: per state the label, the mark, the glow's tint and opacity and the
// hands-free hint; the voice level; when the bubble shows and what it keeps; the reserved room;
// the nudge on the manual clock and when the pill arrives.

#include <shell/hud/CachedLayer.h>
#include <shell/hud/DoneMark.h>
#include <shell/hud/HandsFreeHint.h>
#include <shell/hud/HudPill.h>
#include <shell/hud/LivePreview.h>
#include <shell/hud/StrellHUD.h>
#include <ui/testing/Probes.h>
#include <ui/tokens/AuraMood.h>
#include <ui/tokens/PlainText.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/text/TextBlock.h>

#include <QAccessible>
#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>

namespace ravlo::shell {
namespace {

using namespace ui::testing;
using Mark = StrellHUD::Mark;
using ui::AuraMood;

// The state table below copies these two strings while the file's constants are initialised, in
// order of definition, so they must stay above it.
const QString kWarning = QStringLiteral("Didn't catch that, no sound reached the microphone");
const QString kError = QStringLiteral("Couldn't start");

// Adds to UiTest a maker of resting views and a way to render them. Animations run on the manual
// clock, so nothing moves between two calls of advance().
class StrellHUDTest : public UiTest {
protected:
    // A view as the controller makes it, at rest.
    std::unique_ptr<StrellHUD> made(const StrellState &state, bool handsFree = false)
    {
        auto view = std::make_unique<StrellHUD>(state);
        // The first string is the whole label at idle, the second the bare key that the hands-free
        // hint names.
        view->setTrigger(QStringLiteral("Hold right Ctrl"), QStringLiteral("right Ctrl"));
        view->setHandsFree(handsFree);
        view->setDictatingInto(QStringLiteral("Mousepad"));
        // Lets two seconds pass on the manual clock, longer than the animations tested here last,
        // so a test starts from a settled shape.
        advance(2.0);
        return view;
    }

    // Draws the view's children without its window background. Black lies behind whatever is
    // translucent, so a part that is not drawn reads as black.
    static QImage renderOnBlack(QWidget &widget)
    {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// One row of the state table: a state and what the view must show for it, both through its getters
// and in the widgets inside the pill.
struct StateCase {
    StrellState state;
    QString label;
    bool dimmed;
    Mark mark;
    AuraMood mood;
    double glow; // at level 0
    bool hint;   // shown when hands-free
};

// The two announcing rows differ only in their text: "Ready" gets the done mark and Calm, the
// warning gets the amber dot and Attention. Speaking still reads "Listening" although made() names
// an application, because the in-application build is off unless a test turns it on.
const StateCase kStates[] = {
    {StrellState::idle(), QStringLiteral("Hold right Ctrl"), true, Mark::Orb, AuraMood::Calm, 0.14, false},
    {StrellState::listening(), QStringLiteral("Listening"), false, Mark::Orb, AuraMood::Listening, 0.30, true},
    {StrellState::speaking(), QStringLiteral("Listening"), false, Mark::Orb, AuraMood::Listening, 0.30, true},
    {StrellState::preparing(), QStringLiteral("Waking up"), false, Mark::Orb, AuraMood::Calm, 0.14, false},
    {StrellState::transcribing(), QStringLiteral("Writing"), false, Mark::Orb, AuraMood::Writing, 0.28, false},
    {StrellState::inserting(), QStringLiteral("Done"), false, Mark::Done, AuraMood::Calm, 0.14, false},
    {StrellState::announcing(QStringLiteral("Ready")), QStringLiteral("Ready"), false, Mark::Done, AuraMood::Calm, 0.24,
     false},
    {StrellState::announcing(kWarning), kWarning, false, Mark::AmberDot, AuraMood::Attention, 0.24, false},
    {StrellState::error(kError), kError, false, Mark::AmberDot, AuraMood::Attention, 0.24, false},
};

TEST_F(StrellHUDTest, EachStateShowsItsLabelMarkMoodGlowAndHint)
{
    for (const StateCase &c : kStates) {
        SCOPED_TRACE(c.state.describe().toStdString());
        // Hands-free is on for each row, so whether the hint shows depends on the state alone.
        auto view = made(c.state, true);
        HudPill &pill = *view->pill();

        EXPECT_EQ(view->labelText(), c.label);
        EXPECT_EQ(view->labelDimmed(), c.dimmed);
        ASSERT_NE(pill.label(), nullptr);
        EXPECT_EQ(pill.label()->text(), c.label);
        EXPECT_EQ(pill.label()->maxLines(), 2);
        EXPECT_EQ(view->mark(), c.mark);
        EXPECT_EQ(view->mood(), c.mood);
        EXPECT_DOUBLE_EQ(view->glowOpacity(), c.glow);
        EXPECT_EQ(view->showsHint(), c.hint);

        // What is drawn: the orb (in the state's mood), the done mark or neither; the hint.
        EXPECT_EQ(pill.orb()->isVisibleTo(&pill), c.mark == Mark::Orb);
        EXPECT_EQ(pill.doneMark()->isVisibleTo(&pill), c.mark == Mark::Done);
        // The orb's mood is compared only where the orb is drawn. For the done mark and the amber
        // dot, view->mood() and the glow carry the mood.
        if (c.mark == Mark::Orb) {
            EXPECT_EQ(pill.orb()->mood(), c.mood);
        }
        EXPECT_EQ(pill.hint()->isVisibleTo(&pill), c.hint);
        // One element for assistive technology, its parts combined into its name.
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&pill);
        // The pill must speak for its parts, since it reports no children: while listening
        // hands-free its name is "Listening, Hands-free", at idle just "Hold right Ctrl".
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), c.hint ? c.label + QStringLiteral(", Hands-free") : c.label);
        EXPECT_EQ(element->childCount(), 0);

        const QImage image = renderOnBlack(*view);
        // markFrame() is in the pill's coordinates and the image in the view's, hence the mapping.
        const QPoint markCenter = pill.mapTo(view.get(), pill.markFrame().center().toPoint());
        if (c.mark == Mark::AmberDot) {
            EXPECT_TRUE(looksLike(image.pixelColor(markCenter), QColor(0xF6, 0xB5, 0x44), 3));
        }
        // The glow alone: the mood's tint at its centre, at the state's opacity (a little less
        // where the blur thins it).
        QImage glow(pill.size(), QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground the alpha of a pixel is the glow's own opacity, which the bounds
        // below rely on.
        glow.fill(Qt::transparent);
        {
            QPainter painter(&glow);
            pill.paintGlow(painter);
        }
        const QColor centre = glow.pixelColor(pill.glowRect().center().toPoint());
        QColor opaque = centre;
        // With the alpha made full, only the colour is compared with the tint; the opacity is
        // checked on its own below.
        opaque.setAlpha(255);
        // Blurred in 8-bit premultiplied passes, a faint pixel's colour is rounded by several levels
        // (the moods' tints lie 50 and more apart).
        const int rounding = centre.alpha() < 64 ? 12 : 5;
        EXPECT_TRUE(looksLike(opaque, ui::auraTint(c.mood), rounding));
        // For listening, at 0.30, the centre may lie between 0.18 and 0.31: the blur may thin the
        // glow, but nothing may make it stronger than the state's opacity beyond rounding.
        EXPECT_LE(centre.alphaF(), c.glow + 0.01);
        EXPECT_GE(centre.alphaF(), 0.6 * c.glow);
    }
}

TEST_F(StrellHUDTest, TheGlowSitsSevenPointsLowAndGrowsWithTheVoice)
{
    auto view = made(StrellState::listening());
    HudPill &pill = *view->pill();
    // Taken once before the loop: the voice moves the glow but must leave the pill's own rectangle
    // as the measure for each level.
    const QRectF rest = pill.pillRect();
    for (const double level : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(level);
        view->setLevel(level);
        const QRectF glow = pill.glowRect();
        EXPECT_EQ(glow.center(), rest.center() + QPointF(0, 7));
        // At level 0.5 the glow is 0.92 of the pill's width and 0.77 of its height, with an
        // opacity of 0.525. It grows about its centre, which stays 7 below the pill's.
        EXPECT_NEAR(glow.width(), rest.width() * (0.86 + 0.12 * level), 1e-9);
        EXPECT_NEAR(glow.height(), rest.height() * (0.62 + 0.30 * level), 1e-9);
        EXPECT_NEAR(view->glowOpacity(), 0.30 + 0.45 * level, 1e-9);
        EXPECT_DOUBLE_EQ(pill.orb()->level(), level);
    }
}

TEST_F(StrellHUDTest, TheIdleLabelIsDimmedWhite)
{
    // The brightest pixel of the label: white at 60 % over the glass, against full white.
    const auto brightest = [this](const StrellState &state) {
        auto view = made(state);
        const QImage image = renderOnBlack(*view);
        const QRect label = view->pill()->labelFrame().translated(view->pill()->pos()).toAlignedRect();
        // The label's pixels are compared with the dark colour of the glass, and the one farthest
        // from it is the fullest part of a letter, free of edge smoothing.
        return farthestFrom(image, label, QColor(0x0E, 0x0E, 0x11)).lightness();
    };
    const int idle = brightest(StrellState::idle());
    const int listening = brightest(StrellState::listening());
    EXPECT_GT(listening, 240);
    // White at 60 % over glass of lightness 15 gives 0.6 * 255 + 0.4 * 15, about 159, which lies
    // between the two bounds for idle.
    EXPECT_LT(idle, 180);
    EXPECT_GT(idle, 130);
}

TEST_F(StrellHUDTest, SpeakingNamesTheApplicationOnlyInTheInApplicationBuildOutsidePractice)
{
    struct Case {
        bool inApp;
        bool practice;
        std::optional<QString> app;
        QString label;
    };
    // The first row meets all three conditions: the in-application build, no practice and a known
    // application. Each later row breaks one of them and must fall back to "Listening".
    const Case cases[] = {
        {true, false, QStringLiteral("Mousepad"), QStringLiteral("Writing in Mousepad")},
        {true, false, std::nullopt, QStringLiteral("Listening")},
        {true, true, QStringLiteral("Mousepad"), QStringLiteral("Listening")},
        {false, false, QStringLiteral("Mousepad"), QStringLiteral("Listening")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        StrellHUD view(StrellState::speaking());
        // The state is set in the constructor and the conditions follow, so each setter has to
        // refresh the label. Both the view's text and the one in the pill's widget are checked for
        // that.
        view.setTranscribesInAppBuild(c.inApp);
        view.setDictatingIntoPractice(c.practice);
        view.setDictatingInto(c.app);
        EXPECT_EQ(view.labelText(), c.label);
        EXPECT_EQ(view.pill()->label()->text(), c.label);
    }
}

TEST_F(StrellHUDTest, TheLabelKeepsFortyToThreeHundredTwentyPointsAndTwoLines)
{
    const QString longText =
        QStringLiteral("No microphone could be opened: the sound server does not answer or has no input device.");
    // The short text would need less than the minimum and is widened to 40. The long one is held
    // at 320 and has to wrap, which takes exactly the two lines allowed.
    for (const auto &[text, wide] : {std::pair{QStringLiteral("OK"), false}, std::pair{longText, true}}) {
        SCOPED_TRACE(text.toStdString());
        auto view = made(StrellState::error(text));
        const QRectF label = view->pill()->labelFrame();
        if (wide) {
            EXPECT_EQ(label.width(), 320);
            EXPECT_EQ(view->pill()->label()->lineCount(320), 2);
        } else {
            EXPECT_EQ(label.width(), 40);
        }
        // Within the pill, which is 46 high.
        EXPECT_TRUE(view->pill()->pillRect().contains(label)) << label.height();
        // The height is fixed: a label of two lines has to fit into the same 46 as a label of one.
        EXPECT_EQ(view->pillRect().height(), 46);
    }
}

TEST_F(StrellHUDTest, TheHintShowsOnlyWhileRecordingHandsFree)
{
    auto view = made(StrellState::listening(), true);
    // The reference is kept across the state changes below, so the pill must hide and show this
    // one widget and not make a new one.
    HandsFreeHint &hint = *view->pill()->hint();
    EXPECT_TRUE(hint.isVisibleTo(view->pill()));
    EXPECT_EQ(hint.key(), QStringLiteral("right Ctrl"));
    EXPECT_EQ(hint.toolTip(), ui::plainToolTip(QStringLiteral("Hands-free. Press right Ctrl to finish.")));
    EXPECT_EQ(hint.accessibleName(), QStringLiteral("Hands-free"));
    // Inside the pill, at its trailing end.
    const QRectF pill = view->pill()->pillRect();
    // QRect::right() is the last pixel inside, one less than the edge, hence the + 1. The
    // tolerance allows for the widget sitting on whole pixels.
    EXPECT_NEAR(hint.geometry().right() + 1, pill.right() - HudPill::kTrailing, 1.0);

    for (const StrellState &state : {StrellState::preparing(), StrellState::transcribing()}) {
        SCOPED_TRACE(state.describe().toStdString());
        view->setState(state);
        advance(2.0);
        EXPECT_FALSE(view->showsHint());
        EXPECT_FALSE(hint.isVisibleTo(view->pill()));
    }
    // Hands-free is not set again here: the view must have kept it through the two states that
    // hide the hint. Only setHandsFree(false) below ends it while recording goes on.
    view->setState(StrellState::speaking());
    advance(2.0);
    EXPECT_TRUE(hint.isVisibleTo(view->pill()));
    view->setHandsFree(false);
    advance(2.0);
    EXPECT_FALSE(hint.isVisibleTo(view->pill()));
}

TEST_F(StrellHUDTest, TheVoiceLevelIsTheLoudestOfTheLastThreeWhileRecording)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        QList<float> levels;
        double level;
    };
    // In "last three" the 0.9 is too old to count, and the loudest of 0.1, 0.3 and 0.2 is 0.3. The
    // result is held between 0 and 1, and a value that is not a number is passed over without
    // spoiling its neighbours.
    const Case cases[] = {
        {"none", {}, 0},
        {"one", {0.4f}, 0.4f},
        {"last three", {0.9f, 0.1f, 0.3f, 0.2f}, 0.3f},
        {"above 1", {0.2f, 1.7f}, 1.0},
        {"all negative", {-0.5f, -0.1f, -0.2f}, 0},
        {"not a number", {0.1f, nan, 0.2f}, 0.2f},
        {"only not a number", {nan}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StrellHUD view(StrellState::listening());
        view.setLevels(c.levels);
        EXPECT_NEAR(view.voiceLevel(), c.level, 1e-6);
        view.setState(StrellState::transcribing());
        // The levels were not cleared; the state alone brings the voice level to 0 once recording
        // ends.
        EXPECT_EQ(view.voiceLevel(), 0);
    }
    // Without any levels the glow stays at its resting opacity for recording, 0.30, and the orb
    // lies still.
    StrellHUD empty(StrellState::speaking());
    empty.setLevels({});
    EXPECT_DOUBLE_EQ(empty.glowOpacity(), 0.30);
    EXPECT_EQ(empty.pill()->orb()->level(), 0);
}

TEST_F(StrellHUDTest, TheBubbleShowsOnlyForAPreviewWhileRecordingOrWritingOutsidePracticeWithRoom)
{
    struct Case {
        const char *name;
        StrellState state;
        QString preview;
        bool practice;
        bool inApp;
        bool small;
        bool shown;
    };
    const QString words = QStringLiteral("meet on Thursday");
    // The first three rows show the bubble, in the recording and writing states. Each later row
    // changes one thing: the preview is empty, the state is another one, or practice, the
    // in-application build or the small edition is on.
    const Case cases[] = {
        {"listening", StrellState::listening(), words, false, false, false, true},
        {"speaking", StrellState::speaking(), words, false, false, false, true},
        {"transcribing", StrellState::transcribing(), words, false, false, false, true},
        {"empty", StrellState::speaking(), QString(), false, false, false, false},
        {"preparing", StrellState::preparing(), words, false, false, false, false},
        {"inserting", StrellState::inserting(), words, false, false, false, false},
        {"idle", StrellState::idle(), words, false, false, false, false},
        {"error", StrellState::error(kError), words, false, false, false, false},
        {"practice", StrellState::speaking(), words, true, false, false, false},
        {"in-application build", StrellState::speaking(), words, false, true, false, false},
        {"small edition", StrellState::speaking(), words, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StrellHUD view(StrellState::idle());
        view.setTranscribesInAppBuild(c.inApp);
        view.setSmallEdition(c.small);
        view.setDictatingIntoPractice(c.practice);
        // The preview comes while the view is idle, so the bubble has to appear from the change of
        // state with text the view already holds.
        view.setLivePreview(c.preview, 3);
        view.setState(c.state);
        advance(2.0);
        EXPECT_EQ(view.showsBubble(), c.shown);
        EXPECT_EQ(view.bubble()->isVisibleTo(&view), c.shown);
        // The room depends on the build and the edition only. Practice or an empty preview hides
        // the bubble but keeps its space, so the view does not change size as previews come and
        // go.
        EXPECT_EQ(view.reservesTranscriptSpace(), !c.inApp && !c.small);
        if (c.shown) {
            EXPECT_EQ(view.bubble()->text(), words);
            // 11 points above the pill, 468 wide.
            const QRect bubble = view.bubble()->bubbleRect().translated(view.bubble()->pos());
            // QRect::bottom() is the last row inside the bubble, so one more gives its lower edge,
            // and the spacing from there must end at the pill's top.
            EXPECT_EQ(bubble.bottom() + 1 + StrellHUD::kSpacing, view.pillRect().top());
            EXPECT_EQ(bubble.width(), 468);
        }
    }
}

TEST_F(StrellHUDTest, AViewWithoutRoomForTheBubbleIsThePillHigh)
{
    StrellHUD reserving(StrellState::idle());
    EXPECT_EQ(reserving.sizeHint(), QSize(468, StrellHUD::reservedHeight()).grownBy(StrellHUD::kRoom));
    // In a column with room for the bubble the pill sits at the bottom. Without that room the
    // column is just as high as the pill, so the pill is at its top as well.
    EXPECT_EQ(reserving.pillRect().bottom(), reserving.columnRect().bottom());

    for (const bool inApp : {true, false}) {
        StrellHUD view(StrellState::idle());
        int changes = 0;
        QObject::connect(&view, &StrellHUD::fittingSizeChanged, &view, [&changes] { ++changes; });
        view.setTranscribesInAppBuild(inApp);
        view.setSmallEdition(!inApp);
        // Both settings start off, so in each round one setter changes its value and the other
        // repeats it. A single signal shows that a setter given the value it already has stays
        // quiet, and that turning on either setting is enough to give up the room.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(view.sizeHint(), QSize(468, 46).grownBy(StrellHUD::kRoom));
        EXPECT_EQ(view.columnRect(), QRect(StrellHUD::kRoom.left(), StrellHUD::kRoom.top(), 468, 46));
        EXPECT_EQ(view.pillRect().top(), view.columnRect().top());
    }
}

TEST_F(StrellHUDTest, APreviewPastElevenHundredCharactersShowsItsEndAfterAnEllipsis)
{
    QString text = QStringLiteral("start ");
    while (text.size() < 1500)
        text += QStringLiteral("word ");
    // The text is now 1504 characters long: 6 for "start ", 299 times 5, and 3. Its last 1100
    // begin at index 404, on the "d" of a "word", so the cut moves on past the next space to 406
    // and keeps 1098.
    text += QStringLiteral("end");
    StrellHUD view(StrellState::speaking());
    // All of the text counts as settled, so what is kept lands in the head and the tail is empty.
    view.setLivePreview(text, int(text.size()));
    advance(2.0);
    const LivePreview::Parts parts = view.bubble()->parts();
    EXPECT_TRUE(parts.truncated);
    EXPECT_TRUE(parts.head.startsWith(QStringLiteral("\u2026word ")));
    EXPECT_TRUE(parts.head.endsWith(QStringLiteral("word end")));
    // The limit of 1100 characters and the ellipsis, which is not counted in it.
    EXPECT_LE(parts.head.size() + parts.tail.size(), 1101);
    // The bubble of the longest text fits in the reserved column.
    EXPECT_GE(view.bubble()->bubbleRect().translated(view.bubble()->pos()).top(), view.columnRect().top());
}

TEST(StrellHUDReservedHeight, IsTheBubblePlusSpacingAndPillRoundedUpElse417)
{
    // 600.2 + 11 + 46 is 657.2, rounded up to 658 so that the bubble is not clipped by a fraction;
    // 600 gives exactly 657. A height that is zero, negative, infinite or not a number cannot be a
    // measured bubble and yields the fixed 417.
    EXPECT_EQ(StrellHUD::reservedHeightFor(600.2), 658);
    EXPECT_EQ(StrellHUD::reservedHeightFor(600), 657);
    for (const double failed :
         {0.0, -4.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(StrellHUD::reservedHeightFor(failed), 417) << failed;
}

TEST_F(StrellHUDTest, TheReservedHeightIsMeasuredFromTheTallestBubble)
{
    // 220 times 5 characters is exactly 1100, the longest text that is shown without a cut, made
    // of wide letters so that it wraps into many lines.
    const QString tallest = QStringLiteral("mmmm ").repeated(220);
    const double bubble = LivePreview::heightFor(tallest, 1100);
    // A failed measurement would send reservedHeight() to its fixed fallback, and the formula
    // below would no longer describe it.
    ASSERT_GT(bubble, 46);
    EXPECT_EQ(StrellHUD::reservedHeight(), int(std::ceil(bubble + 11 + 46)));
}

TEST_F(StrellHUDTest, AnErrorOrAWarningNudgesThePill8Minus6Then3Then0At70msSteps)
{
    for (const StrellState &state : {StrellState::error(kError), StrellState::announcing(kWarning)}) {
        SCOPED_TRACE(state.describe().toStdString());
        auto view = made(StrellState::transcribing());
        // Taken while "Writing" is shown. The pill must come back to this x under the new state
        // although its label has another length.
        const int restX = view->pill()->x();
        view->setState(state);
        EXPECT_TRUE(view->isNudging());
        // shake() is the offset the current step aims for and jumps at once: 8 from the start, -6
        // at 70 ms, 3 at 140 ms and 0 at 210 ms. The nudge itself ends at 280 ms, after the last
        // step has had its time too.
        EXPECT_EQ(view->shake(), 8);
        advance(0.069);
        EXPECT_EQ(view->shake(), 8);
        advance(0.001);
        EXPECT_EQ(view->shake(), -6);
        advance(0.070);
        EXPECT_EQ(view->shake(), 3);
        advance(0.070);
        EXPECT_EQ(view->shake(), 0);
        EXPECT_TRUE(view->isNudging()); // the last wait
        advance(0.070);
        EXPECT_FALSE(view->isNudging());
        advance(1.0);
        // shownShake() is the animated offset that follows those steps, so it needs extra time
        // after the last one to come to rest.
        EXPECT_EQ(view->shownShake(), 0);
        EXPECT_EQ(view->pill()->x(), restX);
    }
}

TEST_F(StrellHUDTest, TheNudgeMovesThePillSideways)
{
    auto view = made(StrellState::transcribing());
    const int restX = view->pill()->x();
    view->setState(StrellState::error(kError));
    // Still within the first step, when the offset is on its way to 8. The test asks only for more
    // than 2, so it does not depend on the exact curve.
    advance(0.05);
    EXPECT_GT(view->shownShake(), 2);
    // The offset is fractional but a widget sits on whole pixels, so the pill moves by the rounded
    // value.
    EXPECT_EQ(view->pill()->x(), restX + int(std::lround(view->shownShake())));
}

TEST_F(StrellHUDTest, OnlyAnErrorOrAWarningNudgesAndNotTheFirstState)
{
    const StrellState calm[] = {StrellState::announcing(QStringLiteral("Ready")), StrellState::inserting(),
                                StrellState::idle(), StrellState::listening()};
    for (const StrellState &state : calm) {
        SCOPED_TRACE(state.describe().toStdString());
        auto view = made(StrellState::transcribing());
        view->setState(state);
        EXPECT_FALSE(view->isNudging());
        EXPECT_EQ(view->shake(), 0);
    }
    // Built in the error state, the view has had no change of state, and only a change sets off
    // the nudge.
    StrellHUD first(StrellState::error(kError));
    EXPECT_FALSE(first.isNudging());
}

TEST_F(StrellHUDTest, ThePillArrivesOnlyFromOutsideListeningSpeakingAndPreparing)
{
    struct Case {
        StrellState from;
        StrellState to;
        bool arrives;
    };
    // An arrival needs both ends: the new state is listening, speaking or preparing, and the old
    // one is none of these. Rows four to one another within that group fail on the old state, and
    // the last three fail on the new one.
    const Case cases[] = {
        {StrellState::idle(), StrellState::listening(), true},
        {StrellState::idle(), StrellState::preparing(), true},
        {StrellState::announcing(QStringLiteral("Ready")), StrellState::listening(), true},
        {StrellState::error(kError), StrellState::speaking(), true},
        {StrellState::transcribing(), StrellState::listening(), true},
        {StrellState::inserting(), StrellState::preparing(), true},
        {StrellState::listening(), StrellState::speaking(), false},
        {StrellState::listening(), StrellState::preparing(), false},
        {StrellState::preparing(), StrellState::listening(), false},
        {StrellState::speaking(), StrellState::listening(), false},
        {StrellState::idle(), StrellState::transcribing(), false},
        {StrellState::listening(), StrellState::transcribing(), false},
        {StrellState::idle(), StrellState::error(kError), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from.describe().toStdString() + " to " + c.to.describe().toStdString());
        auto view = made(c.from);
        EXPECT_FALSE(view->isArriving());
        view->setState(c.to);
        EXPECT_EQ(view->isArriving(), c.arrives);
        // arrived() holds right after the change in each row, even while the arrival still runs,
        // so it cannot be used to wait for the end; isArriving() and arrivalProgress() tell that.
        EXPECT_TRUE(view->arrived());
        if (c.arrives) {
            // A tick of no length runs the clock's work without letting time pass, so the progress
            // is seen at its very start.
            advance(0);
            EXPECT_LT(view->arrivalProgress(), 0.1);
        }
        advance(2.0);
        EXPECT_FALSE(view->isArriving());
        EXPECT_EQ(view->arrivalProgress(), 1.0);
    }
    // The first state is no change.
    StrellHUD first(StrellState::listening());
    EXPECT_FALSE(first.isArriving());
    EXPECT_TRUE(first.arrived());
}

// The outline a panel without a compositing manager cuts the view to: what it draws at least
// half opaque (HUDPanel's rule).
QImage outline(QWidget &widget)
{
    // The image starts transparent, so its alpha comes from the view's children alone. The mask
    // then turns it into one bit per pixel, which differing() reads by index.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.createAlphaMask(Qt::ThresholdAlphaDither | Qt::MonoOnly);
}

// How many pixels two outlines of one size differ in.
int differing(const QImage &a, const QImage &b)
{
    // Both images must be indexed, as outline() makes them, and of one size: the loops run over
    // the first one's width and height and read the second at the same places.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixelIndex(x, y) != b.pixelIndex(x, y) ? 1 : 0;
    return count;
}

// Every change that animates the outline ends in shapeSettled(), and the last one comes when
// the outline is the one at rest, with no later input needed. (The orb's own motion may tip a
// few smoothed edge pixels of the pill across the threshold; a change moves hundreds.)
TEST_F(StrellHUDTest, AnAnimatedOutlineSaysWhenItSettlesInItsShapeAtRest)
{
    const QString words = QStringLiteral("the quick brown fox");
    const QString more = words + QStringLiteral(" jumps over the lazy dog and keeps running across the wide field");
    struct Case {
        const char *what;
        StrellState from;
        QString preview; // before the change
        std::function<void(StrellHUD &)> change;
    };
    // Each case sets off one of the animations alone.
    const QString listening = QStringLiteral("Listening");
    // The states are picked so that nothing else moves. The arrival starts from an announcement
    // that already reads "Listening", and the nudge from one with the error's own text, so neither
    // changes the label's width. Listening to transcribing changes the width but neither arrives
    // nor nudges.
    const Case cases[] = {
        {"the arrival",
         StrellState::announcing(listening),
         {},
         [](StrellHUD &view) { view.setState(StrellState::listening()); }},
        {"a new width",
         StrellState::listening(),
         {},
         [](StrellHUD &view) { view.setState(StrellState::transcribing()); }},
        {"the nudge",
         StrellState::announcing(kError),
         {},
         [](StrellHUD &view) { view.setState(StrellState::error(kError)); }},
        {"the bubble coming", StrellState::speaking(), {}, [&](StrellHUD &view) { view.setLivePreview(words, 3); }},
        {"the bubble growing", StrellState::speaking(), words, [&](StrellHUD &view) { view.setLivePreview(more, 3); }},
        {"the bubble going", StrellState::speaking(), words, [](StrellHUD &view) { view.setLivePreview({}, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto view = made(c.from);
        view->setLivePreview(c.preview, 3);
        advance(2.0);
        int settled = 0;
        QImage last;
        // Connected only after the starting shape has settled, so signals from setting up the case
        // are not counted. Each signal overwrites the picture, which leaves the outline as it was
        // at the last one.
        QObject::connect(view.get(), &StrellHUD::shapeSettled, view.get(), [&, shown = view.get()] {
            ++settled;
            last = outline(*shown);
        });

        c.change(*view);
        advance(0.05);
        const QImage during = outline(*view);
        EXPECT_EQ(settled, 0) << "the animation runs";
        advance(2.0);
        advance(2.0);
        const QImage rest = outline(*view);
        EXPECT_GT(differing(during, rest), 100) << "the animation moves the outline";
        // Without a signal the picture is still a null image that cannot be compared. The failure
        // is recorded and the loop goes on, so the remaining cases are checked too.
        if (settled == 0) {
            ADD_FAILURE() << "no shapeSettled";
            continue;
        }
        EXPECT_LE(differing(last, rest), 8) << "the last shapeSettled shows the shape at rest";
    }
}

TEST_F(StrellHUDTest, AnArrivingPillIsDrawnSmallerAndFainter)
{
    auto view = made(StrellState::idle());
    view->setState(StrellState::listening());
    advance(2.0);
    const QImage rest = renderOnBlack(*view);

    // The view goes back to idle because an arrival starts only from outside the recording states;
    // the picture at rest and the arriving one then show the same state and label.
    view->setState(StrellState::idle());
    advance(2.0);
    view->setState(StrellState::listening());
    advance(0);
    const QImage arriving = renderOnBlack(*view);

    // The glass's left end: at rest opaque glass, arriving (86 % about the bottom centre) black.
    const QRect pill = view->pillRect();
    // Shrunk to 86 % about its centre, the pill's left edge moves in by 7 % of the width, 14
    // pixels on a pill 200 wide. A point 6 pixels inside the resting edge then lies outside the
    // glass.
    const QPoint leftEnd(pill.left() + 6, pill.center().y());
    EXPECT_GT(rest.pixelColor(leftEnd).lightness(), 8);
    EXPECT_LT(arriving.pixelColor(leftEnd).lightness(), rest.pixelColor(leftEnd).lightness());
}

} // namespace
} // namespace ravlo::shell

namespace ravlo::shell {
namespace {

TEST_F(StrellHUDTest, ALayerIsPaintedOncePerSizeAndDrawnAsIfPaintedDirectly)
{
    // The rectangle reaches 2 beyond a layer of 10 by 5 on each side, so the comparison fails if
    // the layer clips its drawing to that size. Being translucent, it would also show a wrong
    // blend.
    const auto draw = [](QPainter &p) { p.fillRect(QRectF(-2, -2, 14, 9), QColor(200, 40, 40, 180)); };
    const auto direct = [&draw](QPointF at) {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(at);
        draw(p);
        return image;
    };
    // One layer serves all the calls below, and the counter rises only when it asks for its
    // content to be painted again.
    CachedLayer layer;
    int calls = 0;
    const auto cached = [&](QSizeF size, QPointF at) {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        layer.paint(p, size, at, 3, [&](QPainter &inner) {
            ++calls;
            draw(inner);
        });
        return image;
    };
    EXPECT_EQ(cached(QSizeF(10, 5), QPointF(6, 4)), direct(QPointF(6, 4)));
    EXPECT_EQ(cached(QSizeF(10, 5), QPointF(11, 9)), direct(QPointF(11, 9))); // moved: drawn again only
    EXPECT_EQ(calls, 1);
    // Only the width differs, and that is enough to paint afresh. The picture is dropped, as the
    // count alone matters here; the layer's own count must agree with it.
    cached(QSizeF(12, 5), QPointF(6, 4));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(layer.renders(), 2);
}

} // namespace
} // namespace ravlo::shell
