/*
 * Lays out the sidebar's column and paints the one selection background beneath its rows. Rows
 * report clicks and pointer moves here: clicks go out as selected(), while pointer moves settle
 * which single row is lit. The owner answers with setPane(), which marks the new row and starts
 * the glide, and each step of the glide repaints the sidebar. Since Qt paints a parent before its
 * children, the background shows through behind the row's symbol and title.
 */
#include "Sidebar.h"

#include "ReadinessFooter.h"
#include "SidebarRow.h"

#include <core/dictation/Vocabulary.h>
#include <core/state/AppState.h>
#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/cards/BrandMark.h>
#include <ui/widgets/cards/BrandWordmark.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ravlo::settings {
namespace {

constexpr int kHeadingInset = 12;
constexpr int kHeadingAbove = 20;
constexpr int kHeadingBelow = 6;
constexpr int kBrandInset = 10;
constexpr int kBrandBelow = 16;
constexpr int kBrandSpacing = 10;
constexpr double kHairline = 0.5;

// Moves each edge value in a straight line from `from` to `to`: a y of 100 going to 208 is 154 at
// t = 0.5.
QRectF mix(const QRectF &from, const QRectF &to, double t)
{
    const auto at = [t](double a, double b) { return a + (b - a) * t; };
    return {at(from.x(), to.x()), at(from.y(), to.y()), at(from.width(), to.width()), at(from.height(), to.height())};
}

} // namespace

// The rows must exist before the first selection and badge are set at the end, as both look them
// up in rows_. The glide starts at 1, which means at rest on the selected row.
Sidebar::Sidebar(const AppState &state, const Vocabulary &vocabulary, Pane pane, QWidget *parent)
    : QWidget(parent), vocabulary_(vocabulary), pane_(pane), glide_(new ui::MotionValue(1, ui::Motion::pane(), this))
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSideInset, kTopInset, kSideInset, kBottomInset);
    column->setSpacing(kSpacing);
    // An empty widget, not a spacer: the column's spacing applies around it as around any child.
    auto *band = new QWidget(this);
    band->setFixedHeight(kBand);
    column->addWidget(band);
    brand_ = makeBrand();
    column->addWidget(brand_);
    for (const Pane each : kAllPanes) {
        // The heading goes in just before General's row, dividing the content panes from the
        // settings panes.
        if (each == Pane::general) {
            heading_ = new QWidget(this);
            // The text height is rounded up so that the line is not clipped: 15.2 becomes 16,
            // which makes the heading 20 + 16 + 6 = 42 high.
            heading_->setFixedHeight(kHeadingAbove + int(std::ceil(QFontMetricsF(headingFont()).height())) +
                                     kHeadingBelow);
            column->addWidget(heading_);
        }
        column->addWidget(makeRow(each));
    }
    column->addStretch(1);
    footer_ = new ReadinessFooter(state, this);
    column->addWidget(footer_);

    rows_.at(pane_)->setSelected(true);
    connect(glide_, &ui::MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&vocabulary, &Vocabulary::termCandidatesChanged, this, &Sidebar::followCandidates);
    // The signal reports later changes only, so words already noted are counted here.
    followCandidates();
}

Sidebar::~Sidebar() = default;

QString Sidebar::badgeToolTip()
{
    return QStringLiteral("Words noted once: correct them once more and they're learned");
}

