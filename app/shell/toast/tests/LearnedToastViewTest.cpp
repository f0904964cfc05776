// The toast's view: what a learned and a noted pair show and where, what assistive technology
// is told, how it looks (probed in its pixels), how long words are kept to one line, and how it
// springs in.

#include <shell/toast/DarkPillButton.h>
#include <shell/toast/LearnedToastView.h>
#include <shell/toast/NotedRing.h>
#include <shell/toast/ToastCard.h>
#include <shell/toast/ToastWords.h>
#include <ui/testing/Probes.h>
#include <ui/tokens/AuraMood.h>
#include <ui/tokens/ColorPair.h>
#include <ui/tokens/PlainText.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/surfaces/ScaleFadeEffect.h>

#include <QAccessible>

#include <algorithm>

namespace ravlo::shell {
namespace {

using namespace ui::testing;

// The tests build a LearnedToastView directly, without a controller or panel, and check it through
// its geometry, its accessible interface and its rendered pixels. rested() gives a view whose
// spring has ended, inView() turns a part's own coordinates into positions in the rendered image,
// and renderOnBlack() makes the shades of white computable. The clock moves only through
// advance(), so a view can also be caught halfway through its spring.
class LearnedToastViewTest : public UiTest {
protected:
    // The view at rest, as it is once it has appeared.
    std::unique_ptr<LearnedToastView> rested(const QString &heard, const QString &meant, bool noted)
    {
        auto view = std::make_unique<LearnedToastView>(heard, meant, noted);
        view->appear();
        // Well past the end of the spring. Before appear() the view draws nothing, so both steps
        // are needed to get pixels worth probing.
        advance(2.0);
        return view;
    }

    // `rect` of a part of the card, in the view's coordinates.
    static QRect inView(const LearnedToastView &view, const QWidget *part, const QRectF &rect)
    {
        // mapTo() on the part's origin gives its offset in the view, whatever lies between them.
        // Fractional edges are then widened to whole pixels: a box from 10.4 to 12.2 covers pixels
        // 10 to 12.
        return rect.translated(part->mapTo(&view, QPoint(0, 0))).toAlignedRect();
    }
    static QRect inView(const LearnedToastView &view, const QWidget *part)
    {
        return inView(view, part, QRectF(part->rect()));
    }

    // The plain sum of the channels, from 0 for black to 765 for white. Margins in the tests are
    // on this scale, so 6 means about 2 per channel.
    static int lightness(const QColor &c) { return c.red() + c.green() + c.blue(); }

