/*
 * Swaps one page widget for another and runs the overlap between them. present() takes ownership
 * of the new page, pictures the old one and passes the new one to enter() when animated. Both
 * members are QPointers, so they read as null once their widget is deleted, as happens when the
 * picture's fade ends.
 */
#include "PageArea.h"

#include "LeavingPage.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/widgets/surfaces/PageInEffect.h>

namespace ravlo::settings {

PageArea::PageArea(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PageArea::~PageArea() = default;

void PageArea::present(std::unique_ptr<QWidget> page, bool forward, bool animated)
{
    animated = animated && isVisible();
    if (QWidget *old = current_) {
        if (animated) {
            // A change during a running fade drops the earlier picture, so there is one at most.
            // The new picture must be taken before the old page is hidden.
            delete leaving_;
            leaving_ = new LeavingPage(old->grab(), this);
            leaving_->setGeometry(old->geometry());
            leaving_->show();
        }
        old->hide();
        old->deleteLater();
    }
    current_ = page.release();
    if (!current_)
        return;
    current_->setParent(this);
    current_->setGeometry(rect());
    // Comes before show(), so that the page is first painted at progress 0 and not at rest.
    if (animated)
        enter(forward);
    current_->show();
    if (leaving_)
        leaving_->raise();
}

void PageArea::enter(bool forward)
{
    QWidget *page = current_;
    auto *effect = new ui::PageInEffect(0.0, forward, page);
    page->setGraphicsEffect(effect);
    auto *animation = new ui::MotionAnimation(ui::Motion::pane(), page);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setProgress(value.toDouble()); });
    connect(animation, &QAbstractAnimation::finished, page, [page, animation] {
        // Taking the effect off also deletes it, after which entrance() answers null.
        page->setGraphicsEffect(nullptr);
        animation->deleteLater();
    });
    animation->start();
}

LeavingPage *PageArea::leaving() const
{
    return leaving_;
}

ui::PageInEffect *PageArea::entrance() const
{
    return current_ ? qobject_cast<ui::PageInEffect *>(current_->graphicsEffect()) : nullptr;
}

void PageArea::resizeEvent(QResizeEvent *)
{
    if (current_)
        current_->setGeometry(rect());
    if (leaving_)
        leaving_->setGeometry(rect());
}

} // namespace ravlo::settings
