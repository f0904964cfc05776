#include "PaneHeader.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>

#include <cmath>

namespace ravlo::ui {
namespace {

constexpr double kHeaderLineSpacing = 6;
constexpr int kRowSpacing = 16;

} // namespace

PaneHeader::PaneHeader(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent), title_(title), subtitle_(subtitle), row_(new QHBoxLayout(this)),
      text_(new QSpacerItem(0, 0, QSizePolicy::Maximum, QSizePolicy::Fixed)),
      gap_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
{
    // The text is painted by the header itself; the layout only keeps room for it (a spacer of
    // its size), the flexible space, the 16 before the trailing widget and that widget. (A box
    // layout puts no spacing next to spacer items, so the 16 is an item of its own.)
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    row_->addSpacerItem(text_);
    row_->addStretch(1);
    row_->addSpacerItem(gap_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTrailing(trailing);
    changed();
}

QFont PaneHeader::titleFont()
{
    return uiFont(28, QFont::DemiBold, false, -0.6);
}

QFont PaneHeader::subtitleFont()
{
    return Typo::callout.font();
}

void PaneHeader::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    changed();
}

void PaneHeader::setSubtitle(const QString &subtitle)
{
    if (subtitle == subtitle_)
        return;
    subtitle_ = subtitle;
    changed();
}

void PaneHeader::setTrailing(QWidget *trailing)
{
    if (trailing == trailing_)
        return;
    delete trailing_;
    trailing_ = trailing;
    gap_->changeSize(trailing_ ? kRowSpacing : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    if (trailing_)
        row_->addWidget(trailing_, 0, Qt::AlignBottom);
    row_->invalidate();
}

QSizeF PaneHeader::textSize() const
{
    const QFontMetricsF title(titleFont()), subtitle(subtitleFont());
    return QSizeF(std::max(title.horizontalAdvance(title_), subtitle.horizontalAdvance(subtitle_)),
                  title.height() + kHeaderLineSpacing + subtitle.height());
}

void PaneHeader::changed()
{
    const QSizeF size = textSize();
    // The text may be shortened, so it asks for its natural width but needs none of it.
    text_->changeSize(int(std::ceil(size.width())), int(std::ceil(size.height())), QSizePolicy::Maximum,
                      QSizePolicy::Fixed);
    row_->invalidate();
    setAccessibleName(subtitle_.isEmpty() ? title_ : title_ + QStringLiteral(", ") + subtitle_);
    updateGeometry();
    update();
}

// The column sits at the bottom of the row: when the trailing widget is taller, the text ends
// where it ends.
double PaneHeader::subtitleBaseline() const
{
    return height() - QFontMetricsF(subtitleFont()).descent();
}

double PaneHeader::titleBaseline() const
{
    const QFontMetricsF title(titleFont()), subtitle(subtitleFont());
    return height() - subtitle.height() - kHeaderLineSpacing - title.descent();
}

void PaneHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The text may use the width the spacer got, which the layout shrinks before the trailing
    // widget when room is short.
    const double room = std::max(0.0, double(text_->geometry().width()));
    const QFont title = titleFont(), subtitle = subtitleFont();
    painter.setFont(title);
    painter.setPen(Palette::ink.on(this));
    painter.drawText(QPointF(0, titleBaseline()), QFontMetricsF(title).elidedText(title_, Qt::ElideRight, room));
    painter.setFont(subtitle);
    painter.setPen(Palette::ink2.on(this));
    painter.drawText(QPointF(0, subtitleBaseline()),
                     QFontMetricsF(subtitle).elidedText(subtitle_, Qt::ElideRight, room));
}

} // namespace ravlo::ui