    // The view drawn over opaque black, so that every pixel is opaque and a shade of white at
    // some opacity is that blend of white with the glass beneath.
    static QImage renderOnBlack(QWidget &widget)
    {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // DrawChildren without DrawWindowBackground keeps the widget's own background from being
        // painted over the black fill.
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST_F(LearnedToastViewTest, ANotedPairShowsTheRingNoUndoAndMoreRoomOnTheTrailingSide)
{
    struct Case {
        bool noted;
        QString title;
        QString label;
        int trailing;
    };
    const Case cases[] = {
        {false, QStringLiteral("Learned"), QStringLiteral("Learned: ravlo to RAVLO"), 9},
        {true, QStringLiteral("Noted · once more and it's learned"),
         QStringLiteral("Noted: ravlo to RAVLO. Correct it once more to learn it."), 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.noted ? "noted" : "learned");
        LearnedToastView view(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), c.noted);
        EXPECT_EQ(view.words()->title(), c.title);
        EXPECT_EQ(LearnedToastView::titleFor(c.noted), c.title);
        EXPECT_EQ(view.accessibleName(), c.label);
        EXPECT_EQ(view.cardPadding(), QMargins(9, 8, c.trailing, 8));
        EXPECT_EQ(view.ring() != nullptr, c.noted);
        EXPECT_EQ(view.orb() != nullptr, !c.noted);
        EXPECT_EQ(view.undoButton() != nullptr, !c.noted);

        // The row: mark, texts and button 12 apart, centred on the card's height, inside the
        // padding; the card in its transparent room.
        const QRect card = view.cardRect();
        EXPECT_EQ(card.topLeft(), QPoint(34, 26));
        // The room is 34 on the left and 26 above the card. Out of 68 in each direction, that
        // leaves 34 on the right and 42 below, where the glow falls.
        EXPECT_EQ(view.size(), card.size() + QSize(68, 68));
        EXPECT_EQ(view.sizeHint(), view.size());
        const QWidget *mark = c.noted ? static_cast<QWidget *>(view.ring()) : view.orb();
        const QRect markBox = mark->geometry(), words = view.words()->geometry();
        // The y is taken from the box itself, so this checks the left edge and the size; the loop
        // at the end checks the height at which it sits.
        EXPECT_EQ(markBox, QRect(9, markBox.y(), 28, 28));
        EXPECT_EQ(words.left(), 9 + 28 + 12);
        EXPECT_EQ(words.size(), view.words()->sizeHint());
        // The rightmost item of the row: the texts on a noted toast, the button on a learned one.
        // The trailing padding is measured from it.
        QRect last = words;
        if (DarkPillButton *undo = view.undoButton()) {
            EXPECT_EQ(undo->x(), words.x() + words.width() + 12);
            EXPECT_EQ(undo->height(), 26);
            last = undo->geometry();
        }
        // x() + width() is used because QRect::right() returns the last pixel inside, one less
        // than the edge.
        EXPECT_EQ(last.x() + last.width(), card.width() - c.trailing);
        const int rowHeight = std::max({28, words.height(), c.noted ? 0 : 26});
        EXPECT_EQ(card.height(), 8 + rowHeight + 8);
        // An item whose height differs from the card's by an odd number cannot be centred on whole
        // pixels: 26 in a card of 45 starts at 9 or 10, and its centre is half a point off.
        for (const QRect &box : {markBox, words, last})
            EXPECT_NEAR(box.y() + box.height() / 2.0, card.height() / 2.0, 0.5);
    }
}

TEST_F(LearnedToastViewTest, TheLearnedMarkIsTheLearnedOrbAtRest)
{
    LearnedToastView view(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    ui::AuraOrb *orb = view.orb();
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(orb->mood(), ui::AuraMood::Learned);
    EXPECT_EQ(orb->level(), 0.0);
    EXPECT_EQ(orb->orbSize(), 20.0);
    EXPECT_EQ(orb->frozenAt(), std::nullopt);
    // (28 - 20) / 2 = 4 on each side.
    EXPECT_EQ(orb->orbFrame(), QRectF(4, 4, 20, 20)) << "centred in its 28-point square";
}

TEST_F(LearnedToastViewTest, UndoCarriesItsHelpAndLabelAsPlainText)
{
    struct Case {
        QString heard;
        QString meant;
        QString help;
        QString label;
    };
    // The second pair looks like markup and contains ampersands; both must come through unchanged
    // in the help and in the label.
    const Case cases[] = {
        {QStringLiteral("ravlo"), QStringLiteral("RAVLO"),
         QStringLiteral("Stop changing \"ravlo\" to \"RAVLO\". You can switch it back on in Your words."),
         QStringLiteral("Undo: don't learn RAVLO")},
        {QStringLiteral("<b>a&b</b>"), QStringLiteral("A & B"),
         QStringLiteral("Stop changing \"<b>a&b</b>\" to \"A & B\". You can switch it back on in Your words."),
         QStringLiteral("Undo: don't learn A & B")},
    };
    for (const Case &c : cases) {
        LearnedToastView view(c.heard, c.meant, false);
        DarkPillButton *undo = view.undoButton();
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
        EXPECT_EQ(LearnedToastView::undoHelp(c.heard, c.meant), c.help);
        // Qt shows a tooltip as rich text when it looks like markup, so the button carries the
        // help in the form that plainToolTip() gives it, not the raw string.
        EXPECT_EQ(undo->toolTip(), ui::plainToolTip(c.help)) << "never read as markup";
        EXPECT_EQ(undo->accessibleName(), c.label);
        EXPECT_EQ(undo->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(LearnedToastViewTest, AssistiveTechnologySeesOneLabelledGroupHoldingTheUndoButton)
{
    for (const bool noted : {false, true}) {
        SCOPED_TRACE(noted ? "noted" : "learned");
        LearnedToastView view(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), noted);
        QAccessibleInterface *toast = QAccessible::queryAccessibleInterface(&view);
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->role(), QAccessible::Grouping);
        EXPECT_EQ(toast->text(QAccessible::Name),
                  LearnedToastView::accessibleLabel(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), noted));

        // The parts that must be hidden from assistive technology. The group's name already says
        // the words, so an exposed text or mark would add a second, redundant item.
        std::vector<QWidget *> decorations{view.words()};
        if (noted)
            decorations.push_back(view.ring());
        else
            decorations.push_back(view.orb());
        for (QWidget *decoration : decorations) {
            QAccessibleInterface *part = QAccessible::queryAccessibleInterface(decoration);
            ASSERT_NE(part, nullptr);
            EXPECT_TRUE(part->state().invisible) << decoration->metaObject()->className();
            EXPECT_EQ(part->role(), QAccessible::NoRole);
            EXPECT_EQ(part->childCount(), 0);
        }
        if (!noted) {
            QAccessibleInterface *undo = QAccessible::queryAccessibleInterface(view.undoButton());
            EXPECT_EQ(undo->role(), QAccessible::Button);
            EXPECT_EQ(undo->text(QAccessible::Name), QStringLiteral("Undo: don't learn RAVLO"));
        }
    }
}

TEST_F(LearnedToastViewTest, NightGlassWithTheMoodsGlowBelowAndTheTextsInTheirWhites)
{
    struct Case {
        bool noted;
        QColor tint;
    };
    const Case cases[] = {{false, ui::auraTint(ui::AuraMood::Learned)}, {true, ui::auraTint(ui::AuraMood::Calm)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.noted ? "noted" : "learned");
        auto view = rested(QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), c.noted);
        const QImage image = render(*view);
        const QRect card = view->cardRect();

        // Inside the card, below its middle (no sheen) in the trailing padding: the night glass
        // (0x0E0E11 at 0.9) over the glow, which is whole this far inside its shape.
        QColor glow = c.tint;
        glow.setAlphaF(0.22f);
        const QColor glass = ui::rgb(0x0E0E11, 0.9);
        // The glass covers 0.9 and the glow fills 0.22 of the remaining 0.1, so the pixel's
        // opacity is 0.922, or 235 of 255.
        const double alpha = 0.9 + 0.22 * 0.1;
        // Source-over mixing, with 0.022 as the glow's share. Dividing by alpha is needed because
        // pixelColor() returns colours that are not premultiplied. For a glass channel of 14 and a
        // tint channel of 255: (12.6 + 5.61) / 0.922 gives 20.
        const auto mixed = [&](int g, int t) { return int(std::lround((0.9 * g + 0.022 * t) / alpha)); };
        const QColor expectedGlass(mixed(glass.red(), glow.red()), mixed(glass.green(), glow.green()),
                                   mixed(glass.blue(), glow.blue()), int(std::lround(alpha * 255)));
        // Five points in from the right edge lies within the trailing padding of both kinds, 9 and
        // 18, so neither text nor button covers the pixel.
        const QPoint inside(card.x() + card.width() - 5, card.y() + card.height() / 2 + 6);
        EXPECT_TRUE(looksLike(image.pixelColor(inside), expectedGlass, 3));

        // Below the card the glow shows in the mood's tint; above it there is next to nothing.
        const QColor below = image.pixelColor(card.center().x(), card.y() + card.height() + 8);
        const QColor above = image.pixelColor(card.center().x(), card.y() - 8);
        EXPECT_GT(below.alpha(), 20) << describe(below);
        EXPECT_LT(above.alpha(), 8) << describe(above);
        // The glow is faint out here, so the hue is judged by the distance between two channels
        // and not by an exact colour.
        if (c.noted) {
            EXPECT_GT(below.blue(), below.red() + 20) << "violet: " << describe(below);
        } else {
            EXPECT_GT(below.red(), below.blue() + 60) << "amber: " << describe(below);
        }

        // The meant word in white.
        const ToastWords *words = view->words();
        // Letter edges are antialiased and their position depends on the font, so the whole box is
        // searched for a solid pixel instead of probing a fixed one.
        EXPECT_TRUE(looksLike(strongest(image, inView(*view, words, words->meantBox())), QColor(255, 255, 255), 12));
    }
}

TEST_F(LearnedToastViewTest, TheTitleHeardWordStrikeAndArrowAreDrawnInTheirShadesOfWhite)
{
    // Probed on a noted pair, whose ring leaves the glass beside the texts clean.
    auto view = rested(QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), true);
    const QImage image = renderOnBlack(*view);
    const ToastWords *words = view->words();
    // The glass on the row of a probe, just before the texts.
    const auto glassAt = [&](int y) { return image.pixelColor(inView(*view, words).x() - 5, y); };
    // The expected colour of white ink at this opacity on that row. On a glass channel of 14, 0.55
    // gives 14 + 0.55 * 241, about 147.
    const auto shade = [&](int y, double opacity) { return blend(glassAt(y), QColor(Qt::white), opacity); };

