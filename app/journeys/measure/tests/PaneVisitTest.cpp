// The pane visit on the manual clock: a state object on fakes whose window opener shows a
// window offscreen, as the tray's opener shows the main window.

#include "journeys/measure/PaneVisit.h"

#include "core/state/tests/FakeComponents.h"
#include "journeys/JourneyLog.h"

#include "clock/fake/ManualClock.h"
#include "base/Preferences.h"
#include "base/Telemetry.h"
#include "testing/WaitUntil.h"
#include "ui/testing/UiTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::journeys {
namespace {

using namespace std::chrono_literals;

// The tests of this executable run with a widget application: the visit looks among its
// windows. Made before the first test, so that no test makes a plain one first.
class WidgetApplication : public ::testing::Environment {
public:
    // GoogleTest calls this once, before the first test of the run.
    void SetUp() override { ui::testing::uiApplication(); }
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment and deletes it, and the pointer exists only to make the call happen.
[[maybe_unused]] ::testing::Environment *const kWidgetApplication =
    ::testing::AddGlobalTestEnvironment(new WidgetApplication);

// A window that counts its paints.
class CountingWindow : public QWidget {
public:
    // Lets a test wait for a paint that has really happened, which the manual clock cannot tell
    // it.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Holds the state, log and clock that a visit refers to, and records how the visit ended. The
// members' order matters: the preferences need the folder's path, and the state and the log are
// built on the clock, so they are declared after it and destroyed before it.
class PaneVisitTest : public ::testing::Test {
protected:
    PaneVisitTest()
    {
        ravlo::testing::FakeComponents fakes(folder, &preferences);
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
    }

    void startVisit(QStringList panes)
    {
        // The visit runs up to its first pause before this returns, so the window opener has
        // already been called by then. The step is 3 throughout, the number the expected events
        // carry. The callback tells a normal end from one by exception.
        start(visit(*state, log, clock, &context, std::move(panes), 3), [this](std::exception_ptr error) {
            ended = true;
            failed = bool(error);
        });
    }

    QJsonObject event(int index) const { return log.events().at(index).toObject(); }
    std::string text(int index) const
    {
        return QJsonDocument(event(index)).toJson(QJsonDocument::Compact).toStdString();
    }

    QTemporaryDir folder;
    Preferences preferences{folder.filePath("preferences.json")};
    ManualClock clock;
    std::unique_ptr<AppState> state;
    JourneyLog log{clock};
    QObject context;
    bool ended = false;
    bool failed = false;
};

TEST_F(PaneVisitTest, NotesTheWindowThenEachPaneAndAnUnknownName)
{
    CountingWindow window;
    // Above the 978 by 400 minimum, so the visit takes it for the main window.
    window.resize(1000, 640);
    QStringList opened;
    state->setWindowOpener([&](const QString &name) {
        opened.append(name);
        window.show();
    });
    // Showing the history pane repaints the window twice: at once and 30 ms later.
    QObject::connect(state.get(), &AppState::mainPaneChanged, &context, [&] {
        // The words pane asks for no repaint, which gives the case without frames further down.
        if (state->mainPane() == Pane::history)
            window.update();
    });

    startVisit({"history", "words", "History"});
    EXPECT_EQ(opened, QStringList{"settings"});
    // This waits in real time while the manual clock stands still, so however long the display
    // takes, the window counts as opened at the first poll, after 10 ms. Waiting for the first
    // paint as well keeps it from arriving among the frames of the history pane.
    ASSERT_TRUE(
        waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed() && window.paints > 0; }));
    clock.advance(10ms); // the first poll after the opening finds the window on screen
    // Ends the settling pause. The visit then notes the window and switches to the first pane
    // within the same advance.
    clock.advance(800ms);
    ASSERT_EQ(log.events().size(), 1);
    const double frameMs = 1000 / window.screen()->refreshRate();
    // The event's own "t" is copied into the expected object, so its value is not checked here.
    EXPECT_EQ(event(0), (QJsonObject{{"event", "window"},
                                     {"t", event(0).value("t")},
                                     {"step", 3},
                                     {"frame_ms", frameMs},
                                     {"opened_ms", 10.0},
                                     {"on_screen", true}}))
        << text(0);
    ASSERT_EQ(state->mainPane(), Pane::history) << "the first pane is shown";

