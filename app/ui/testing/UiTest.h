#pragma once

#include <clock/fake/ManualClock.h>
#include <ui/motion/UiClock.h>
#include <ui/tokens/ThemeMode.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QInputDevice>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace ravlo::ui::testing {

// The widget application of an interface test: offscreen, 96 dpi fonts, scale 1, made on first
// use and kept for the rest of the process.
inline QApplication &uiApplication()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // Qt lists input devices in a process-wide table made on first use, and makes a default mouse
    // (a child of the application) when an event needs one. Made before the application, the
    // table goes after it at exit, so the application's end can still take the mouse off it.
    QInputDevice::devices();
    static int argc = 1;
    static char name[] = "ravlo-ui-tests";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A test of views: the application above, a light desktop without reduced motion, and the
// interface clock on a ManualClock that the test moves with advance().
class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiApplication();
        ThemeMode::setSystemDark(false);
        ThemeMode::setReduceMotion(false);
        installUiClock(clock);
    }
    void TearDown() override { installUiClock(Clock::system()); }

    // Moves the clock, firing the animation frames and timers that fall due. Qt starts and stops
    // its animation driver through queued calls (two deep), so the event queue is handled
    // before and after.
    void advance(double seconds)
    {
        settle();
        clock.advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // The widget drawn at scale 1 into an image of its size.
    static QImage render(QWidget &widget)
    {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    ManualClock clock;
};

// Whether two colours are the same within `tolerance` per 8-bit channel.
inline bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace ravlo::ui::testing
