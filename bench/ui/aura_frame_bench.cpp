// CPU time of one aura frame, drawn offscreen the way a window draws it (the widget's paint
// event into an image of its size), on one core, measured by the process's CPU clock (so work
// that Qt might hand to other threads counts too):
// - the today card's field: 700 × 236 points, energy 0, speed 0.6, grain on, 20 frames a
//   second (target: under 4 ms a frame);
// - a 38-point orb at level 0.5 with its halo, 30 frames a second (target: under 1 ms a frame).
// Each frame is a new moment: the interface clock (a ManualClock) moves on by one frame
// interval between frames, so nothing is drawn twice from a cache.
//
// Run it on request, never as a test, pinned to one core:
//     taskset -c 0 build/bench/ui/aura_frame_bench
// It prints one line per figure, for example
//     aura: today card field 0.61 ms a frame (target 4 ms: 0.15x)
//     aura: 38-point orb 0.12 ms a frame (target 1 ms: 0.12x)

#include <clock/fake/ManualClock.h>
#include <ui/motion/UiClock.h>
#include <ui/widgets/aura/AuraField.h>
#include <ui/widgets/aura/AuraOrb.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kWarmUpFrames = 50;
constexpr int kFrames = 2000;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Milliseconds of CPU time per frame of `widget` drawn into `target`, the clock moving on by
// 1 / framesPerSecond between frames.
double frameMilliseconds(QWidget &widget, ravlo::ManualClock &clock, double framesPerSecond)
{
    QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
    const auto step =
        std::chrono::duration_cast<ravlo::Clock::Duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
    const auto drawFrame = [&] {
        clock.advance(step);
        target.fill(Qt::transparent);
        widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        drawFrame();
    const double before = processCpuSeconds();
    for (int i = 0; i < kFrames; ++i)
        drawFrame();
    return (processCpuSeconds() - before) / kFrames * 1000.0;
}

void report(const char *what, double milliseconds, double targetMilliseconds)
{
    std::printf("aura: %s %.3f ms a frame (target %g ms: %.2fx)\n", what, milliseconds, targetMilliseconds,
                milliseconds / targetMilliseconds);
}

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication app(argc, argv);
    ravlo::ManualClock clock;
    ravlo::ui::installUiClock(clock);

    ravlo::ui::AuraField field;
    field.resize(700, 236);
    field.setMood(ravlo::ui::AuraMood::Calm);
    field.setEnergy(0);
    field.setSpeed(0.6);
    field.setGrain(true);
    field.setFrameRate(20);
    report("today card field", frameMilliseconds(field, clock, 20), 4.0);

    // The orb with room for its halo, as a window would hold it.
    QWidget stage;
    stage.resize(128, 128);
    auto *orb = new ravlo::ui::AuraOrb(&stage);
    orb->setMood(ravlo::ui::AuraMood::Listening);
    orb->setOrbSize(38);
    orb->setLevel(0.5);
    orb->setGeometry(45, 45, 38, 38);
    report("38-point orb", frameMilliseconds(stage, clock, 30), 1.0);

    ravlo::ui::installUiClock(ravlo::Clock::system());
    return 0;
}