    // The repaint asked for by the switch is still queued, so this count is the one before it. It
    // is painted while the clock still shows the switch time, which makes "first_frame_ms" 0.
    const int paints = window.paints;
    ASSERT_TRUE(waitUntil([&] { return window.paints == paints + 1; }));
    clock.advance(30ms);
    window.update();
    ASSERT_TRUE(waitUntil([&] { return window.paints == paints + 2; }));
    // 30 + 670 ms complete the 700 ms pause, and the pane's event is noted.
    clock.advance(670ms);
    ASSERT_EQ(log.events().size(), 2);
    // The late count below depends on this rate: at 60 Hz the limit is 25 ms and the 30 ms gap is
    // late, while at 40 Hz it would be 37.5 ms and the gap would not be.
    ASSERT_DOUBLE_EQ(window.screen()->refreshRate(), 60.0) << "the offscreen display runs at 60 Hz";
    QJsonObject history = event(1);
    // Taken out of the object, because the gap needs a tolerance and the rest is compared exactly.
    EXPECT_NEAR(history.take("worst_frame_ms").toDouble(), 30.0, 1e-6) << text(1);
    EXPECT_EQ(history, (QJsonObject{{"event", "pane"},
                                    {"t", event(1).value("t")},
                                    {"name", "history"},
                                    {"step", 3},
                                    {"frames", 2},
                                    {"first_frame_ms", 0.0},

                                    {"late_frames", 1},
                                    {"frame_ms", frameMs}}))
        << text(1);

    // The words pane: no frame at all.
    ASSERT_EQ(state->mainPane(), Pane::words);
    // One advance brings two events: the words pane's figures, and the failure for "History",
    // which takes no pause of its own. The visit ends with it.
    clock.advance(700ms);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(failed);
    ASSERT_EQ(log.events().size(), 4);
    EXPECT_EQ(event(2), (QJsonObject{{"event", "pane"},
                                     {"t", event(2).value("t")},
                                     {"name", "words"},
                                     {"step", 3},
                                     {"frames", 0},
                                     {"first_frame_ms", -1},
                                     {"worst_frame_ms", -1},
                                     {"late_frames", 0},
                                     {"frame_ms", frameMs}}))
        << text(2);
    EXPECT_EQ(event(3),
              (QJsonObject{
                  {"event", "failed"}, {"t", event(3).value("t")}, {"error", "no pane called History"}, {"step", 3}}))
        << text(3);
    EXPECT_EQ(state->mainPane(), Pane::words) << "the window stays on the last pane shown";
    EXPECT_TRUE(window.isVisible());
}

TEST_F(PaneVisitTest, AWindowThatNeverShowsEndsTheVisitWithAFailure)
{
    // No opener is set and no window is made in this test, so each poll finds nothing.
    startVisit({"home"});
    // At 2,999 ms 299 pauses are over and the last one is still running; one more millisecond
    // brings the final look and the end.
    clock.advance(2999ms);
    EXPECT_FALSE(ended) << "300 polls, 10 ms apart";
    clock.advance(1ms);
    ASSERT_TRUE(ended);
    // The visit logs the failure and returns, so its callback receives no exception.
    EXPECT_FALSE(failed) << "not an error of the journey";
    ASSERT_EQ(log.events().size(), 1);
    EXPECT_EQ(
        event(0),
        (QJsonObject{
            {"event", "failed"}, {"t", event(0).value("t")}, {"error", "the RAVLO window did not open"}, {"step", 3}}));
    EXPECT_EQ(state->mainPane(), Pane::home);
}

TEST_F(PaneVisitTest, ASmallWindowIsNotTheMainWindow)
{
    QWidget small;
    // One pixel too narrow, while the second window is one pixel too low; each passes the other
    // limit, so both limits are checked separately.
    small.resize(977, 640);
    small.show();
    QWidget low;
    low.resize(1200, 399);
    low.show();
    EXPECT_EQ(journeyMainWindow(), nullptr);
    QWidget main;
    // Exactly the minimum, which counts. The two smaller windows are still visible, so the search
    // has to pass over them.
    main.resize(978, 400);
    main.show();
    EXPECT_EQ(journeyMainWindow(), &main);
}

} // namespace
} // namespace ravlo::journeys
