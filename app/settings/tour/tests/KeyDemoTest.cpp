// The key demonstration on the manual clock: each gesture's press script as the states it shows
// and how long it holds each, reduce motion, the glow following changes of `on` only, a new
// trigger starting over, and the key caps' labels.

#include <settings/tour/KeyCap.h>
#include <settings/tour/KeyDemo.h>

#include <ui/testing/UiTest.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraOrb.h>

#include <QAccessible>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ravlo::settings {
namespace {

using Step = KeyDemo::Step;

// A demonstration on its own window, and every change of `on` it reports with the virtual
// time since it was made.
class KeyDemoTest : public ui::testing::UiTest {
protected:
    void make(const Trigger &trigger)
    {
        demo = std::make_unique<KeyDemo>(trigger);
        start = clock.now();
        QObject::connect(demo.get(), &KeyDemo::onChanged,
                         [this](bool on) { changes.emplace_back(Clock::seconds(clock.now() - start), on); });
    }
    void TearDown() override
    {
        demo.reset();
        ThemeMode::setReduceMotion(false);
        UiTest::TearDown();
    }

    std::pair<bool, bool> shown() const { return {demo->down(), demo->on()}; }
    bool capsDown(bool down) const
    {
        for (const KeyCap *cap : demo->caps())
            if (cap->down() != down)
                return false;
        return !demo->caps().isEmpty();
    }

