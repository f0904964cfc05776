/*
 * Fades a window sized to its content, using one animation for both directions. The hiding_ flag
 * records which direction was asked for last, and the animation's end hides the window only when
 * it is set. Content is swapped independently of the fade, so a visible toast can change its view.
 */
#include "ToastPanel.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>

#include <cmath>

namespace ravlo::shell {

ToastPanel::ToastPanel() : fade_(new ui::MotionAnimation(ui::Motion::pane(), this))
{
    // The window's name, for the window manager and assistive technology.
    setWindowTitle(QStringLiteral("RAVLO learned word"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setWindowOpacity(value.toDouble()); });
    connect(fade_, &QAbstractAnimation::finished, this, [this] {
        if (hiding_) {
            hiding_ = false;
            hide();
        }
    });
}

ToastPanel::~ToastPanel() = default;

void ToastPanel::setContent(QWidget *content)
{
    // Setting the same widget again must not delete it.
    if (content_ && content_ != content) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (!content)
        return;
    content->setParent(this);
    content->setFocusPolicy(Qt::NoFocus);
    const QSize size = content->sizeHint();
    content->setGeometry(QRect(QPoint(0, 0), size));
    resize(size);
    // Needed even for a visible panel, because setParent() hides the widget it moves.
    content->show();
}

void ToastPanel::appear()
{
    hiding_ = false;
    fade_->stop();
    setWindowOpacity(0.0);
    show();
    raise();
    fadeTo(1.0);
}

void ToastPanel::disappear()
{
    if (!isVisible())
        return;
    hiding_ = true;
    fadeTo(0.0);
}

bool ToastPanel::isFading() const
{
    return fade_->state() == QAbstractAnimation::Running;
}

void ToastPanel::fadeTo(double opacity)
{
    fade_->stop();
    // Starting from the current opacity avoids a jump: interrupted at 0.6, a fade-in turns into a
    // fade from 0.6 to 0.
    fade_->setStartValue(windowOpacity());
    fade_->setEndValue(opacity);
    fade_->start();
}

QPoint ToastPanel::originOn(const QRect &visible, QSize size)
{
    const double midX = visible.x() + visible.width() / 2.0;
    // For an area of 1920 by 1040 at the origin and a size of 268 by 112, x is 960 - 134 = 826 and
    // y is 1040 - 110 - 112 = 818.
    const int x = int(std::lround(midX - size.width() * 0.5));
    const int y = visible.y() + visible.height() - kAboveBottom - size.height();
    return {x, y};
}

} // namespace ravlo::shell
