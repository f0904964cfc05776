/*
 * Wraps a frameless QLineEdit in a painted well. The line edit holds the text and the keyboard
 * focus; this widget draws the background, the symbol and the focus ring around it. An event
 * filter on the edit turns its focus changes into a fade of focus_, which repaints the ring.
 * Resizing places the edit again, and each paint first brings its colours up to date.
 */
#include "WellField.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace ravlo::ui {
namespace {

constexpr int kFieldHeight = 34;
constexpr int kFieldPadding = 12;
constexpr int kFieldSpacing = 8;
constexpr double kFieldRadius = 11;
constexpr double kSymbolSize = 12;
constexpr double kRingOpacity = 0.5;
// A QLineEdit keeps this many points of its own before its text (and after it).
constexpr int kEditMargin = 2;

} // namespace

WellField::WellField(const QString &placeholder, const QString &symbol, QWidget *parent)
    : QWidget(parent), symbol_(symbol), edit_(new QLineEdit(this)), focus_(new MotionValue(0.0, Motion::snappy, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the well goes to the edit, which is why the ring follows the edit's focus
    // events and not the well's own.
    setFocusProxy(edit_);
    setCursor(Qt::IBeamCursor);
    edit_->setFrame(false);
    edit_->setFont(Typo::body.font());
    edit_->setPlaceholderText(placeholder);
    edit_->installEventFilter(this);
    connect(focus_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    matchEditColors();
    resize(sizeHint());
}

QString WellField::text() const
{
    return edit_->text();
}

void WellField::setText(const QString &text)
{
    edit_->setText(text);
}

double WellField::ringOpacity() const
{
    return kRingOpacity * std::clamp(focus_->value(), 0.0, 1.0);
}

QSize WellField::sizeHint() const
{
    return {240, kFieldHeight};
}

QSize WellField::minimumSizeHint() const
{
    const int symbol = symbol_.isEmpty() ? 0 : int(kSymbolSize) + kFieldSpacing;
    // Leaves 40 for the text: 84 in all with a symbol, 64 without.
    return {2 * kFieldPadding + symbol + 40, kFieldHeight};
}

QRectF WellField::symbolBox() const
{
    return {double(kFieldPadding), (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize};
}

void WellField::placeEdit()
{
    const int textLeft = symbol_.isEmpty() ? kFieldPadding : kFieldPadding + int(kSymbolSize) + kFieldSpacing;
    // The edit is widened by its own margin on both sides so that the text, not the edit's frame,
    // meets the padding. With a symbol in a well 240 wide, the text starts at 32 and the edit
    // spans 30 to 230.
    const int left = textLeft - kEditMargin;
    const int right = width() - kFieldPadding + kEditMargin;
    // A well too narrow for its padding would give a negative width, so the edit shrinks to 0
    // instead.
    edit_->setGeometry(left, 0, std::max(0, right - left), height());
}

// The field's colours follow the appearance the well is drawn in (checked at every paint, as the
// appearance or a forced-dark ancestor may have changed); its own background stays clear.
void WellField::matchEditColors()
{
    QPalette colors = edit_->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Window, Qt::transparent);
    colors.setColor(QPalette::Text, Palette::ink.on(this));
    colors.setColor(QPalette::PlaceholderText, Palette::ink3.on(this));
    // Set only when something differs: this runs inside paintEvent(), and a new palette makes the
    // edit repaint, which could go on without end.
    if (colors != edit_->palette())
        edit_->setPalette(colors);
}

bool WellField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn)
            focus_->animateTo(1.0);
        else if (event->type() == QEvent::FocusOut)
            focus_->animateTo(0.0);
    }
    // The focus events are only observed; the base filter lets them through, so the edit still
    // handles them.
    return QWidget::eventFilter(watched, event);
}

void WellField::paintEvent(QPaintEvent *)
{
    matchEditColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath well = roundedRect(QRectF(rect()), kFieldRadius);
    painter.fillPath(well, Palette::well.on(this));
    if (!symbol_.isEmpty())
        drawSymbol(painter, symbolBox(), symbol_, kSymbolSize, Palette::ink3.on(this), QFont::DemiBold);
    if (const double ring = ringOpacity(); ring > 0) {
        QColor ink = Palette::ink.on(this);
        // Scales the ink's own alpha rather than replacing it, so an opaque ink at full focus
        // gives 0.5.
        ink.setAlphaF(ink.alphaF() * ring);
        painter.fillPath(insideStroke(well, 1), ink);
    }
}

void WellField::resizeEvent(QResizeEvent *)
{
    placeEdit();
}

void WellField::mousePressEvent(QMouseEvent *)
{
    // Presses on the padding or the symbol land here, outside the edit, and still put the cursor
    // in the text.
    edit_->setFocus(Qt::MouseFocusReason);
}

} // namespace ravlo::ui
