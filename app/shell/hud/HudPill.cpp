/*
 * Lays out, animates and paints the HUD's capsule with its mark, label and hands-free hint.
 * setLook() stores the new state and sets four motion values going: the width, the label swap, the
 * hint and the done mark. Their valueChanged signals drive the effects, the visibility and
 * place(). Geometry comes from pillRect(), which follows the moving width, so children and
 * painting stay aligned while the pill morphs. paintEvent() draws what lies behind the children,
 * and a border widget kept on top draws the glass's edge over them.
 */
#include "HudPill.h"

#include "DoneMark.h"
#include "EndOfMovement.h"
#include "HandsFreeHint.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Blur.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/ColorPair.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/surfaces/BlurFadeEffect.h>
#include <ui/widgets/surfaces/GlassSurface.h>
#include <ui/widgets/surfaces/ScaleFadeEffect.h>
#include <ui/widgets/text/TextBlock.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {
namespace {

constexpr double kFadeDistance = 6; // the blur-fade of the label and the hint
constexpr double kFadeBlur = 6;
constexpr QRgb kAmber = 0xFFF6B544;

QPainterPath pillShape(const QRectF &pill)
{
    return ui::capsule(pill);
}

// The pill for assistive technology: one element whose name combines what its parts say (the
// label and, hands-free, "Hands-free"), with no children of its own.
class PillAccessible final : public QAccessibleWidget {
public:
    explicit PillAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

// Qt asks this for other widgets too; null leaves those to the other factories.
QAccessibleInterface *pillFactory(const QString &, QObject *object)
{
    if (auto *pill = qobject_cast<HudPill *>(object))
        return new PillAccessible(pill);
    return nullptr;
}

// The glass's border, drawn over the pill's content.
class PillBorder final : public QWidget {
public:
    explicit PillBorder(HudPill *pill) : QWidget(pill), pill_(pill) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF pill = pill_->pillRect();
        // The shape is built at the origin, and its place in the widget is passed separately as
        // the top left corner.
        border_.paint(painter, pill.size(), pill.topLeft(), 1, [this, &pill](QPainter &p) {
            ui::GlassSurface(pillShape(QRectF(QPointF(0, 0), pill.size())), true, false).paintOver(p, this);
        });
    }

private:
    HudPill *pill_;
    CachedLayer border_;
};

} // namespace

