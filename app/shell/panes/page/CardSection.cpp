/*
 * Places a title and a card by hand, since a box layout could not let the card's shadow room
 * overlap the gap between them. heightForWidth() and place() both start from cardTop(), so the
 * height asked for matches the one laid out. A resize or a layout request runs place() again.
 */
#include "CardSection.h"

#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace ravlo::shell {

CardSection::CardSection(const QString &title, const std::optional<QString> &detail, QWidget *parent)
    : QWidget(parent), title_(new ui::GroupTitle(title, detail, this)), card_(new ui::Card(16, this)),
      cardLayout_(new QVBoxLayout(card_))
{
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(0);
    title_->raise(); // over the card's shadow room, which reaches up beside it
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// With a title 20 high and 12 of shadow above the card, the card's widget starts at 20 + 10 - 12 =
// 18 and its surface at 30.
int CardSection::cardTop() const
{
    return title_->sizeHint().height() + kTitleSpacing - ui::Card::shadowMargins().top();
}

int CardSection::heightForWidth(int width) const
{
    const int card = card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    return cardTop() + card;
}

QSize CardSection::sizeHint() const
{
    const int width = std::max(card_->sizeHint().width(), title_->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize CardSection::minimumSizeHint() const
{
    return {0, 0};
}

void CardSection::place()
{
    const QMargins shadow = ui::Card::shadowMargins();
    const int inset = shadow.left() + kTitleInset;
    title_->setGeometry(inset, 0, std::max(0, width() - inset - shadow.right()), title_->sizeHint().height());
    const int top = cardTop();
    card_->setGeometry(0, top, width(), std::max(0, height() - top));
}

bool CardSection::event(QEvent *event)
{
    // The card's rows changed: the card has a new height.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        // Makes the parent ask for the height again; place() alone only fills the present one.
        updateGeometry();
    }
    return QWidget::event(event);
}

void CardSection::resizeEvent(QResizeEvent *)
{
    place();
}

} // namespace ravlo::shell
