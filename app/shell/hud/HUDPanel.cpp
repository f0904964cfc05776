#include "HUDPanel.h"

#include <QBitmap>
#include <QImage>
#include <QResizeEvent>
#include <QWindow>

namespace ravlo::shell {

HUDPanel::HUDPanel() : FloatingPanel(Qt::WindowTransparentForInput)
{
    // The window's name, for the window manager and assistive technology.
    setWindowTitle(QStringLiteral("RAVLO dictation"));
    setGeometry(QRect(QPoint(0, 0), kInitialSize));
    masks_ = !isComposited();
}

HUDPanel::~HUDPanel() = default;

void HUDPanel::setContent(QWidget *content)
{
    if (content_ && content_ != content)
        content_->deleteLater();
    content_ = content;
    if (!content)
        return;
    content->setParent(this);
    content->setFocusPolicy(Qt::NoFocus);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->setGeometry(rect());
    content->show();
}

void HUDPanel::orderFront()
{
    const bool mapping = !QWidget::isVisible();
    if (mapping) {
        markAsNotification();
        inputPassed_ = false;
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
    }
    refreshShape();
    show();
    raise();
    if (mapping)
        stayOnEveryWorkspace();
}

void HUDPanel::orderOut()
{
    hide();
}

void HUDPanel::setFrame(const QRect &frame)
{
    setGeometry(frame);
    if (content_)
        content_->setGeometry(rect());
    refreshShape();
    repaint();
}

QSize HUDPanel::fittingSize()
{
    if (!content_)
        return {0, 0};
    content_->ensurePolished();
    return content_->sizeHint();
}

// The first expose after a show comes once the window manager has taken the window on.
bool HUDPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && !inputPassed_) {
        inputPassed_ = true;
        passInputThrough();
    }
    return FloatingPanel::eventFilter(watched, event);
}

void HUDPanel::resizeEvent(QResizeEvent *event)
{
    FloatingPanel::resizeEvent(event);
    if (content_)
        content_->setGeometry(rect());
}

void HUDPanel::refreshShape()
{
    if (!masks_ || !content_)
        return;
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    content_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Pixels at least half opaque are in the mask. An empty mask would mean no mask at all, so
    // a content that draws nothing leaves one pixel.
    QRegion shape(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither | Qt::MonoOnly)));
    if (shape.isEmpty())
        shape = QRegion(0, 0, 1, 1);
    setMask(shape);
}

} // namespace ravlo::shell
