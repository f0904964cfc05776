// Repaint of the dictation HUD while the user speaks: the pill (its orb and glow follow the
// voice level) and the live-preview bubble above it, with a new level every frame at 60 frames
// a second. Each frame the interface clock (a ManualClock) moves on by 1/60 s, the level takes
// its next value and the whole view is drawn offscreen the way its window draws it (into an
// image of its size, children included). The time of a frame is the process's CPU time for it
// (so work that Qt might hand to other threads counts too); the figure is the 95th percentile.
//
// Run it on request, never as a test; it pins itself to one core:
//     build/bench/ui/hud_repaint_bench
// It prints one line, for example
//     hud: pill and bubble repaint p95 1.20 ms a frame, p50 1.05 ms (target 4 ms: 0.30x)

#include "UiBench.h"

#include <clock/fake/ManualClock.h>
#include <shell/hud/StrellHUD.h>
#include <ui/motion/UiClock.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace ravlo::bench;

constexpr int kWarmUpFrames = 60;
constexpr int kFrames = 1800; // 30 s of speech
constexpr double kFramesPerSecond = 60;
constexpr double kTargetMilliseconds = 4.0;

// A voice level that moves as speech does: syllables of rising and falling loudness.
float levelAt(int frame)
{
    const double t = frame / kFramesPerSecond;
    return float(std::clamp(0.45 + 0.35 * std::sin(t * 9.0) + 0.15 * std::sin(t * 23.0), 0.0, 1.0));
}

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

    ravlo::shell::StrellHUD hud(ravlo::StrellState::listening());
    hud.setTrigger(QStringLiteral("Hold right Ctrl"), QStringLiteral("right Ctrl"));
    hud.setState(ravlo::StrellState::speaking());
    const QString preview = QStringLiteral(
        "so the plan for the next quarter is to move the reporting jobs onto the new cluster first and then "
        "look again at the costs once the numbers settle, which should be by the end of the month");
    hud.setLivePreview(preview, int(preview.size()) - 30);
    hud.resize(hud.sizeHint());

    QImage target(hud.size(), QImage::Format_ARGB32_Premultiplied);
    const auto step =
        std::chrono::duration_cast<ravlo::Clock::Duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    int frame = 0;
    const auto drawFrame = [&] {
        clock.advance(step);
        QCoreApplication::processEvents();
        QList<float> levels(28, 0.0f);
        for (int i = 0; i < 28; ++i)
            levels[i] = levelAt(frame - 27 + i);
        hud.setLevels(levels);
        target.fill(Qt::transparent);
        hud.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        ++frame;
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        drawFrame();
    std::vector<double> times;
    times.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const double before = processCpuSeconds();
        drawFrame();
        times.push_back((processCpuSeconds() - before) * 1000.0);
    }
    const double p95 = percentile(times, 0.95);
    std::printf("hud: pill and bubble repaint p95 %.2f ms a frame, p50 %.2f ms (target %g ms: %.2fx)\n", p95,
                percentile(times, 0.5), kTargetMilliseconds, p95 / kTargetMilliseconds);

    ravlo::ui::installUiClock(ravlo::Clock::system());
    return 0;
}