    const QRect title = inView(*view, words, QRectF(0, 0, words->width(), words->titleHeight()));
    EXPECT_TRUE(
        looksLike(farthestFrom(image, title, glassAt(title.center().y())), shade(title.center().y(), 0.55), 10));

    // The heard word above its strike.
    const QRect strike = inView(*view, words, words->strikeBox());
    // The row probes below need the strike to fill exactly one row. A box lying across a pixel
    // boundary would be widened to two rows by inView() and stop the test here.
    ASSERT_EQ(strike.height(), 1);
    const QRect heard = inView(*view, words, words->heardBox());
    // The height leaves out the strike and the row just above it. Where the strike crosses a
    // letter the two whites add up, and that lighter pixel would be taken for the word's own
    // shade.
    const QRect upper(heard.x(), heard.y(), heard.width(), strike.y() - 1 - heard.y());
    EXPECT_TRUE(
        looksLike(farthestFrom(image, upper, glassAt(upper.center().y())), shade(upper.center().y(), 0.45), 10));

    // The strike crosses the whole word, at least as light as white at 40 % everywhere.
    const QColor strikeShade = shade(strike.y(), 0.40);
    // The end pixels are skipped, as the strike may cover them only in part. The check is a lower
    // bound because a letter beneath the strike makes a pixel lighter.
    for (int x = strike.x() + 1; x < strike.x() + strike.width() - 1; ++x)
        EXPECT_GE(lightness(image.pixelColor(x, strike.y())), lightness(strikeShade) - 6) << "at x " << x;
    // Between the letters it is the strike alone.
    int strikeOnly = 0;
    // The bound above would also accept a strike that is too light. Counting pixels that match the
    // 40 % shade closely, in the gaps between letters, pins the shade itself.
    for (int x = strike.x() + 1; x < strike.x() + strike.width() - 1; ++x)
        strikeOnly += near(image.pixelColor(x, strike.y()), strikeShade, 3) ? 1 : 0;
    EXPECT_GT(strikeOnly, 3);

