#pragma once

#include <ui/testing/UiTest.h>

#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <optional>
#include <utility>

// Each area's probes have a namespace of their own: the test executable links every area, and
// two inline helpers of one name and signature would be one function to the linker.
namespace ravlo::ui::testing::controls {

// The controls' tests: a UiTest with the pointer as a user moves it, and a reader of where
// something was drawn.
class ControlTest : public UiTest {
protected:
    static void press(QWidget &widget, QPointF at)
    {
        send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    static void release(QWidget &widget, QPointF at)
    {
        send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    static void click(QWidget &widget, QPointF at)
    {
        press(widget, at);
        release(widget, at);
    }
    static void click(QWidget &widget) { click(widget, QRectF(widget.rect()).center()); }

    // The first and last columns of `image` inside `area` where some pixel differs from
    // `background` by more than `tolerance` in a channel: where ink was laid. Nothing when none.
    static std::optional<std::pair<int, int>> inkColumns(const QImage &image, const QRect &area,
                                                         const QColor &background, int tolerance = 24)
    {
        std::optional<std::pair<int, int>> found;
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                if (!near(image.pixelColor(x, y), background, tolerance)) {
                    found = std::pair(found ? found->first : x, x);
                    break;
                }
            }
        }
        return found;
    }

private:
    static void send(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }
};

} // namespace ravlo::ui::testing::controls

namespace ravlo::ui::testing {
using namespace controls;
} // namespace ravlo::ui::testing