// The width starts at 0, which pillRect() takes as "not set yet", and the swap at 1, meaning no
// label is on its way in. The two effects are kept as pointers because the signal handlers below
// drive them; the widgets they are set on own them.
HudPill::HudPill(QWidget *parent)
    : QWidget(parent), orbHost_(new QWidget(this)), orb_(new ui::AuraOrb(orbHost_)), done_(new DoneMark(this)),
      doneEffect_(new ui::ScaleFadeEffect(0.00001, 0, 0, 0)), hint_(new HandsFreeHint(this)),
      hintEffect_(new ui::BlurFadeEffect(0, kFadeDistance, kFadeBlur)), border_(new PillBorder(this)),
      width_(new ui::MotionValue(0, ui::Motion::morph, this)), swap_(new ui::MotionValue(1, ui::Motion::morph, this)),
      hintIn_(new ui::MotionValue(0, ui::Motion::morph, this)), doneIn_(new ui::MotionValue(0, ui::Motion::morph, this))
{
    // A static local, so the factory is installed once however many pills are made.
    static const bool installed = [] {
        QAccessible::installFactory(pillFactory);
        return true;
    }();
    (void)installed;

    ui::ThemeMode::forceDark(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    orbHost_->setAttribute(Qt::WA_TransparentForMouseEvents);
    orb_->setOrbSize(kOrbSize);
    orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    done_->setGraphicsEffect(doneEffect_);
    done_->hide();
    hint_->setGraphicsEffect(hintEffect_);
    hint_->hide();

    // Each step of the width moves the mark, label and hint, so they are placed again; update()
    // also repaints the border, a child that reads pillRect() when it paints.
    connect(width_, &ui::MotionValue::valueChanged, this, [this] {
        place();
        update();
    });
    atEndOfMovement(width_, this, [this] { emit outlineSettled(); });
    connect(swap_, &ui::MotionValue::valueChanged, this, [this] { showSwap(swap_->value()); });
    // Testing value and target together keeps the hint visible on its way in, when the value is
    // still 0, and on its way out, when the target is already 0. The effect is switched off at
    // full progress.
    connect(hintIn_, &ui::MotionValue::valueChanged, this, [this] {
        hintEffect_->setProgress(hintIn_->value());
        hintEffect_->setEnabled(hintIn_->value() < 1);
        hint_->setVisible(hintIn_->value() > 0 || hintIn_->target() > 0);
    });
    connect(doneIn_, &ui::MotionValue::valueChanged, this, [this] {
        doneEffect_->setProgress(doneIn_->value());
        doneEffect_->setEnabled(doneIn_->isMoving());
        done_->setVisible(doneIn_->value() > 0 || doneIn_->target() > 0);
    });
}

HudPill::~HudPill() = default;

// Makes a label at full progress with its effect off, ready to stand still. showSwap() casts the
// effect back to BlurFadeEffect, so every label must come from here. The explicit show() is needed
// because a child added to a visible parent stays hidden.
ui::TextBlock *HudPill::makeLabel(const Look &look)
{
    const ui::ColorPair color(ui::Rgb{0xFFFFFF, float(look.dimmed ? kDimmed : 1.0)});
    auto *label = new ui::TextBlock(look.label, ui::Theme::Typography::hud, color, 2, this);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setGraphicsEffect(new ui::BlurFadeEffect(1, kFadeDistance, kFadeBlur));
    label->graphicsEffect()->setEnabled(false);
    label->show();
    return label;
}

void HudPill::setLook(const Look &look, bool animated)
{
    // A look that differs only in mark, mood, hint or key keeps its label, so the text doesn't
    // fade again.
    const bool newLabel = !hasLook_ || look.label != look_.label || look.dimmed != look_.dimmed;
    const bool first = !hasLook_;
    look_ = look;
    hasLook_ = true;
    // The first look has nothing to move from and is applied at once, whatever the caller asked.
    animated = animated && !first;

    if (newLabel) {
        // A swap still running is cut short: its old text goes now, and the label that was coming
        // in becomes the leaving one. So there are at most two labels.
        delete leaving_.data();
        leaving_ = animated ? label_ : nullptr;
        if (!animated)
            delete label_;
        label_ = makeLabel(look);
        if (animated) {
            swap_->setNow(0);
            swap_->animateTo(1);
        } else {
            swap_->setNow(1);
        }
        // Called directly, so that the effects are right without depending on a valueChanged
        // signal.
        showSwap(swap_->value());
    }

    hint_->setKey(look.key);
    const double hintTarget = look.hint ? 1 : 0;
    const double doneTarget = look.mark == StrellHUD::Mark::Done ? 1 : 0;
    if (animated) {
        hintIn_->animateTo(hintTarget);
        doneIn_->animateTo(doneTarget);
    } else {
        hintIn_->setNow(hintTarget);
        doneIn_->setNow(doneTarget);
    }
    hint_->setVisible(hintIn_->value() > 0 || hintTarget > 0);
    done_->setVisible(doneIn_->value() > 0 || doneTarget > 0);
    hintEffect_->setProgress(hintIn_->value());
    hintEffect_->setEnabled(hintIn_->value() < 1);
    doneEffect_->setProgress(doneIn_->value());
    doneEffect_->setEnabled(doneIn_->isMoving());

    // The orb is shown or hidden at once, unlike the done mark, which fades; the amber dot is
    // painted in paintEvent().
    orbHost_->setVisible(look.mark == StrellHUD::Mark::Orb);
    orb_->setMood(look.mood);
    setAccessibleName(look.hint ? look.label + QStringLiteral(", Hands-free") : look.label);

    // Read only now, since pillSize() depends on the new look, label and key set above.
    const double width = pillSize().width();
    if (animated)
        width_->animateTo(width);
    else
        width_->setNow(width);
    // A new label is stacked above its older siblings, so the border has to be raised over it
    // again.
    border_->raise();
    place();
    update();
}

void HudPill::setLevel(double level, double glowOpacity)
{
    // Repeated equal levels cost no repaint; a change repaints only the area around the glow.
    if (level == level_ && glowOpacity == glowOpacity_)
        return;
    level_ = level;
    glowOpacity_ = glowOpacity;
    orb_->setLevel(level);
    update(glowRect().adjusted(-24, -24, 24, 24).toAlignedRect());
}

QSize HudPill::labelSize(const ui::TextBlock *label) const
{
    // Without a label the minimum width stands in, so the pill has a size before the first look.
    if (!label)
        return {kLabelMin, 0};
    // The height is asked for at the clamped width, because a text wider than kLabelMax has to
    // wrap.
    const int width = std::clamp(label->sizeHint().width(), kLabelMin, kLabelMax);
    return {width, label->heightForWidth(width)};
}

int HudPill::hintWidth() const
{
    return hint_->sizeHint().width();
}

// The size the current look calls for, which the width moves towards; the shown width is in
// pillRect().
QSize HudPill::pillSize() const
{
    int width = kLeading + kMarkFrame + kSpacing + labelSize(label_).width() + kTrailing;
    if (look_.hint)
        width += kSpacing + hintWidth();
    return {width, kHeight};
}

QRectF HudPill::pillRect() const
{
    // The moving width once it is above 0, else the final one. The pill stays centred: 200 wide in
    // a widget of 320, it starts at x 60.
    const double width = width_->value() > 0 ? width_->value() : pillSize().width();
    return {(this->width() - width) / 2.0, double(kRoomAbove), width, double(kHeight)};
}

QRectF HudPill::markFrame() const
{
    const QRectF pill = pillRect();
    return {pill.left() + kLeading, pill.center().y() - kMarkFrame / 2.0, double(kMarkFrame), double(kMarkFrame)};
}

QRectF HudPill::labelFrame() const
{
    const QRectF pill = pillRect();
    // Sized from the label and not from the moving pill, so the text doesn't wrap anew during a
    // morph.
    const QSize size = labelSize(label_);
    return {markFrame().right() + kSpacing, pill.center().y() - size.height() / 2.0, double(size.width()),
            double(size.height())};
}

QRectF HudPill::glowRect() const
{
    const QRectF pill = pillRect();
    // The glow grows with the voice: behind a pill 200 wide it is 172 wide at level 0 and 196 at
    // level 1.
    const double sx = 0.86 + 0.12 * level_;
    const double sy = 0.62 + 0.30 * level_;
    QRectF glow(0, 0, pill.width() * sx, pill.height() * sy);
    glow.moveCenter(pill.center() + QPointF(0, kGlowDown));
    return glow;
}

void HudPill::paintGlow(QPainter &painter) const
{
    // A new shape with every voice level, so nothing is kept: the soft glow is blurred at half
    // the resolution it is shown at (a blur of 14 points hides the difference) and drawn scaled
    // up, at the state's opacity.
    const double opacity = std::clamp(glowOpacity_, 0.0, 1.0);
    if (opacity <= 0)
        return;
    const QRectF glow = glowRect();
    // The image reaches past the glow on all sides so the blur can run out without a hard edge.
    const double reach = ui::blurReach(kGlowRadius) + 2;
    const QRectF area = glow.adjusted(-reach, -reach, reach, reach);
    const QTransform &device = painter.deviceTransform();
    // The root of the determinant is the painter's mean scale: at 2 across and 2 down it is 2, so
    // the image gets 1 pixel per point. The lower bounds here and on the image's size keep it from
    // being empty.
    const double scale =
        0.5 * std::max(1e-3, std::sqrt(std::abs(device.m11() * device.m22() - device.m12() * device.m21())));
    QImage image(std::max(1, int(std::ceil(area.width() * scale))), std::max(1, int(std::ceil(area.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(ui::capsule(glow), ui::auraTint(look_.mood));
    }
    // The blur works in image pixels, so its sigma shrinks with the image.
    image = ui::blurred(image, ui::blurSigma(kGlowRadius) * scale);
    painter.save();
    // Multiplied into the painter's own opacity, and restored afterwards so the glass drawn next
    // isn't faded too.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, image);
    painter.restore();
}

// Covers the pill's own four movements; changes of the voice level don't count.
bool HudPill::isAnimating() const
{
    return width_->isMoving() || swap_->isMoving() || hintIn_->isMoving() || doneIn_->isMoving();
}

// Fades the two labels in opposite directions: at progress 0.25 the new one is at 0.25 and the
// leaving one at 0.75. The leaving label is deleted when progress reaches 1.
void HudPill::showSwap(double progress)
{
    if (label_) {
        auto *effect = static_cast<ui::BlurFadeEffect *>(label_->graphicsEffect());
        effect->setProgress(progress);
        effect->setEnabled(progress < 1);
    }
    if (leaving_) {
        if (progress >= 1) {
            delete leaving_.data();
        } else {
            auto *effect = static_cast<ui::BlurFadeEffect *>(leaving_->graphicsEffect());
            effect->setEnabled(true);
            effect->setProgress(1 - progress);
        }
    }
}

void HudPill::place()
{
    const QRectF mark = markFrame();
    // The host fills the pill's widget from 0, 0, so the mark's coordinates hold unchanged for the
    // orb inside it.
    orbHost_->setGeometry(rect());
    orb_->setGeometry(mark.toRect());
    QRect done(QPoint(0, 0), done_->sizeHint());
    done.moveCenter(mark.center().toPoint());
    done_->setGeometry(done);
    doneEffect_->setAnchor(done_->markCenter());

    const QRectF label = labelFrame();
    if (label_)
        label_->setGeometry(label.toRect());
    if (leaving_) {
        const QSize size = labelSize(leaving_);
        // The leaving text starts at the new label's left edge but is centred by its own height,
        // as the two may differ in lines.
        const QRect frame(QPoint(int(label.left()), int(pillRect().center().y() - size.height() / 2.0)), size);
        leaving_->setGeometry(frame);
        // The leaving text keeps its width while the pill narrows to the new one: only the part
        // inside the pill is shown, so it never spills past the pill's end.
        const int visible = std::max(0, int(pillRect().right() - kTrailing) - frame.left());
        leaving_->setMask(QRegion(0, 0, std::min(visible, frame.width()), frame.height()));
    }
    const QRectF pill = pillRect();
    const int hintW = hintWidth();
    // Tied to the pill's right end, so the hint travels with it while the width moves.
    hint_->setGeometry(
        QRect(int(std::lround(pill.right() - kTrailing - hintW)), int(pill.top()), hintW, HandsFreeHint::kHeight));
    border_->setGeometry(rect());
}

void HudPill::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// The order matters: shadow first, then the glow, then the glass over it, so the glow shows from
// behind. Child widgets are painted after this.
void HudPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    const QSizeF size = pill.size();
    const QPainterPath shape = pillShape(QRectF(QPointF(0, 0), size));
    // Room for the blur and for its shift downwards.
    const double reach = ui::blurReach(kShadowRadius) + kShadowDown + 2;
    shadow_.paint(painter, size, pill.topLeft(), reach, [&shape](QPainter &p) {
        ui::drawOutsideShadow(p, shape, ui::rgb(0x000000, kShadowOpacity), kShadowRadius, QPointF(0, kShadowDown));
    });
    paintGlow(painter);
    glass_.paint(painter, size, pill.topLeft(), 1,
                 [this, &shape](QPainter &p) { ui::GlassSurface(shape, true, false).paintBehind(p, this); });

    if (look_.mark == StrellHUD::Mark::AmberDot) {
        QRectF dot(0, 0, kDotSize, kDotSize);
        dot.moveCenter(markFrame().center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kAmber));
        painter.drawEllipse(dot);
    }
}

} // namespace ravlo::shell