    // The arrow: lighter than the glass, never lighter than white at 40 %.
    const QRect arrow = inView(*view, words, words->arrowBox());
    // The symbol is small and its strokes may not fill a whole pixel, so its ink is held between
    // two bounds instead of being matched to one shade.
    const QColor arrowInk = farthestFrom(image, arrow, glassAt(arrow.center().y()));
    EXPECT_GT(lightness(arrowInk), lightness(glassAt(arrow.center().y())) + 60) << describe(arrowInk);
    EXPECT_LE(lightness(arrowInk), lightness(shade(arrow.center().y(), 0.40)) + 6) << describe(arrowInk);

    // The ring: white at 55 % on its line, the glass at its centre.
    const NotedRing *ring = view->ring();
    const QRectF frame = ring->ringFrame();
    // A rectangle without size becomes, by its top left corner, the pixel that contains the point.
    // 0.75 below the frame's top is meant to land on the ring's line.
    const QPoint onLine = inView(*view, ring, QRectF(frame.center().x(), frame.top() + 0.75, 0, 0)).topLeft();
    const QPoint centre = inView(*view, ring, QRectF(frame.center(), QSizeF())).topLeft();
    // Full cover by white at 55 % would add roughly 400 on this scale. 150 leaves room for a pixel
    // that the line covers in part.
    EXPECT_GT(lightness(image.pixelColor(onLine)), lightness(glassAt(onLine.y())) + 150);
    EXPECT_TRUE(looksLike(image.pixelColor(centre), glassAt(centre.y()), 3));
}

TEST_F(LearnedToastViewTest, LongWordsStayOnOneLineAndAreElidedLongestFirst)
{
    const QString longHeard = QStringLiteral("the quarterly infrastructure reliability review");
    const QString longMeant = QStringLiteral("Quarterly Infrastructure Reliability Review");
    struct Case {
        const char *name;
        QString heard;
        QString meant;
        QString shownHeard; // empty: elided
        QString shownMeant;
    };
    // An empty expectation means that the word must end in an ellipsis. The single-sided cases
    // show that the short word stays whole while the long one gives way; in "breaks", a newline
    // and a tab each become one space.
    const Case cases[] = {
        {"short", QStringLiteral("ravlo"), QStringLiteral("RAVLO"), QStringLiteral("ravlo"), QStringLiteral("RAVLO")},
        {"long meant", QStringLiteral("ravlo"), longMeant + longMeant, QStringLiteral("ravlo"), QString()},
        {"long heard", longHeard + longHeard, QStringLiteral("RAVLO"), QString(), QStringLiteral("RAVLO")},
        {"both long", longHeard, longMeant, QString(), QString()},
        {"breaks", QStringLiteral("two\nlines"), QStringLiteral("tab\there"), QStringLiteral("two lines"),
         QStringLiteral("tab here")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LearnedToastView view(c.heard, c.meant, false);
        const ToastWords *words = view.words();
        for (const auto &[shown, expected] :
             {std::pair(words->shownHeard(), c.shownHeard), std::pair(words->shownMeant(), c.shownMeant)}) {
            if (expected.isEmpty())
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            else
                EXPECT_EQ(shown, expected);
        }
        // The line starts at the widget's left edge, so the right edge of its last part is its
        // whole width. The 0.01 absorbs floating-point error.
        EXPECT_LE(words->meantBox().right(), ToastWords::kMaxLineWidth + 0.01);
        EXPECT_EQ(words->height(), view.words()->sizeHint().height()) << "one line, whatever the words";
        // From left to right: the card's transparent room (68 for both sides), padding, mark, gap,
        // the widest line, 1 for rounding a fractional width up, gap, button, padding. That is 459
        // plus the button's width.
        EXPECT_LE(view.width(),
                  68 + 9 + 28 + 12 + int(ToastWords::kMaxLineWidth) + 1 + 12 + view.undoButton()->width() + 9);
    }
}

TEST_F(LearnedToastViewTest, ItSpringsInFromSmallerBlurredAndTransparentAnchoredAtTheCardsBottom)
{
    LearnedToastView view(QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), false);
    const QImage before = render(view);
    EXPECT_FALSE(view.isShown());
    EXPECT_EQ(strongest(before, before.rect()).alpha(), 0) << "nothing shows before it appears";

    // A second view with the same words, and so the same layout, serves as the reference while
    // `view` is still to be caught in motion.
    auto rest = rested(QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), false);
    const QImage atRest = render(*rest);
    const QRect card = view.cardRect();
    const int middle = card.center().y();
    // Looks down a single column through the card's centre. The result of inkExtent() is
    // dereferenced unchecked, so the image must have ink in that column.
    const auto cardBottom = [&](const QImage &image) {
        return inkExtent(image, QRect(card.center().x(), 0, 1, image.height()), Qt::Vertical)->second;
    };
    // The columns of the middle row at least half as opaque as the card is there: the card
    // whatever its opacity, without the faint shadow beside it.
    const auto cardWidth = [&](const QImage &image) {
        const QRect row(0, middle, image.width(), 1);
        // Half of the row's own strongest alpha, so the threshold falls along with the view's
        // opacity. A fixed one would make the card seem narrower while it is still transparent.
        const int half = strongest(image, row).alpha() / 2;
        return extent(image, row, Qt::Horizontal, [half](const QColor &c) { return c.alpha() >= half; });
    };

