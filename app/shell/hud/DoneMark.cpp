/*
 * Stacks a white check over a small aura orb, as two sibling widgets that share one square frame
 * around the middle of their parent. The constructor fixes the orb's look, and each resize places
 * both again, so the mark stays centred at any size.
 */
#include "DoneMark.h"

#include <ui/tokens/Symbols.h>
#include <ui/widgets/aura/AuraOrb.h>

#include <QPainter>

namespace ravlo::shell {
namespace {

// The check over the orb (a widget of its own, so that it is drawn over the orb's canvas).
class CheckGlyph final : public QWidget {
public:
    explicit CheckGlyph(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::drawSymbol(painter, QRectF(rect()), u"checkmark", DoneMark::kCheckSize, Qt::white, QFont::Black);
    }
};

} // namespace

DoneMark::DoneMark(QWidget *parent) : QWidget(parent), orb_(new ui::AuraOrb(this)), check_(new CheckGlyph(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    orb_->setMood(ui::AuraMood::Calm);
    orb_->setLevel(0);
    orb_->setOrbSize(kOrbSize);
    orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

void DoneMark::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QPointF center = markCenter();
    // At the default 72 × 72 the centre is (36, 36), so the frame starts at (22, 22) and leaves 22
    // points on every side.
    const QRect frame(int(center.x()) - kFrame / 2, int(center.y()) - kFrame / 2, kFrame, kFrame);
    orb_->setGeometry(frame);
    check_->setGeometry(frame);
    // Siblings paint in stacking order, so the check must be on top to be seen.
    check_->raise();
}

} // namespace ravlo::shell
