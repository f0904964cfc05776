/*
 * Checks how the HUD's display is chosen, why a shown panel counts as missing, when the panel
 * follows the pointer to another display, and the dictation log lines written about these. Most
 * tests pass rectangles and points straight in; the fixture near the end runs the same choice over
 * fake screens, accessibility and front-app layers, where the reads are asynchronous. Two rules
 * stack: a pointer on a screen settles the choice at once, and otherwise the caret, then the
 * window, then the first screen is tried. Decisions count displays from 0, their descriptions from
 * 1. The last decision and the log's location are held for the whole process, so a test reads the
 * one right after its own choice and puts the other back.
 */
#include <shell/hud/HudScreens.h>

#include <access/AccessError.h>
#include <access/fake/FakeAccessibility.h>
#include <base/DictationLog.h>
#include <frontapp/fake/FakeFrontApp.h>
#include <screens/fake/FakeScreens.h>
#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>
#include <ui/testing/UiTest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ravlo::shell {
namespace {

using Basis = HudScreens::Basis;
using Decision = HudScreens::ScreenDecision;

// A caret with a coordinate like these is dropped as if it had not been reported: in the NaN case
// below the window decides, and the caret is not flagged as outside it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Two displays side by side, the second one lower: 0..1920 x 0..1080 and 1920..3200 x 100..1124.
const QList<QRectF> kTwo = {QRectF(0, 0, 1920, 1080), QRectF(1920, 100, 1280, 1024)};
// Lies on neither display of kTwo, so the pointer cannot decide and descriptions end in
// "pointer=none".
const QPointF kNowhere(-5000, -5000);

// Describes a decision with the pointer off both displays, so the strings compared below vary only
// in the display, the basis and the caret flag.
std::string text(const std::optional<Decision> &d)
{
    return HudScreens::describe(d, kNowhere, kTwo).toStdString();
}

// Frames are half-open, so displays that share an edge never both claim a point on it.
TEST(HudScreensTest, APointIsInAFrameFromItsTopLeftEdgesUpToButNotIncludingItsBottomRightEdges)
{
    // Spans x from 10 up to 110 and y from 20 up to 70; 110 and 70 themselves are already outside.
    const QRectF frame(10, 20, 100, 50);
    EXPECT_TRUE(HudScreens::contains(frame, {10, 20}));
    EXPECT_TRUE(HudScreens::contains(frame, {109.9, 69.9}));
    EXPECT_FALSE(HudScreens::contains(frame, {110, 30}));
    EXPECT_FALSE(HudScreens::contains(frame, {50, 70}));
    EXPECT_FALSE(HudScreens::contains(frame, {9.9, 30}));
    // The pixel on the seam of two displays belongs to the one it starts.
    EXPECT_EQ(HudScreens::screenAt({1920, 500}, kTwo), 1);
    EXPECT_EQ(HudScreens::screenAt({1919, 500}, kTwo), 0);
    // One row below the first display, whose last row is 1079, and still left of the second, which
    // starts at x 1920: a gap in the layout belongs to no screen.
    EXPECT_EQ(HudScreens::screenAt({1919, 1080}, kTwo), std::nullopt);
}

// Exercises decideScreen alone, where the caret comes first and the pointer third. The rule that
// the pointer's screen wins outright is added by choose, tested further down.
TEST(HudScreensTest, DecidesByCaretWindowPointerOrFirstScreen)
{
    struct Case {
        const char *name;
        // Caret and window are both optional because either may be unknown; the pointer always has
        // a position, though it may be on no screen.
        std::optional<QRectF> caret;
        std::optional<QRectF> window;
        QPointF pointer;
        QList<QRectF> screens;
        // Empty when there are no screens, since even the fallback to the first one needs a screen
        // to name. The last member of a Decision tells that a caret was dropped for lying outside
        // the window.
        std::optional<Decision> expected;
        const char *description;
    };
    // Spans x 2000 to 2800 and y 200 to 800, wholly on the second display.
    const QRectF windowOnTwo(2000, 200, 800, 600);
    const QRectF windowMostlyOnOne(1000, 100, 1000, 500); // 920 on the first, 80 on the second
    // The window is used in two ways: to vet the caret and to decide by itself. A caret at (2500,
    // 900) is on display 2, but the window ends at (2000, 600), so the caret is dropped with the
    // flag and the window picks display 1. The window's display is the one it overlaps most: from
    // x 1820 to 2020 it has 100 columns on each, and the tie goes to the earlier; from 1900 to
    // 2100 it has 20 against 180, and the later wins. A window one pixel wide or high is treated
    // as absent, so it cannot reject a caret either.
    const std::vector<Case> cases = {
        {"no screens",
         QRectF(10, 10, 2, 16),
         QRectF(0, 0, 100, 100),
         {5, 5},
         {},
         std::nullopt,
         "hud display=none of 0 pointer=none"},
        {"a caret inside the focused window on display 2", QRectF(2100, 300, 2, 16), windowOnTwo, kNowhere, kTwo,
         Decision{1, Basis::caret, false}, "hud display=2 of 2 by=caret pointer=none"},
        {"a caret without a window", QRectF(100, 100, 2, 16), std::nullopt, kNowhere, kTwo,
         Decision{0, Basis::caret, false}, "hud display=1 of 2 by=caret pointer=none"},
        {"a caret just inside the window's 4-pixel margin", QRectF(2795, 300, 2, 16), windowOnTwo, kNowhere, kTwo,
         Decision{1, Basis::caret, false}, "hud display=2 of 2 by=caret pointer=none"},
        {"a caret more than 4 pixels outside the window, window mostly on display 1", QRectF(2500, 900, 2, 16),
         windowMostlyOnOne, kNowhere, kTwo, Decision{0, Basis::window, true},
         "hud display=1 of 2 by=window caret=outside-window pointer=none"},
        {"a caret outside the window, the pointer deciding",
         QRectF(500, 500, 2, 16),
         QRectF(-900, 0, 800, 600),
         {2000, 200},
         kTwo,
         Decision{1, Basis::pointer, true},
         "hud display=2 of 2 by=pointer caret=outside-window pointer=2"},
        {"a caret outside the window and everything else: the first screen", QRectF(500, 500, 2, 16),
         QRectF(-900, 0, 800, 600), kNowhere, kTwo, Decision{0, Basis::first, true},
         "hud display=1 of 2 by=first caret=outside-window pointer=none"},
        {"a caret on no screen is dropped without the flag", QRectF(-300, -300, 2, 16), QRectF(-400, -400, 300, 300),
         kNowhere, kTwo, Decision{0, Basis::first, false}, "hud display=1 of 2 by=first pointer=none"},
        {"a caret with a non-finite x", QRectF(kNaN, 300, 2, 16), windowOnTwo, kNowhere, kTwo,
         Decision{1, Basis::window, false}, "hud display=2 of 2 by=window pointer=none"},
        {"a caret with an infinite y",
         QRectF(2100, kInfinity, 2, 16),
         std::nullopt,
         {10, 10},
         kTwo,
         Decision{0, Basis::pointer, false},
         "hud display=1 of 2 by=pointer pointer=1"},
        {"a window straddling two displays with equal areas goes to the earlier one", std::nullopt,
         QRectF(1820, 200, 200, 100), kNowhere, kTwo, Decision{0, Basis::window, false},
         "hud display=1 of 2 by=window pointer=none"},
        {"a window mostly on the later display", std::nullopt, QRectF(1900, 200, 200, 100), kNowhere, kTwo,
         Decision{1, Basis::window, false}, "hud display=2 of 2 by=window pointer=none"},
        {"a window 1 pixel wide is ignored", std::nullopt, QRectF(2000, 200, 1, 500), kNowhere, kTwo,
         Decision{0, Basis::first, false}, "hud display=1 of 2 by=first pointer=none"},
        {"a window 1 pixel high is ignored, so the caret decides", QRectF(100, 100, 2, 16), QRectF(2000, 200, 500, 1),
         kNowhere, kTwo, Decision{0, Basis::caret, false}, "hud display=1 of 2 by=caret pointer=none"},
        {"a window on no screen (area 0) never decides",
         std::nullopt,
         QRectF(1920, 0, 500, 100),
         {2000, 500},
         kTwo,
         Decision{1, Basis::pointer, false},
         "hud display=2 of 2 by=pointer pointer=2"},
        {"nothing known, the pointer on display 2",
         std::nullopt,
         std::nullopt,
         {3000, 1000},
         kTwo,
         Decision{1, Basis::pointer, false},
         "hud display=2 of 2 by=pointer pointer=2"},
        {"nothing known at all", std::nullopt, std::nullopt, kNowhere, kTwo, Decision{0, Basis::first, false},
         "hud display=1 of 2 by=first pointer=none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decision = HudScreens::decideScreen(c.caret, c.window, c.pointer, c.screens);
        // On a mismatch the description is printed, which is easier to read than the raw decision.
        EXPECT_EQ(decision, c.expected) << HudScreens::describe(decision, c.pointer, c.screens).toStdString();
        EXPECT_EQ(HudScreens::describe(decision, c.pointer, c.screens).toStdString(), c.description);
    }
}

// Feeds hand-made decisions to describe, including ones decideScreen would not reach with this
// pointer: the text reports the basis it is given and works out the pointer's display separately.
TEST(HudScreensTest, DescribesEachBasisAndTheCaretFlag)
{
    EXPECT_EQ(text(Decision{0, Basis::caret, false}), "hud display=1 of 2 by=caret pointer=none");
    EXPECT_EQ(text(Decision{1, Basis::window, true}), "hud display=2 of 2 by=window caret=outside-window pointer=none");
    EXPECT_EQ(text(Decision{1, Basis::pointer, false}), "hud display=2 of 2 by=pointer pointer=none");
    EXPECT_EQ(text(Decision{0, Basis::first, false}), "hud display=1 of 2 by=first pointer=none");
    // Without a decision the number of displays is still reported, here 2, and the "by=" part is
    // left out.
    EXPECT_EQ(text(std::nullopt), "hud display=none of 2 pointer=none");
    EXPECT_EQ(HudScreens::describe(std::nullopt, {0, 0}, {}).toStdString(), "hud display=none of 0 pointer=none");
    EXPECT_EQ(HudScreens::describe(Decision{0, Basis::pointer, false}, {5, 5}, {QRectF(0, 0, 1280, 800)}).toStdString(),
              "hud display=1 of 1 by=pointer pointer=1");
}

// Covers choose, which puts the pointer ahead of decideScreen's order and returns the decision,
// the screen itself and the log text together.
TEST(HudScreensTest, ThePointersScreenWinsWhateverTheCaretAndWindowSay)
{
    const QList<DisplayScreen> screens = {
        FakeScreens::screen(QStringLiteral("A"), QRect(0, 0, 1920, 1080)),
        FakeScreens::screen(QStringLiteral("B"), QRect(1920, 100, 1280, 1024), QRect(1920, 100, 1280, 990))};
    // Caret and window both lie on display A, so a result of B can only come from the pointer.
    HudScreens::TypingPlace elsewhere{QRectF(100, 100, 2, 16), QRectF(0, 0, 800, 600)};

    const HudScreens::Choice onB = HudScreens::choose(screens, {2500, 600}, elsewhere);
    EXPECT_EQ(onB.decision, (Decision{1, Basis::pointer, false}));
    EXPECT_EQ(onB.screen, screens.at(1));
    EXPECT_EQ(onB.description, QStringLiteral("hud display=2 of 2 by=pointer pointer=2"));

    // With the pointer on no screen the same typing place now counts: the caret at (100, 100) is
    // inside the 800 by 600 window and picks A.
    const HudScreens::Choice byCaret = HudScreens::choose(screens, kNowhere, elsewhere);
    EXPECT_EQ(byCaret.decision, (Decision{0, Basis::caret, false}));
    EXPECT_EQ(byCaret.screen, screens.at(0));

    // No screens gives no decision and no screen, but still a description, so there is always a
    // line to log.
    const HudScreens::Choice none = HudScreens::choose({}, {5, 5}, elsewhere);
    EXPECT_EQ(none.decision, std::nullopt);
    EXPECT_EQ(none.screen, std::nullopt);
    EXPECT_EQ(none.description, QStringLiteral("hud display=none of 0 pointer=none"));
}

// The problems are listed in a fixed order: hidden, alpha, size, display. "not drawn" is reported
// only when none of the others is, because a hidden, faded or misplaced panel already explains why
// nothing is drawn.
TEST(HudScreensTest, ProblemsComeInOrderWithTwoDecimalsAndTruncatedSizes)
{
    const QList<QRectF> one = {QRectF(0, 0, 1280, 800)};
    const QRectF fine(500, 700, 260, 46);
    struct Case {
        const char *name;
        bool visible;
        double alpha;
        // The window server's answer to whether it draws the panel; it matters only when
        // everything else is in order.
        bool drawn;
        QRectF frame;
        QList<QRectF> screens;
        // Empty means the panel has appeared as it should.
        QStringList expected;
    };
    // The limits sit at the edges of what passes: alpha 0.99 is enough, while 0.987 fails even
    // though it prints as 0.99. A size of 40 by 16 is enough; 39.9 by 15.99 is not, and is printed
    // cut to 39x15 so that the text cannot show a size that would have passed. A frame starting at
    // x 1280 only touches the 1280-wide display and is off it, yet a frame of no size at (100,
    // 100) is on it, so its place is judged apart from its size.
    const std::vector<Case> cases = {
        {"a panel that is fine", true, 1.0, true, fine, one, {}},
        {"alpha 0.99 counts as opaque", true, 0.99, true, fine, one, {}},
        {"visible, opaque, sized and on a display but not drawn", true, 1.0, false, fine, one, {"not drawn"}},
        {"hidden: never \"not drawn\"", false, 1.0, false, fine, one, {"not ordered in"}},
        {"faded", true, 0.42, false, fine, one, {"alpha 0.42"}},
        {"alpha rounded to two decimals", true, 0.987, true, fine, one, {"alpha 0.99"}},
        {"alpha 0", true, 0.0, true, fine, one, {"alpha 0.00"}},
        {"sizes are cut toward zero", true, 1.0, true, QRectF(500, 700, 39.9, 15.99), one, {"size 39x15"}},
        {"narrow only", true, 1.0, true, QRectF(500, 700, 12.7, 46), one, {"size 12x46"}},
        {"40 by 16 is big enough", true, 1.0, true, QRectF(500, 700, 40, 16), one, {}},
        {"off every display", true, 1.0, true, QRectF(1300, 900, 260, 46), one, {"on no display"}},
        {"just touching a display's edge is off it", true, 1.0, true, QRectF(1280, 0, 260, 46), one, {"on no display"}},
        {"no screens", true, 1.0, true, fine, {}, {"on no display"}},
        {"everything wrong, in order",
         false,
         0.5,
         false,
         QRectF(-50, -50, 0, 0),
         one,
         {"not ordered in", "alpha 0.50", "size 0x0", "on no display"}},
        {"a zero-sized frame on a display is on it", true, 1.0, true, QRectF(100, 100, 0, 0), one, {"size 0x0"}},
        {"all but hidden",
         true,
         0.3,
         false,
         QRectF(5000, 5000, 30.5, 10),
         one,
         {"alpha 0.30", "size 30x10", "on no display"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HudScreens::problems(c.visible, c.alpha, c.drawn, c.frame, c.screens), c.expected);
    }
}

// The id depends on the output's name alone, so a display keeps it whatever its geometry or its
// place in the list.
TEST(HudScreensTest, TheDisplayIdIsAStableHashOfTheOutputName)
{
    // FNV-1a (32 bits) of the UTF-8 bytes: the same value in every run and on every machine.
    EXPECT_EQ(Screens::displayIdOf(QStringLiteral("a")), 0xe40c292cu);
    EXPECT_EQ(Screens::displayIdOf(QStringLiteral("foobar")), 0xbf9cf968u);
    EXPECT_EQ(Screens::displayIdOf(QStringLiteral("HDMI-1")), Screens::displayIdOf(QStringLiteral("HDMI-1")));
    EXPECT_NE(Screens::displayIdOf(QStringLiteral("HDMI-1")), Screens::displayIdOf(QStringLiteral("HDMI-2")));
    // An empty name has no id instead of the hash of nothing; otherwise all unnamed outputs would
    // share one id and be taken for the same display.
    EXPECT_EQ(Screens::displayIdOf(QString()), std::nullopt);

    const DisplayScreen named = FakeScreens::screen(QStringLiteral("DP-3"), QRect(0, 0, 10, 10));
    EXPECT_EQ(HudScreens::displayID(named), Screens::displayIdOf(QStringLiteral("DP-3")));
    // A missing screen and an unnamed one both come out as no id, so callers have one case to
    // handle.
    EXPECT_EQ(HudScreens::displayID(std::nullopt), std::nullopt);
    EXPECT_EQ(HudScreens::displayID(FakeScreens::screen(QString(), QRect(0, 0, 10, 10))), std::nullopt);
}

// followPointer returns the id of the display to move to, or nothing when the panel should stay.
// The anchor is the id of the display the panel is on now.
TEST(HudScreensTest, TheFollowerMovesThePanelOnlyWhenThePointerChangesDisplay)
{
    // A covers x 0 to 1920, B 1920 to 3200, and the third, unnamed one 3200 to 4000.
    const QList<DisplayScreen> screens = {FakeScreens::screen(QStringLiteral("A"), QRect(0, 0, 1920, 1080)),
                                          FakeScreens::screen(QStringLiteral("B"), QRect(1920, 0, 1280, 1024)),
                                          FakeScreens::screen(QString(), QRect(3200, 0, 800, 600))};
    const auto a = screens.at(0).id;
    const auto b = screens.at(1).id;
    EXPECT_EQ(HudScreens::followPointer(screens, {2000, 10}, a), b) << "to another display";
    EXPECT_EQ(HudScreens::followPointer(screens, {100, 10}, a), std::nullopt) << "within the same display";
    // Without an anchor any display with an id counts as a change, so the first call already gives
    // a place.
    EXPECT_EQ(HudScreens::followPointer(screens, {100, 10}, std::nullopt), a) << "no anchor yet";
    EXPECT_EQ(HudScreens::followPointer(screens, kNowhere, a), std::nullopt) << "the pointer on no display";
    // The pointer is on the third display, but without an id it could not be told apart from the
    // anchor later, so the panel stays on A.
    EXPECT_EQ(HudScreens::followPointer(screens, {3300, 10}, a), std::nullopt) << "a display without an id";
}

// Both lines start with the UTC time to the second and two spaces, and end with their own newline,
// so they can be appended as they are.
TEST(HudScreensTest, MakesBothDictationLogLines)
{
    const Clock::WallTime at = Clock::WallTime(std::chrono::seconds(1738314902)); // 2025-01-31T09:15:02Z
    EXPECT_EQ(HudScreens::decisionLine(QStringLiteral("hud display=1 of 1 by=pointer pointer=1"), at),
              QStringLiteral("2025-01-31T09:15:02Z  hud display=1 of 1 by=pointer pointer=1\n"));
    // The numbers are, in order, the failures in a row (2), the panel's age in seconds (7265) and
    // the count of displays (1); the problems are joined with commas in the order given.
    EXPECT_EQ(HudScreens::didNotAppearLine({QStringLiteral("alpha 0.42"), QStringLiteral("not drawn")}, 2, 7265, 1, at),
              QStringLiteral("2025-01-31T09:15:02Z  hud did not appear (alpha 0.42, not drawn); made again, 2 in a "
                             "row, panel 7265s old, 1 display(s)\n"));
}

// Goes through the real file: the two log calls return futures, and the file is read only after
// both have finished.
TEST(HudScreensTest, AppendsTheLinesToTheDictationLog)
{
    QCoreApplication *app = &ui::testing::uiApplication();
    Q_UNUSED(app);
    QTemporaryDir folder;
    // The "logs" folder does not exist yet in the fresh temporary folder, so the append has to
    // create it.
    const QString file = folder.filePath(QStringLiteral("logs/dictation.log"));
    DictationLog::setLocationForTesting(file);
    const Clock::WallTime at = Clock::WallTime(std::chrono::seconds(1738314902));
    // Waiting for each append before starting the next fixes the order of the lines, and keeps
    // both ahead of the change of location below.
    HudScreens::logDecision(QStringLiteral("hud display=1 of 1 by=pointer pointer=1"), at).waitForFinished();
    HudScreens::logDidNotAppear({QStringLiteral("not drawn")}, 1, 3, 2, at).waitForFinished();
    // The location is shared by the whole process; left set, later tests would log into a folder
    // that is deleted at the end of this one.
    DictationLog::setLocationForTesting(std::nullopt);
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              QStringLiteral("2025-01-31T09:15:02Z  hud display=1 of 1 by=pointer pointer=1\n"
                             "2025-01-31T09:15:02Z  hud did not appear (not drawn); made again, 1 in a row, panel "
                             "3s old, 2 display(s)\n"));
}

// The choice over the fake layers: the pointer rule asks nobody; the caret and window are read
// off the GUI thread only when the pointer is on no screen.
class ScreenBeingTypedIntoTest : public ::testing::Test {
protected:
    // Sets up the case in which everything agrees on display B: the field has the focus in process
    // 4242, its caret at (2100, 300) lies inside the active window, and both are on B. Each test
    // then changes only what it is about, and a fallback to the first screen shows up as display
    // 1.
    void SetUp() override
    {
        ui::testing::uiApplication();
        screens.setScreens({FakeScreens::screen(QStringLiteral("A"), QRect(0, 0, 1920, 1080)),
                            FakeScreens::screen(QStringLiteral("B"), QRect(1920, 0, 1280, 1024))});
        access.addApplication(kPid, QStringLiteral("writer"), QStringLiteral("Letter"));
        FakeAccessibility::Element field;
        field.text = QStringLiteral("Dear");
        field.caret = 4;
        field.caretBounds = QRect(2100, 300, 1, 16);
        fieldId = access.addElement(field);
        access.setFocusedApplication(kPid);
        access.setFocus(kPid, fieldId);
        front.setActiveWindowFrame(ActiveWindowFrame{77, kPid, QRect(2000, 200, 800, 600)});
    }

    // Asks and waits for the answer, for tests in which the reads go to another thread. The
    // expectations here do not stop the test, since GoogleTest's ASSERT macros need a function
    // returning void; an empty Choice is returned when there is no result, because result() must
    // not be called on a future without one.
    HudScreens::Choice choose()
    {
        QFuture<HudScreens::Choice> choice = HudScreens::screenBeingTypedInto(screens, &access, &front, &context);
        EXPECT_TRUE(waitUntil([&] { return choice.isFinished(); }));
        EXPECT_EQ(choice.resultCount(), 1);
        return choice.resultCount() ? choice.result() : HudScreens::Choice{};
    }

    static constexpr qint64 kPid = 4242;
    FakeScreens screens;
    FakeAccessibility access;
    FakeFrontApp front;
    // Stands for the asker: an answer is delivered only while this object lives, so it has to
    // outlast every choice made with it.
    QObject context;
    int fieldId = -1;
};

// The caret and the window both point to B, so the choice of A shows that the pointer overrules
// them.
TEST_F(ScreenBeingTypedIntoTest, ThePointerOnAScreenDecidesAtOnceWithoutAskingAnybody)
{
    screens.setPointer({100, 100});
    QFuture<HudScreens::Choice> choice = HudScreens::screenBeingTypedInto(screens, &access, &front, &context);
    // Checked without waiting: the future must already be finished when the call returns, or the
    // HUD would come up later than the dictation it belongs to.
    ASSERT_TRUE(choice.isFinished()) << "no read is waited for";
    EXPECT_EQ(choice.result().screen, screens.screens().at(0));
    EXPECT_EQ(choice.result().description, QStringLiteral("hud display=1 of 2 by=pointer pointer=1"));
    EXPECT_EQ(HudScreens::lastDecision(), QStringLiteral("hud display=1 of 2 by=pointer pointer=1"));
    // Neither layer is touched at all, so a slow or hanging application cannot delay the HUD in
    // this case.
    EXPECT_EQ(access.callCount(), 0);
    EXPECT_EQ(front.framesAsked(), 0);
}

// Accessibility calls wait for another program's answer, so they must not run on the thread that
// draws the interface.
TEST_F(ScreenBeingTypedIntoTest, ThePointerOnNoScreenReadsTheCaretOffTheGuiThread)
{
    // Both displays start at 0 or beyond on each axis, so this point is on neither.
    screens.setPointer({-10, -10});
    const HudScreens::Choice choice = choose();
    EXPECT_EQ(choice.decision, (Decision{1, Basis::caret, false}));
    EXPECT_EQ(choice.screen, screens.screens().at(1));
    EXPECT_EQ(HudScreens::lastDecision(), QStringLiteral("hud display=2 of 2 by=caret pointer=none"));
    EXPECT_EQ(access.callsOn(QThread::currentThread()), 0) << "no bus call on the GUI thread";
    // Makes the zero above meaningful: reads did happen, only on another thread.
    EXPECT_GT(access.callCount(), 0);
    EXPECT_TRUE(access.calls().contains(QStringLiteral("caretBounds %1 150ms").arg(fieldId)))
        << "the caret read is bounded to 0.15 s: " << access.calls().join(QLatin1Char('\n')).toStdString();
}

// The caret moves to display A while the window stays on B. The caret is then distrusted, and the
// flag in the description records that one was read and dropped.
TEST_F(ScreenBeingTypedIntoTest, ACaretOutsideTheWindowLeavesTheWindowToDecide)
{
    screens.setPointer({-10, -10});
    // Changes a copy and puts it back under the same id, so the focus set up earlier still points
    // to this field.
    FakeAccessibility::Element field = access.element(fieldId);
    field.caretBounds = QRect(100, 100, 1, 16);
    access.changeElement(fieldId, field);
    const HudScreens::Choice choice = choose();
    EXPECT_EQ(choice.description, QStringLiteral("hud display=2 of 2 by=window caret=outside-window pointer=none"));
}

// A failed read counts as a missing value and not as an error: the choice still finishes, using
// whatever is left.
TEST_F(ScreenBeingTypedIntoTest, FailedReadsFallThroughToTheFirstScreen)
{
    screens.setPointer({-10, -10});
    struct Case {
        const char *name;
        std::optional<ActiveWindowFrame> frame;
        // Makes the read of the caret's bounds fail with this code; 0 leaves it as it is.
        int boundsError;
        const char *expected;
    };
    // In the first case there is no outside-window flag, since no caret was read at all. In the
    // other two the field still has its caret on B, yet display 1 is chosen: without a window of
    // another process in front, the caret is not used either.
    const std::vector<Case> cases = {
        {"no caret bounds, the window decides", ActiveWindowFrame{77, kPid, QRect(2000, 200, 800, 600)},
         AccessError::cannotComplete, "hud display=2 of 2 by=window pointer=none"},
        {"no active window: nothing is read", std::nullopt, 0, "hud display=1 of 2 by=first pointer=none"},
        {"this process in front: neither caret nor window",
         ActiveWindowFrame{78, QCoreApplication::applicationPid(), QRect(2000, 200, 800, 600)}, 0,
         "hud display=1 of 2 by=first pointer=none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are shared by the cases, so each one sets both the window and the error
        // afresh.
        front.setActiveWindowFrame(c.frame);
        FakeAccessibility::Element field = access.element(fieldId);
        field.boundsError = c.boundsError;
        access.changeElement(fieldId, field);
        EXPECT_EQ(choose().description.toStdString(), c.expected);
    }
}

// When the asker goes away the future still finishes, but cancelled and without a result, so
// whoever waits on it is released and must check before reading.
TEST_F(ScreenBeingTypedIntoTest, NoAnswerWhenTheAskerIsGoneBeforeTheReadsComeBack)
{
    screens.setPointer({-10, -10});
    // Holding the calls keeps the reads from coming back before the asker is destroyed; without it
    // the test would depend on which thread is faster.
    access.holdCalls();
    auto asker = std::make_unique<QObject>();
    QFuture<HudScreens::Choice> choice = HudScreens::screenBeingTypedInto(screens, &access, &front, asker.get());
    asker.reset();
    access.releaseCalls();
    ASSERT_TRUE(waitUntil([&] { return choice.isFinished(); }));
    EXPECT_TRUE(choice.isCanceled());
    EXPECT_EQ(choice.resultCount(), 0);
}

// The window in front counts only if it is not the caller's own and is more than a pixel wide and
// high. The HUD's own process must be left out, or its windows would pass for the place being
// typed into.
TEST(HudScreensTest, TheFrontmostWindowIsAnotherProcesssWindowOfSomeSize)
{
    FakeFrontApp front;
    // Compared with the window's process id. A window that gives 0 for it cannot be shown to be
    // our own, so it is accepted as another's.
    const qint64 own = 100;
    struct Case {
        const char *name;
        std::optional<ActiveWindowFrame> active;
        std::optional<QRect> expected;
    };
    const std::vector<Case> cases = {
        {"another process's window", ActiveWindowFrame{5, 200, QRect(10, 20, 300, 200)}, QRect(10, 20, 300, 200)},
        {"a window that names no process", ActiveWindowFrame{5, 0, QRect(10, 20, 300, 200)}, QRect(10, 20, 300, 200)},
        {"this process's window", ActiveWindowFrame{5, own, QRect(10, 20, 300, 200)}, std::nullopt},
        {"1 pixel wide", ActiveWindowFrame{5, 200, QRect(10, 20, 1, 200)}, std::nullopt},
        {"1 pixel high", ActiveWindowFrame{5, 200, QRect(10, 20, 300, 1)}, std::nullopt},
        {"no active window", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        front.setActiveWindowFrame(c.active);
        EXPECT_EQ(HudScreens::frontmostWindowFrame(front, own), c.expected);
    }
}

// The answer comes as a future, and result() blocks the test's thread until it is there, so the
// query must be able to finish without this thread's event loop.
TEST(HudScreensWindowServerTest, AsksTheWindowServerOffTheGuiThread)
{
    ui::testing::uiApplication();
    FakeScreens screens;
    EXPECT_FALSE(HudScreens::windowServerDraws(screens, nullptr).result()) << "no window";
    QWidget panel;
    panel.resize(260, 46);
    // Showing the widget creates its native window; before that windowHandle() is null and there
    // is no id to ask about.
    panel.show();
    QWindow *window = panel.windowHandle();
    ASSERT_NE(window, nullptr);
    // The fake's answer is set for this window's id, so true and false below also show that the
    // right window is asked about.
    screens.setDraws(window->winId(), false);
    EXPECT_FALSE(HudScreens::windowServerDraws(screens, window).result());
    screens.setDraws(window->winId(), true);
    EXPECT_TRUE(HudScreens::windowServerDraws(screens, window).result());
    // Two queries for three calls: the one with no window was answered without asking the screens.
    EXPECT_EQ(screens.drawsAsked(), 2);
}

} // namespace
} // namespace ravlo::shell
