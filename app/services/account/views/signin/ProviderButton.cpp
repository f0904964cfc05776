/*
 * Draws a provider's button and keeps its hover and busy states apart. Pointer events and
 * setBusy() change hovering_ and busy_; targetBrightness() turns the two into one goal for the
 * MotionValue, whose changes repaint the button and pass the look on to Google's mark. That mark
 * is a child widget that paints itself, so row() serves both the painting here and the child's
 * position. Busy does not disable the widget: hitButton() refuses the mouse and the key handlers
 * refuse the keyboard.
 */
#include "ProviderButton.h"

#include "Brightness.h"
#include "GoogleMark.h"

#include <services/account/AccountGate.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace ravlo::account {

namespace {
constexpr ui::Spring kHoverSpring{0.18, 0.85};
constexpr double kMarkSpacing = 8;
constexpr double kAppleMarkSize = 15;
constexpr double kProviderTitleSize = 14;
// Room kept on each side of the row inside the capsule.
constexpr double kRowInset = 20;

QFont providerTitleFont()
{
    return ui::uiFont(kProviderTitleSize, QFont::DemiBold);
}
} // namespace

ProviderButton::ProviderButton(Provider provider, bool busy, QWidget *parent)
    : QAbstractButton(parent), provider_(provider), busy_(busy), brightness_(new ui::MotionValue(0, kHoverSpring, this))
{
    setText(AccountGate::buttonTitle(provider));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    if (provider == Provider::google)
        googleMark_ = new GoogleMark(this);
    connect(brightness_, &ui::MotionValue::valueChanged, this, [this] {
        passLookToMark();
        update();
    });
    // No value has changed yet, so a button made busy would otherwise show its mark undimmed.
    passLookToMark();
}

void ProviderButton::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    // A press under way is let go, so releasing it while busy does not click.
    if (busy_)
        setDown(false);
    brightness_->setNow(targetBrightness());
    // Opacity depends on busy_ as well, so the mark and the button need this even when the
    // brightness stays at 0.
    passLookToMark();
    update();
}

double ProviderButton::brightness() const
{
    return brightness_->value();
}

ProviderButton::Look ProviderButton::lookFor(Provider provider, bool dark)
{
    // Google's colours come from the palette; Apple's are plain black and white, swapped between
    // appearances.
    if (provider == Provider::google)
        return {ui::Palette::ink.resolve(dark), ui::Palette::well.resolve(dark), 0.04};
    // The amount is negative because a white fill has no room to get brighter.
    if (dark)
        return {QColor(Qt::black), QColor(Qt::white), -0.05};
    return {QColor(Qt::white), QColor(Qt::black), 0.12};
}

QSize ProviderButton::sizeHint() const
{
    const double title = QFontMetricsF(providerTitleFont()).horizontalAdvance(text());
    return {int(std::ceil(2 * kRowInset + markWidth() + kMarkSpacing + title)), kHeight};
}

QSize ProviderButton::minimumSizeHint() const
{
    // The title can be elided away, so only the insets and the mark count: 57 for Google, 55 for
    // Apple.
    return {int(std::ceil(2 * kRowInset + markWidth())), kHeight};
}

double ProviderButton::markWidth() const
{
    return provider_ == Provider::google ? GoogleMark::kSize : kAppleMarkSize;
}

ProviderButton::Row ProviderButton::row() const
{
    const QFontMetricsF metrics(providerTitleFont());
    const double mark = markWidth();
    // What is left for the title: at width 300 with Google's mark, 300 - 40 - 17 - 8 = 235.
    const double room = std::max(0.0, width() - 2 * kRowInset - mark - kMarkSpacing);
    const QString fitted = metrics.elidedText(text(), Qt::ElideRight, room);
    const double title = metrics.horizontalAdvance(fitted);
    // Whole points, so that the title and Google's mark (a widget of its own) line up.
    const double left = std::round((width() - (mark + kMarkSpacing + title)) / 2);
    // At 300 by 48 with a title of 150, the mark sits at 63, 16 and the title starts at 63 + 17 +
    // 8 = 88. The extra 1 in the title's box is slack for its measured width and takes no part in
    // the centring.
    const double markTop = std::round((height() - mark) / 2);
    return {QRectF(left, markTop, mark, mark), QRectF(left + mark + kMarkSpacing, 0, title + 1, height()), fitted};
}

double ProviderButton::targetBrightness() const
{
    if (!hovering_ || busy_)
        return 0;
    return lookFor(provider_, ui::ThemeMode::isDark(this)).hoverBrightness;
}

void ProviderButton::followHover()
{
    brightness_->animateTo(targetBrightness());
}

void ProviderButton::passLookToMark()
{
    if (googleMark_)
        googleMark_->setLook(brightness(), busy_ ? kBusyOpacity : 1.0);
}

bool ProviderButton::hitButton(const QPoint &pos) const
{
    // Tests the middle of the pixel against the capsule, so the corners outside its round ends do
    // not click.
    return !busy_ && ui::capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ProviderButton::paintEvent(QPaintEvent *)
{
    const Look look = lookFor(provider_, ui::ThemeMode::isDark(this));
    const double amount = brightness();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(busy_ ? kBusyOpacity : 1.0);
    painter.fillPath(ui::capsule(QRectF(rect())), brightened(look.fill, amount));

    const Row placed = row();
    const QColor foreground = brightened(look.foreground, amount);
    // Google's mark is not drawn here: the child widget paints over the space that row() leaves.
    if (provider_ == Provider::apple)
        ui::drawSymbol(painter, placed.mark, u"apple.logo", kAppleMarkSize, foreground, QFont::Medium);
    painter.setFont(providerTitleFont());
    painter.setPen(foreground);
    painter.drawText(placed.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, placed.text);
}

void ProviderButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The row is centred, so each new size moves the mark; without this the child would stay
    // behind while the painted title shifts.
    if (googleMark_)
        googleMark_->move(row().mark.topLeft().toPoint());
}

void ProviderButton::enterEvent(QEnterEvent *event)
{
    // Recorded even while busy, when the goal stays 0, so that setBusy(false) finds the pointer
    // already there.
    hovering_ = true;
    followHover();
    QAbstractButton::enterEvent(event);
}

void ProviderButton::leaveEvent(QEvent *event)
{
    hovering_ = false;
    followHover();
    QAbstractButton::leaveEvent(event);
}

void ProviderButton::hideEvent(QHideEvent *event)
{
    // A hidden button gets no leave event; it comes back without hover.
    hovering_ = false;
    brightness_->setNow(0);
    QAbstractButton::hideEvent(event);
}

void ProviderButton::keyPressEvent(QKeyEvent *event)
{
    // The widget stays enabled, so keys still arrive, and a key click does not go through
    // hitButton(). Ignoring the event lets it pass on to the parent.
    if (busy_) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ProviderButton::keyReleaseEvent(QKeyEvent *event)
{
    // Space clicks on release, so the release is held back as well as the press.
    if (busy_) {
        event->ignore();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

} // namespace ravlo::account
