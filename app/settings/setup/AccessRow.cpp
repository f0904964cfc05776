/*
 * Switches a permission row between its ungranted and granted looks. Both lines under the title
 * exist from the start and changed() shows one of them, while showGlyph() replaces the glyph.
 * These change at once; only the card's colour takes time, as paintEvent() mixes it from the
 * animated grant value at every repaint.
 */
#include "AccessRow.h"

#include <settings/kit/Glyph.h>
#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/ColorMix.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ravlo::settings {

namespace {
constexpr int kRowInset = 18;
constexpr int kRowSpacing = 16;
constexpr int kLineSpacing = 3;
constexpr double kGlyphSize = 38;
constexpr double kRowRadius = 20;
const QString kAllowed = QStringLiteral("Allowed");
} // namespace

AccessRow::AccessRow(const QString &symbol, ui::ColorPair tint, const QString &title, const QString &detail,
                     bool granted, QWidget *parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), title_(title), detail_(detail), granted_(granted),
      detailText_(new ui::TextBlock(detail, ui::Theme::Typography::help, ui::Palette::ink2, 1)),
      allowedText_(new ui::TextBlock(kAllowed, ui::Theme::Typography::help, ui::Palette::mint, 1)),
      grant_(new ui::MotionValue(granted ? 1 : 0, ui::Motion::smooth, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kRowInset, 0, kRowInset, 0);
    row->setSpacing(kRowSpacing);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(kLineSpacing);
    texts->addStretch(1);
    texts->addWidget(new ui::TextBlock(title, ui::Theme::Typography::title, ui::Palette::ink, 1));
    texts->addWidget(detailText_);
    texts->addWidget(allowedText_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The fill is worked out while painting, so each step of the animation has to ask for a
    // repaint.
    connect(grant_, &ui::MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Runs after the layout is built, because it inserts the glyph into that layout.
    showGlyph();
    changed();
}

void AccessRow::setGranted(bool granted)
{
    // A repeated report of the same grant stops here, so the glyph is not rebuilt.
    if (granted == granted_)
        return;
    granted_ = granted;
    grant_->animateTo(granted ? 1 : 0);
    showGlyph();
    changed();
}

QString AccessRow::status() const
{
    return granted_ ? kAllowed : detail_;
}

QString AccessRow::glyphSymbol() const
{
    return granted_ ? QStringLiteral("checkmark") : symbol_;
}

QColor AccessRow::fill() const
{
    // The value runs from 0, the raised colour, to 1, the mint wash.
    return ui::mixColors(ui::Palette::raised.on(this), ui::Palette::mintWash.on(this), grant_->value());
}

// The kit's glyph is fixed at construction: a change of grant puts a new one in its place.
void AccessRow::showGlyph()
{
    // The cast relies on the constructor having installed a QHBoxLayout.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Null on the first call, which delete accepts. Deleting the old glyph also takes it out of
    // the layout, so index 0 is again the place before the texts.
    delete glyph_;
    glyph_ = new Glyph(glyphSymbol(), granted_ ? ui::Palette::mint : tint_, kGlyphSize, this);
    row->insertWidget(0, glyph_, 0, Qt::AlignVCenter);
}

void AccessRow::changed()
{
    // The two conditions are opposites, so exactly one line takes up room.
    detailText_->setVisible(!granted_);
    allowedText_->setVisible(granted_);
    setAccessibleName(title_ + QStringLiteral(", ") + status());
    update();
}

void AccessRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawPath(ui::roundedRect(QRectF(rect()), kRowRadius));
}

} // namespace ravlo::settings