QWidget *Sidebar::makeBrand()
{
    auto *brand = new QWidget(this);
    auto *row = new QHBoxLayout(brand);
    row->setContentsMargins(kBrandInset, 0, kBrandInset, kBrandBelow);
    row->setSpacing(kBrandSpacing);
    row->addWidget(new ui::BrandMark(kMarkSize, brand), 0, Qt::AlignVCenter);
    row->addWidget(new ui::BrandWordmark(kWordmarkSize, false, brand), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return brand;
}

SidebarRow *Sidebar::makeRow(Pane pane)
{
    auto *row = new SidebarRow(pane, this);
    rows_.emplace(pane, row);
    connect(row, &SidebarRow::clicked, this, [this, pane] { emit selected(pane); });
    connect(row, &SidebarRow::entered, this, [this, pane] { rowEntered(pane); });
    connect(row, &SidebarRow::left, this, [this, pane] { rowLeft(pane); });
    return row;
}

QFont Sidebar::headingFont()
{
    return ui::Typo::captionStrong.font();
}

// Throws std::out_of_range for a pane that has no row.
SidebarRow *Sidebar::row(Pane pane) const
{
    return rows_.at(pane);
}

void Sidebar::setPane(Pane pane, bool animated)
{
    if (pane == pane_)
        return;
    // Taken before pane_ and the glide change, so a new selection made in mid-glide sets out from
    // where the background is at that moment.
    glideFrom_ = selectionRect();
    rows_.at(pane_)->setSelected(false);
    pane_ = pane;
    rows_.at(pane_)->setSelected(true);
    if (animated) {
        glide_->setNow(0);
        glide_->animateTo(1);
    } else {
        glide_->setNow(1);
    }
    // Asked for explicitly, because a glide value that was already 1 need not report a change
    // although the target row is another.
    update();
}

bool Sidebar::isGliding() const
{
    return glide_->isMoving();
}

// The target is read from the row's current geometry, so a layout change during a glide is
// followed. An empty start, as before the first setPane(), gives the target at once.
QRectF Sidebar::selectionRect() const
{
    const QRectF target = rows_.at(pane_)->geometry();
    return glide_->value() >= 1 || glideFrom_.isEmpty() ? target : mix(glideFrom_, target, glide_->value());
}

QRectF Sidebar::headingRect() const
{
    const QRect box = heading_->geometry();
    // Takes the insets off again: a heading 42 high leaves a text box of 16, starting 20 below its
    // top.
    return QRectF(box.left() + kHeadingInset, box.top() + kHeadingAbove, box.width() - 2 * kHeadingInset,
                  box.height() - kHeadingAbove - kHeadingBelow);
}

// Works even when the new row's enter comes before the old row's leave: the old row is unlit here,
// and its late leave is then ignored by rowLeft().
void Sidebar::rowEntered(Pane pane)
{
    if (hovered_ == pane)
        return;
    if (hovered_)
        rows_.at(*hovered_)->setHovered(false);
    hovered_ = pane;
    rows_.at(pane)->setHovered(true);
}

void Sidebar::rowLeft(Pane pane)
{
    if (hovered_ != pane)
        return;
    hovered_.reset();
    rows_.at(pane)->setHovered(false);
}

// A count of zero is passed on too, since that is what hides a badge shown earlier.
void Sidebar::followCandidates()
{
    rows_.at(Pane::words)->setBadge(int(vocabulary_.termCandidates().size()), badgeToolTip());
}

QSize Sidebar::sizeHint() const
{
    return {kWidth, QWidget::sizeHint().height()};
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), ui::Palette::raised.on(this));
    // At the full width of 244 the line covers 243.5 to 244.
    painter.fillRect(QRectF(width() - kHairline, 0, kHairline, height()), ui::Palette::hairline.on(this));

    const QPainterPath selection = ui::roundedRect(selectionRect(), SidebarRow::kRadius);
    // The shadow comes before the fill, which covers the part of it inside the shape. The alpha is
    // 255 × 0.06 = 15.3, rounded to 15.
    ui::drawShadow(painter, selection, QColor(0, 0, 0, int(std::lround(255 * kSelectionShadowOpacity))), 4,
                   QPointF(0, 1));
    painter.fillPath(selection, ui::Palette::surface.on(this));

    painter.setFont(headingFont());
    painter.setPen(ui::Palette::ink3.on(this));
    painter.drawText(headingRect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Settings"));
}

} // namespace ravlo::settings
