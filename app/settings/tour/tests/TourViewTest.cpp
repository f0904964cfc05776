// The tour's card and its view offscreen on the manual clock: the card of each kind of trigger,
// the view always dark with its texts, Skip kept in place but absent, Start dictating, the glow
// following the demonstration, and a new trigger changing the card at once.

#include <settings/tour/KeyCap.h>
#include <settings/tour/KeyDemo.h>
#include <settings/tour/TourGlow.h>
#include <settings/tour/TourView.h>

#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/buttons/EmberButton.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/text/TextBlock.h>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::settings {
namespace {

using Card = TourView::Card;

class TourViewTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        view.reset();
        ui::ThemeMode::setSystemDark(false);
        UiTest::TearDown();
    }

    // The view shown at its size, its entrance over.
    void make(const Trigger &trigger)
    {
        view = std::make_unique<TourView>(trigger);
        QObject::connect(view.get(), &TourView::finished, [this] { ++finished; });
        QObject::connect(view.get(), &TourView::litChanged, [this](bool value) { lit.push_back(value); });
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        advance(0.05);
        advance(1.0);
    }

    QStringList capLabels() const
    {
        QStringList labels;
        for (const KeyCap *cap : view->demo()->caps())
            labels << cap->label();
        return labels;
    }

    std::unique_ptr<TourView> view;
    int finished = 0;
    std::vector<bool> lit; // each change of `lit`
};

TEST(TourCard, TheTourHasOneCardThatTeachesTheTrigger)
{
    const QString tail = QStringLiteral(", and the text appears where your cursor is.");
    const std::tuple<Trigger, QString, QString> cases[] = {
        {Trigger::fnHold, QStringLiteral("Hold right Ctrl, then talk"), QStringLiteral("Let go") + tail},
        {Trigger::fnDoubleTap, QStringLiteral("Double-tap right Ctrl, then talk"),
         QStringLiteral("Tap right Ctrl again") + tail},
        {Trigger::rightOptionHold, QStringLiteral("Hold right Alt, then talk"), QStringLiteral("Let go") + tail},
        {Trigger::controlOptionD, QStringLiteral("Press Ctrl+Alt+D, then talk"),
         QStringLiteral("Press Ctrl+Alt+D again") + tail},
    };
    for (const auto &[trigger, title, body] : cases) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(Card::all(trigger), (QList<Card>{Card{title, body, {}, trigger}}));
    }
}

TEST_F(TourViewTest, TheDefaultTriggersCardShowsItsKeyItsTextsAndStartDictating)
{
    make(Trigger::fnHold);
    EXPECT_EQ(view->size(), QSize(560, 420));
    EXPECT_EQ(capLabels(), QStringList{QStringLiteral("right Ctrl")});
    EXPECT_EQ(view->title()->text(), QStringLiteral("Hold right Ctrl, then talk"));
    EXPECT_EQ(view->body()->text(), QStringLiteral("Let go, and the text appears where your cursor is."));
    EXPECT_EQ(view->startButton()->text(), QStringLiteral("Start dictating"));
    EXPECT_TRUE(view->startButton()->isLarge());
    EXPECT_EQ(view->skipButton()->text(), QStringLiteral("Skip"));

    // The demonstration's row 56 below the top, 28 above the title; the title 10 above the body.
    const QRect demo = view->demo()->geometry();
    const QRect row = view->demo()->rowRect().translated(demo.topLeft());
    EXPECT_EQ(row.top(), 56);
    EXPECT_EQ(view->title()->y() - (row.bottom() + 1), 28);
    EXPECT_EQ(view->body()->y() - view->title()->geometry().bottom() - 1, 10);
    EXPECT_EQ(QRectF(row).center().x(), 280) << "centred";
    // The body in lines at most 420 wide, centred: every line it needs (two here).
    EXPECT_EQ(view->body()->lineWidth(view->body()->width()), TourView::kBodyWidth);
    EXPECT_EQ(view->body()->geometry().center().x(), view->rect().center().x());
    view->setTrigger(Trigger::controlOptionD);
    settle(); // the layout answers the new text
    EXPECT_EQ(view->body()->lines(view->body()->width()),
              (QStringList{QStringLiteral("Press Ctrl+Alt+D again, and the text appears where your"),
                           QStringLiteral("cursor is.")}));
    EXPECT_GE(view->body()->height(), view->body()->heightForWidth(view->body()->width()));
    view->setTrigger(Trigger::fnHold);

    // The capsule of Start dictating 36 from the right edge and 32 from the bottom.
    ui::EmberButton *start = view->startButton();
    const QRectF capsule = start->frame().translated(start->mapTo(view.get(), QPoint(0, 0)));
    EXPECT_NEAR(view->width() - capsule.right(), 36, 1);
    EXPECT_NEAR(view->height() - capsule.bottom(), 32, 1);

    start->click();
    EXPECT_EQ(finished, 1) << "Start dictating finishes the tour and starts nothing else";
}

