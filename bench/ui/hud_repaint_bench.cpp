// The dictation HUD's share of one core while the user speaks, at the rates it really repaints:
// its window (HUDPanel, shown without activation) holding the view (StrellHUD: the pill with its
// orb and glow, the live-preview bubble above it with a long text) in the speaking state. Two
// things make it repaint then: the orb's frame clock (AuraOrb::kFrameRate, 30 frames a second,
// a timer of the interface clock) and the capture's level history, which changes with every
// 100 ms fragment of the microphone (10 times a second, out of step with the orb). The
// interface clock is a ManualClock moved on by one orb frame at a time, so every timer of the
// view fires as it would and every frame is a new moment; each 100 ms a new level history
// arrives between two frames. The window paints as Qt paints it on screen (the repaint
// manager's update requests into the window's backing store), on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. The figure is the process's CPU time over the simulated span,
// as a share of one core.
//
// Run it on request, never as a test; it pins itself to one core:
//     build/bench/ui/hud_repaint_bench
// It prints one line, for example
//     hud: speaking, orb at 30 frames and levels at 10 a second: 3.10 % of one core over 60 s
//     (40.0 repaints a second, 0.78 ms each); target: none yet

#include "UiBench.h"

#include <clock/fake/ManualClock.h>
#include <shell/hud/HUDPanel.h>
#include <shell/hud/StrellHUD.h>
#include <ui/motion/UiClock.h>
#include <ui/widgets/aura/AuraOrb.h>

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace ravlo::bench;

constexpr double kSeconds = 60;
constexpr double kWarmUpSeconds = 2;
constexpr double kFramesPerSecond = ravlo::ui::AuraOrb::kFrameRate;
constexpr double kLevelsPerSecond = 10; // one per 100 ms fragment of the capture
constexpr int kLevelHistory = 28;

// A voice level that moves as speech does: syllables of rising and falling loudness.
float levelAt(double seconds)
{
    return float(std::clamp(0.45 + 0.35 * std::sin(seconds * 9.0) + 0.15 * std::sin(seconds * 23.0), 0.0, 1.0));
}

// The capture's history of the last 28 levels at `fragment`, oldest first.
QList<float> levelsAt(int fragment)
{
    QList<float> levels(kLevelHistory, 0.0f);
    for (int i = 0; i < kLevelHistory; ++i)
        levels[i] = levelAt((fragment - kLevelHistory + 1 + i) / kLevelsPerSecond);
    return levels;
}

// Counts the update requests a window gets: one for each repaint of it.
class RepaintCounter : public QObject {
public:
    explicit RepaintCounter(QWidget &window) { window.installEventFilter(this); }
    long long count() const { return count_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count_;
        return QObject::eventFilter(watched, event);
    }

private:
    long long count_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    pinToOneCore();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication app(argc, argv);
    ravlo::ManualClock clock;
    ravlo::ui::installUiClock(clock);

    ravlo::shell::HUDPanel panel;
    auto *hud = new ravlo::shell::StrellHUD(ravlo::StrellState::listening());
    hud->setTrigger(QStringLiteral("Hold right Ctrl"), QStringLiteral("right Ctrl"));
    panel.setContent(hud);
    hud->setState(ravlo::StrellState::speaking());
    const QString preview = QStringLiteral(
        "so the plan for the next quarter is to move the reporting jobs onto the new cluster first and then "
        "look again at the costs once the numbers settle, which should be by the end of the month");
    hud->setLivePreview(preview, int(preview.size()) - 30);
    panel.setFrame(QRect(QPoint(0, 0), panel.fittingSize()));
    panel.orderFront();
    RepaintCounter repaints(panel);

    const auto frame =
        std::chrono::duration_cast<ravlo::Clock::Duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    const int framesPerLevel = int(std::lround(kFramesPerSecond / kLevelsPerSecond));
    int frames = 0;
    // One orb frame; every framesPerLevel frames a new level history half-way to the next one.
    const auto run = [&] {
        clock.advance(frame);
        QCoreApplication::processEvents();
        if (frames % framesPerLevel == framesPerLevel / 2) {
            hud->setLevels(levelsAt(frames / framesPerLevel));
            QCoreApplication::processEvents();
        }
        ++frames;
    };
    while (frames < int(kWarmUpSeconds * kFramesPerSecond))
        run();
    const long long repaintsBefore = repaints.count();
    const double before = processCpuSeconds();
    const int measured = int(kSeconds * kFramesPerSecond);
    for (int i = 0; i < measured; ++i)
        run();
    const double cpu = processCpuSeconds() - before;
    const auto drawn = double(repaints.count() - repaintsBefore);
    std::printf("hud: speaking, orb at %.0f frames and levels at %.0f a second: %.2f %% of one core over %.0f s "
                "(%.1f repaints a second, %.2f ms each); target: none yet\n",
                kFramesPerSecond, kLevelsPerSecond, cpu / kSeconds * 100, kSeconds, drawn / kSeconds,
                drawn > 0 ? cpu / drawn * 1000 : 0.0);

    ravlo::ui::installUiClock(ravlo::Clock::system());
    return 0;
}