    view.appear();
    EXPECT_TRUE(view.isShown());
    EXPECT_TRUE(view.isAppearing());
    advance(0.15);
    const double progress = view.appearProgress();
    // Makes sure that the spring is caught in motion. Near either end, the comparisons with the
    // view at rest would say little.
    ASSERT_GT(progress, 0.2);
    ASSERT_LT(progress, 0.9);
    const QImage during = render(view);
    const auto restSpan = cardWidth(atRest), duringSpan = cardWidth(during);
    ASSERT_TRUE(restSpan && duringSpan);
    const double scale = double(duringSpan->second - duringSpan->first) / (restSpan->second - restSpan->first);
    // The scale runs from 0.86 to 1 with the progress: at 0.5 it is 0.93. The tolerance covers
    // spans measured in whole pixels.
    EXPECT_NEAR(scale, 0.86 + 0.14 * progress, 0.02);
    EXPECT_NEAR((duringSpan->first + duringSpan->second) / 2.0, (restSpan->first + restSpan->second) / 2.0, 1.0)
        << "centred across";
    // Scaling about the bottom edge leaves that edge in place; scaling about the centre would lift
    // it.
    EXPECT_NEAR(cardBottom(during), cardBottom(atRest), 2) << "anchored at the bottom";
    EXPECT_LT(strongest(during, card).alpha(), strongest(atRest, card).alpha()) << "still partly transparent";

    advance(2.0);
    EXPECT_FALSE(view.isAppearing());
    EXPECT_EQ(view.appearProgress(), 1.0);
    EXPECT_FALSE(view.appearEffect()->isEnabled()) << "at rest it is drawn without the effect";
    // Compared pixel for pixel, without a tolerance, though `rest` appeared two seconds earlier:
    // once the spring is over, nothing of it may remain in the drawing.
    EXPECT_EQ(render(view), render(*rest));
}

} // namespace
} // namespace ravlo::shell
