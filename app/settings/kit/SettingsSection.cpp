#include "SettingsSection.h"

#include "RowDivider.h"

#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace ravlo::settings {
namespace {

constexpr int kTitleInset = 2;
constexpr int kTitleGap = 10;
constexpr double kCardRadius = 16;

} // namespace

SettingsSection::SettingsSection(const QString &title, QWidget *parent)
    : QWidget(parent), title_(new ui::GroupTitle(title, std::nullopt, this)), card_(new ui::Card(kCardRadius, this)),
      rows_(new QVBoxLayout(card_))
{
    // The card keeps its shadow margins as its own contents margins: the rows fill exactly the card.
    rows_->setSpacing(0);
    rows_->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    card_->installEventFilter(this);
}

void SettingsSection::addRow(QWidget *row)
{
    rows_->addWidget(row);
    updateGeometry();
    place();
}

void SettingsSection::addDivider()
{
    addRow(new RowDivider);
}

// The card widget spans the whole width (its shadow margins included); the title sits over the
// card's leading edge, and the card's top edge lies 10 under the title. When the top shadow margin
// is taller than title and gap, everything moves down so the shadow is not cut.
SettingsSection::Geometry SettingsSection::geometryAt(int width) const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int titleHeight = title_->sizeHint().height();
    const int cardWidth = std::max(0, width - shadow.left() - shadow.right());
    const int cardHeight = rows_->hasHeightForWidth() ? rows_->heightForWidth(cardWidth) : rows_->sizeHint().height();
    const int top = std::max(0, shadow.top() - titleHeight - kTitleGap);
    Geometry g;
    g.title = QRect(shadow.left() + kTitleInset, top, std::max(0, cardWidth - kTitleInset), titleHeight);
    const int cardTop = top + titleHeight + kTitleGap;
    g.cardWidget = QRect(0, cardTop - shadow.top(), width, cardHeight + shadow.top() + shadow.bottom());
    g.height = cardTop + cardHeight + shadow.bottom();
    return g;
}

void SettingsSection::place()
{
    const Geometry g = geometryAt(width());
    title_->setGeometry(g.title);
    card_->setGeometry(g.cardWidget);
}

QRect SettingsSection::cardRect() const
{
    return card_->geometry().marginsRemoved(ui::Card::shadowMargins());
}

int SettingsSection::heightForWidth(int width) const
{
    return geometryAt(width).height;
}

QSize SettingsSection::sizeHint() const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int width =
        std::max(rows_->sizeHint().width(), title_->sizeHint().width() + kTitleInset) + shadow.left() + shadow.right();
    return {width, heightForWidth(width)};
}

QSize SettingsSection::minimumSizeHint() const
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int width = rows_->minimumSize().width() + shadow.left() + shadow.right();
    return {width, heightForWidth(width)};
}

bool SettingsSection::eventFilter(QObject *watched, QEvent *event)
{
    // A row came, went or changed its height: the card, and so the section, take the new height.
    if (watched == card_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsSection::resizeEvent(QResizeEvent *)
{
    place();
}

} // namespace ravlo::settings