    using ThemeMode = ui::ThemeMode;
    std::unique_ptr<KeyDemo> demo;
    Clock::Instant start;
    std::vector<std::pair<double, bool>> changes;
};

constexpr double kJustBefore = 0.001;

TEST_F(KeyDemoTest, EachGestureHoldsEachStateOfItsScriptForItsTimeAndLoops)
{
    struct Case {
        Trigger trigger;
        QList<Step> steps;
    };
    const Case cases[] = {
        {Trigger::fnHold, {{true, true, 1.8}, {false, false, 1.1}}},
        {Trigger::fnDoubleTap,
         {{true, false, 0.12},
          {false, false, 0.14},
          {true, true, 0.12},
          {false, true, 1.8},
          {true, true, 0.14},
          {false, false, 1.1}}},
        {Trigger::controlOptionD, {{true, true, 0.18}, {false, true, 1.8}, {true, false, 0.18}, {false, false, 1.1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger.action().toStdString());
        EXPECT_EQ(KeyDemo::script(c.trigger.mode), c.steps);
        make(c.trigger);
        EXPECT_EQ(shown(), std::pair(true, true)) << "pressed and lit before the first step";
        demo->show();
        EXPECT_TRUE(demo->isRunning());
        // Twice through: every step shows its state at once and holds it for its seconds.
        for (int round = 0; round < 2; ++round) {
            for (qsizetype i = 0; i < c.steps.size(); ++i) {
                const Step &step = c.steps[i];
                SCOPED_TRACE(testing::Message() << "round " << round << ", step " << i + 1);
                EXPECT_EQ(shown(), std::pair(step.down, step.on));
                EXPECT_TRUE(capsDown(step.down));
                advance(step.seconds - kJustBefore);
                EXPECT_EQ(shown(), std::pair(step.down, step.on)) << "still held";
                advance(kJustBefore);
            }
        }
        demo.reset();
    }
}

TEST_F(KeyDemoTest, OnlyChangesOfOnReachTheGlow)
{
    // The hold script's first step keeps the first state: nothing is reported until the release.
    // Double-tap turns the orb off at once, and its second step (off again) reports nothing.
    struct Case {
        Trigger trigger;
        std::vector<std::pair<double, bool>> changes;
    };
    const Case cases[] = {
        {Trigger::fnHold, {{1.8, false}, {2.9, true}, {4.7, false}, {5.8, true}}},
        {Trigger::fnDoubleTap, {{0.0, false}, {0.26, true}, {2.32, false}, {3.68, true}, {5.74, false}}},
        {Trigger::controlOptionD, {{1.98, false}, {3.26, true}, {5.24, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger.action().toStdString());
        changes.clear();
        make(c.trigger);
        demo->show();
        for (int i = 0; i < 60; ++i)
            advance(0.1);
        ASSERT_EQ(changes.size(), c.changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_NEAR(changes[i].first, c.changes[i].first, 1e-6) << "change " << i;
            EXPECT_EQ(changes[i].second, c.changes[i].second) << "change " << i;
        }
        demo.reset();
    }
}

TEST_F(KeyDemoTest, UnderReduceMotionTheKeysStayPressedAndTheOrbLitAndStill)
{
    ThemeMode::setReduceMotion(true);
    make(Trigger::fnDoubleTap);
    demo->show();
    EXPECT_FALSE(demo->isRunning());
    EXPECT_EQ(shown(), std::pair(true, true));
    for (const KeyCap *cap : demo->caps())
        EXPECT_EQ(cap->pressAmount(), 1.0) << "pressed without moving";
    advance(10);
    EXPECT_EQ(shown(), std::pair(true, true));
    EXPECT_TRUE(changes.empty()) << "nothing changes `on`, so the glow keeps its value";

    // Asking for motion again while shown starts the script; asking for less stops it, still.
    ThemeMode::setReduceMotion(false);
    EXPECT_TRUE(demo->isRunning());
    EXPECT_EQ(shown(), std::pair(true, false)) << "the double tap's first step";
    advance(0.5);
    ThemeMode::setReduceMotion(true);
    EXPECT_FALSE(demo->isRunning());
    EXPECT_EQ(shown(), std::pair(true, true));
}

TEST_F(KeyDemoTest, ANewTriggerStartsItsScriptAtTheFirstStepFromTheValuesShown)
{
    struct Case {
        const char *what;
        Trigger from;
        double after; // seconds into the first script
        Trigger to;
        std::pair<bool, bool> before;                  // shown when the trigger changes
        std::vector<std::pair<double, bool>> reported; // changes of `on` after the change
    };
    const Case cases[] = {
        // Lit, key up, in the double tap's dictation: hold's first step keeps the orb lit.
        {"double tap to hold", Trigger::fnDoubleTap, 0.9, Trigger::fnHold, {false, true}, {{1.8, false}}},
        // Resting: the double tap's first step keeps the orb off (no flash of the first state).
        {"hold to double tap", Trigger::fnHold, 2.2, Trigger::fnDoubleTap, {false, false}, {{0.26, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make(c.from);
        demo->show();
        advance(c.after);
        ASSERT_EQ(shown(), c.before);
        changes.clear();
        start = clock.now();
        demo->setTrigger(c.to);
        EXPECT_EQ(demo->trigger(), c.to);
        EXPECT_EQ(shown(), std::pair(KeyDemo::script(c.to.mode).front().down, KeyDemo::script(c.to.mode).front().on));
        for (int i = 0; i < 20; ++i)
            advance(0.1);
        ASSERT_EQ(changes.size(), c.reported.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_NEAR(changes[i].first, c.reported[i].first, 1e-6);
            EXPECT_EQ(changes[i].second, c.reported[i].second);
        }
        demo.reset();
    }

    // The same trigger again changes nothing: the step in progress keeps its time.
    make(Trigger::fnHold);
    demo->show();
    advance(1.7);
    demo->setTrigger(Trigger::fnHold);
    advance(0.1 + kJustBefore);
    EXPECT_EQ(shown(), std::pair(false, false)) << "released at 1.8 s as before";
}

TEST_F(KeyDemoTest, HidingStopsTheScriptAndShowingStartsItOver)
{
    make(Trigger::fnHold);
    demo->show();
    advance(2.0);
    ASSERT_EQ(shown(), std::pair(false, false));
    demo->hide();
    EXPECT_FALSE(demo->isRunning());
    advance(5);
    EXPECT_EQ(shown(), std::pair(false, false));
    demo->show();
    EXPECT_EQ(shown(), std::pair(true, true)) << "the first step again";
    advance(1.8 - kJustBefore);
    EXPECT_EQ(shown(), std::pair(true, true));
}

TEST_F(KeyDemoTest, ItShowsOneCapPerLabelBeforeTheChevronAndTheOrb)
{
    struct Case {
        Trigger trigger;
        QStringList labels;
    };
    const Case cases[] = {
        {Trigger::fnHold, {QStringLiteral("right Ctrl")}},
        {Trigger::rightCommandHold, {QStringLiteral("right Super")}},
        {Trigger::controlOptionD, {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("D")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger.action().toStdString());
        make(c.trigger);
        demo->resize(demo->sizeHint());
        demo->show();
        QStringList labels;
        for (const KeyCap *cap : demo->caps())
            labels << cap->label();
        EXPECT_EQ(labels, c.labels);
        // One element for assistive technology, named by the action phrase, the caps unannounced.
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(demo.get());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), c.trigger.action());
        EXPECT_EQ(element->childCount(), 0);
        EXPECT_EQ(demo->rowRect().height(), KeyDemo::kRowHeight);
        // Left to right, 8 apart between caps and 22 around the chevron; all centred on the row.
        const double middle = QRectF(demo->rowRect()).center().y();
        double right = demo->rowRect().left() - KeyDemo::kCapSpacing;
        for (const KeyCap *cap : demo->caps()) {
            EXPECT_EQ(cap->x(), right + KeyDemo::kCapSpacing);
            EXPECT_NEAR(QRectF(cap->geometry()).center().y(), middle, 1.0);
            right = cap->geometry().right() + 1;
        }
        EXPECT_EQ(demo->chevronRect().left(), right + KeyDemo::kSpacing);
        const QRect orb = demo->orb()->geometry();
        EXPECT_EQ(orb.size(), QSize(KeyDemo::kOrbFrame, KeyDemo::kOrbFrame));
        EXPECT_EQ(orb.left(), demo->chevronRect().right() + KeyDemo::kSpacing);
        EXPECT_EQ(orb.right(), demo->rowRect().right());
        EXPECT_EQ(demo->orb()->orbSize(), 50);
        demo.reset();
    }
}

TEST_F(KeyDemoTest, TheOrbIsListeningLevelAndOpaqueWhileOnAndCalmAndDimmedWhileOff)
{
    make(Trigger::fnHold);
    demo->show();
    advance(1.0);
    EXPECT_EQ(demo->orb()->mood(), ui::AuraMood::Listening);
    EXPECT_DOUBLE_EQ(demo->orb()->level(), 0.45);
    EXPECT_DOUBLE_EQ(demo->orb()->opacity(), 1.0);
    advance(0.8 + kJustBefore); // released: the orb moves with the spring
    advance(0.8);
    EXPECT_EQ(demo->orb()->mood(), ui::AuraMood::Calm);
    EXPECT_DOUBLE_EQ(demo->orb()->level(), 0.0);
    EXPECT_DOUBLE_EQ(demo->orb()->opacity(), 0.6);
}

TEST_F(KeyDemoTest, ACapsLabelIs24PointsBelowThreeCharactersAnd18Otherwise)
{
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("D"), 24},           {QStringLiteral("fn"), 24},
        {QStringLiteral("F5"), 24},          {QStringLiteral("e\u0301\u00e9"), 24}, // two characters, three code units
        {QStringLiteral("Alt"), 18},         {QStringLiteral("Ctrl"), 18},
        {QStringLiteral("right Super"), 18},
    };
    for (const auto &[label, points] : cases) {
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(KeyCap::labelSize(label), points);
        const KeyCap cap(label);
        EXPECT_EQ(cap.labelFont(), ui::uiFont(points, QFont::DemiBold, true)) << "semibold, rounded";
        // At least 72 × 60, plus the press's travel below.
        EXPECT_GE(cap.sizeHint().width(), 72);
        EXPECT_EQ(cap.sizeHint().height(), 60 + int(KeyCap::kTravel));
    }
    EXPECT_GT(KeyCap(QStringLiteral("right Super")).sizeHint().width(), 72) << "a long label widens the key";
}

TEST_F(KeyDemoTest, APressedCapSitsLowerOnAThinnerRimInItsFixedColours)
{
    struct Case {
        bool down;
        double top; // of the key
        double rim; // below the key top
    };
    for (const Case &c : {Case{false, 0, 4}, Case{true, 3, 1}}) {
        SCOPED_TRACE(c.down ? "down" : "up");
        // On a stage with room for the shadow, drawn through the cap's effect.
        QWidget stage;
        stage.setAttribute(Qt::WA_DontShowOnScreen);
        stage.resize(160, 140);
        KeyCap cap(QStringLiteral("fn"), c.down, &stage);
        cap.move(40, 30);
        cap.resize(cap.sizeHint());
        stage.show();
        EXPECT_EQ(cap.drawnKeyRect().top(), c.top);
        EXPECT_EQ(cap.drawnKeyRect().bottom() - cap.topRect().bottom(), c.rim);
        // The same colours in either look.
        for (const bool dark : {false, true}) {
            ThemeMode::setSystemDark(dark);
            const QImage image = render(stage);
            const QRectF key = cap.drawnKeyRect().translated(cap.pos());
            EXPECT_TRUE(ui::testing::near(image.pixelColor(QPointF(key.left() + 8, key.top() + 14).toPoint()),
                                          QColor(0xFB, 0xFB, 0xFA)))
                << "the key top";
            EXPECT_TRUE(ui::testing::near(image.pixelColor(int(key.center().x()), int(key.bottom()) - 1),
                                          QColor(0xD6, 0xD5, 0xD0)))
                << "the rim of the body";
        }
        ThemeMode::setSystemDark(false);
    }

    // A press moves there with the snappy spring: on the way, then all the way.
    KeyCap cap(QStringLiteral("fn"));
    cap.setDown(true);
    advance(0.05);
    EXPECT_GT(cap.pressAmount(), 0.0);
    EXPECT_LT(cap.pressAmount(), 1.0);
    advance(2);
    EXPECT_EQ(cap.pressAmount(), 1.0);
}

} // namespace
} // namespace ravlo::settings