TEST_F(TourViewTest, SkipKeepsItsPlaceAtTheLeftButIsNeitherShownNorClickable)
{
    make(Trigger::fnHold);
    ui::LinkButton *skip = view->skipButton();
    EXPECT_FALSE(skip->isVisible());
    EXPECT_FALSE(skip->isVisibleTo(view.get()));
    // In place: the footer's left edge, centred on the same line as Start dictating.
    const QRect place = QRect(skip->mapTo(view.get(), QPoint(0, 0)), skip->size());
    EXPECT_EQ(place.left(), 36);
    EXPECT_EQ(place.size(), skip->sizeHint());
    ui::EmberButton *start = view->startButton();
    const QRectF capsule = start->frame().translated(start->mapTo(view.get(), QPoint(0, 0)));
    EXPECT_NEAR(QRectF(place).center().y(), capsule.center().y(), 1);

    // A click there reaches no button.
    QWidget *under = view->childAt(place.center());
    EXPECT_NE(under, skip);
    QWidget &target = under ? *under : *view;
    const QPointF local = target.mapFrom(view.get(), place.center());
    ui::testing::mouseDown(target, local);
    ui::testing::mouseButton(target, QEvent::MouseButtonRelease, local);
    EXPECT_EQ(finished, 0);
}

TEST_F(TourViewTest, TheTourIsDarkInEitherLook)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ui::ThemeMode::setSystemDark(dark);
        make(Trigger::fnHold);
        EXPECT_TRUE(ui::ThemeMode::isDark(view->title()));
        const QImage image = render(*view);
        EXPECT_TRUE(ui::testing::near(image.pixelColor(4, 4), QColor(0x0B, 0x0B, 0x0E))) << "the ground";
        EXPECT_TRUE(ui::testing::near(image.pixelColor(view->width() - 4, 120), QColor(0x0B, 0x0B, 0x0E)));
        EXPECT_EQ(ui::Palette::ink.on(view->title()), ui::Palette::ink.night.color());
        view.reset();
    }
}

TEST_F(TourViewTest, TheGlowFollowsTheDemonstrationsChangesOfOn)
{
    // The double tap's script from the showing: off at once, on at 0.26 s, off at 2.32 s, on at
    // 3.68 s (its first step, off, at 3.42 s keeps the glow as it is).
    make(Trigger::fnDoubleTap);
    EXPECT_EQ(lit, (std::vector<bool>{false, true}));
    EXPECT_TRUE(view->lit());
    EXPECT_EQ(view->glow()->mood(), ui::AuraMood::Listening);
    advance(1.3); // 2.35 s
    EXPECT_FALSE(view->lit());
    EXPECT_EQ(view->glow()->mood(), ui::AuraMood::Calm);
    for (int i = 0; i < 20; ++i)
        advance(0.1); // 4.35 s
    EXPECT_EQ(lit, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(view->lit(), view->demo()->on());
}

TEST_F(TourViewTest, AHoldTriggerLeavesTheGlowLitUntilTheRelease)
{
    make(Trigger::fnHold);
    EXPECT_TRUE(view->lit());
    EXPECT_TRUE(lit.empty()) << "the first step keeps the orb lit: nothing changed";
    EXPECT_EQ(view->glow()->mood(), ui::AuraMood::Listening);
    EXPECT_EQ(view->glow()->height(), 177);
    EXPECT_EQ(view->glow()->geometry().bottom(), view->height() - 1) << "pinned to the bottom edge";
    advance(1.0);
    EXPECT_FALSE(view->lit());
}

TEST_F(TourViewTest, TheKeysOfTheLongestCombinationsAreCentredInTheWindowThatKeepsItsSize)
{
    // Four modifiers and a key: with the chevron and the orb about as wide as the window.
    make(Trigger{Trigger::Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option, KeyModifiers::shift,
                                               KeyModifiers::command}},
                 Trigger::Mode::toggle});
    ASSERT_EQ(view->demo()->caps().size(), 5);
    EXPECT_GT(view->demo()->sizeHint().width(), view->width()) << "more than the window with the halo's room";
    settle();
    EXPECT_EQ(view->size(), TourView::kSize);
    EXPECT_LE(view->minimumSizeHint().width(), TourView::kSize.width()) << "the window never grows for the keys";
    const QRect row = view->demo()->rowRect().translated(view->demo()->pos());
    EXPECT_NEAR(QRectF(row).center().x(), 280, 1) << "centred";
}

TEST_F(TourViewTest, ANewTriggerChangesTheCardAtOnce)
{
    make(Trigger::fnHold);
    view->setTrigger(Trigger::controlOptionD);
    EXPECT_EQ(view->title()->text(), QStringLiteral("Press Ctrl+Alt+D, then talk"));
    EXPECT_EQ(view->body()->text(),
              QStringLiteral("Press Ctrl+Alt+D again, and the text appears where your cursor is."));
    EXPECT_EQ(capLabels(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("D")}));
    EXPECT_EQ(view->demo()->trigger(), Trigger::controlOptionD);
    EXPECT_TRUE(view->demo()->isRunning());
}

} // namespace
} // namespace ravlo::settings
