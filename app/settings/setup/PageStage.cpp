/*
 * Replaces one page by another with a slide and a fade. setPage() swaps the widgets at once and
 * leaves only a picture of the old page behind; the animation then drives show() from 0 to 1, and
 * rest() clears the picture and the effects. Both the end of the animation and an immediate change
 * go through rest().
 */
#include "PageStage.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/tokens/ThemeMode.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace ravlo::settings {

namespace {
void fade(QWidget *widget, double opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        widget->setGraphicsEffect(effect); // the widget owns it
    }
    effect->setOpacity(opacity);
}
} // namespace

PageStage::PageStage(double slide, QWidget *parent)
    : QWidget(parent), slide_(slide), animation_(new ui::MotionAnimation(ui::Motion::smooth, this))
{
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { show(v.toDouble()); });
    connect(animation_, &QAbstractAnimation::finished, this, &PageStage::rest);
}

bool PageStage::isMoving() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

double PageStage::pageOffset() const
{
    return slide_ * (1 - progress_);
}

void PageStage::setPage(QWidget *page)
{
    if (page == page_)
        return;
    if (isMoving()) {
        // stop() before the end does not emit finished, so rest() is called by hand. It also
        // removes the earlier picture before a new one is made.
        animation_->stop();
        rest();
    }
    // Decided while page_ is still the old page; without one there is nothing to move away from.
    const bool animated = page_ && isVisible() && !ui::ThemeMode::reduceMotion();
    if (page_) {
        if (animated) {
            ghost_ = new QLabel(this);
            ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Taken before the page is hidden and handed over for deletion.
            ghost_->setPixmap(page_->grab());
            ghost_->setGeometry(page_->geometry());
            ghost_->show();
        }
        page_->hide();
        page_->deleteLater();
    }
    page_ = page;
    if (!page_)
        return;
    page_->setParent(this);
    page_->setGeometry(rect());
    page_->show();
    if (ghost_)
        ghost_->raise();
    if (!animated) {
        rest();
        return;
    }
    show(0);
    animation_->start();
}

void PageStage::show(double progress)
{
    progress_ = progress;
    if (page_) {
        // With a slide of 24 and progress 0.25 the page is at 18 and the picture at -6. Only the
        // opacities are clamped to 0..1.
        page_->move(int(std::lround(slide_ * (1 - progress))), 0);
        fade(page_, std::clamp(progress, 0.0, 1.0));
    }
    if (ghost_) {
        ghost_->move(int(std::lround(-slide_ * progress)), 0);
        fade(ghost_, std::clamp(1 - progress, 0.0, 1.0));
    }
}

void PageStage::rest()
{
    progress_ = 1;
    delete ghost_;
    ghost_ = nullptr;
    if (page_) {
        page_->setGraphicsEffect(nullptr);
        page_->setGeometry(rect());
    }
}

void PageStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize during a change keeps the page's current offset.
    if (page_)
        page_->setGeometry(QRect(QPoint(int(std::lround(pageOffset())), 0), size()));
    if (ghost_)
        ghost_->resize(size());
}

} // namespace ravlo::settings
