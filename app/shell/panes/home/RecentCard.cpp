/*
 * Shows the newest history entries as clickable rows inside a card. RecentCard::setEntries()
 * compares the entries, time zone and locale with those last shown and, if something differs,
 * throws the rows and dividers away and builds new ones. Each row keeps its own copy of its entry,
 * paints its two lines itself and turns a press and release into clicked(), which the card passes
 * on as rowClicked().
 */
#include "RecentCard.h"

#include "HomeTexts.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/cards/AppIcon.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/controls/OneLine.h>
#include <ui/widgets/surfaces/InsetDivider.h>
#include <ui/widgets/text/TextBlock.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {
namespace {

constexpr int kHeaderSide = 20;
constexpr int kHeaderTop = 18;
constexpr int kHeaderBottom = 6;
constexpr int kListBottom = 6;
constexpr int kCardSpacing = 4;
constexpr double kDividerThickness = 0.5;

} // namespace

HomeRecentRow::HomeRecentRow(const HistoryEntry &entry, const QString &detail, QWidget *parent)
    : QWidget(parent), entry_(entry), text_(ui::oneLine(entry.text)), detail_(detail),
      icon_(new ui::AppIcon(entry.appName, std::nullopt, kIconSize, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The icon covers part of the row, so it lets the mouse through and a click on it reaches the
    // row.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row has no layout; the icon is placed by hand at the same padding that the painting code
    // uses.
    icon_->move(kSidePadding, kVerticalPadding);
    setAccessibleName(text_);
    setAccessibleDescription(detail_);
}

double HomeRecentRow::textLeft() const
{
    // 18 + 28 + 14 = 60. Painting, elision and the minimum width all start from this value.
    return kSidePadding + kIconSize + kSpacing;
}

QString HomeRecentRow::shownText() const
{
    // The side padding is kept on the right as well: a row 320 wide leaves 320 - 60 - 18 = 242 for
    // the text. The lower bound of 0 covers rows narrower than the padding.
    const double room = std::max(0.0, width() - textLeft() - kSidePadding);
    return QFontMetricsF(ui::Typo::body.font()).elidedText(text_, Qt::ElideRight, room);
}

QSize HomeRecentRow::sizeHint() const
{
    const double text =
        QFontMetricsF(ui::Typo::body.font()).height() + kTextSpacing + QFontMetricsF(ui::Typo::caption.font()).height();
    // The taller of the icon and the two lines decides. With line heights of 17 and 13 the text is
    // 17 + 4 + 13 = 34, more than the icon's 28, so the row is 11 + 34 + 11 = 56 high.
    const double content = std::max<double>(kIconSize, text);
    return {320, int(std::ceil(kVerticalPadding + content + kVerticalPadding))};
}

QSize HomeRecentRow::minimumSizeHint() const
{
    // Leaves 40 for text beside the icon and padding: 60 + 18 + 40 = 118.
    return {int(textLeft()) + kSidePadding + 40, sizeHint().height()};
}

void HomeRecentRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double x = textLeft();
    const double room = std::max(0.0, width() - x - kSidePadding);
    const QFont body = ui::Typo::body.font();
    const QFontMetricsF bodyMetrics(body);
    painter.setFont(body);
    painter.setPen(ui::Palette::ink.on(this));
    painter.drawText(QPointF(x, kVerticalPadding + bodyMetrics.ascent()), shownText());

    const QFont caption = ui::Typo::caption.font();
    const QFontMetricsF captionMetrics(caption);
    painter.setFont(caption);
    painter.setPen(ui::Palette::ink3.on(this));
    // The second line is placed from the first one's full height, not its baseline, matching the
    // sum in sizeHint().
    const double top = kVerticalPadding + bodyMetrics.height() + kTextSpacing;
    painter.drawText(QPointF(x, top + captionMetrics.ascent()),
                     captionMetrics.elidedText(detail_, Qt::ElideRight, room));
}

void HomeRecentRow::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, so that gesture ends
    // without a click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void HomeRecentRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this row and a left release still inside it; dragging off
    // before letting go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, so a press counts for one click at most. Emitting comes
    // last, so no member is touched after the handlers have run.
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}

RecentCard::RecentCard(QWidget *parent) : QWidget(parent), card_(new ui::Card(kRadius, this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCardSpacing);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(kHeaderSide, kHeaderTop, kHeaderSide, kHeaderBottom);
    header->addWidget(new ui::TextBlock(QStringLiteral("Recent"), ui::Typo::headline, ui::Palette::ink, 1, card_), 1,
                      Qt::AlignVCenter);
    seeAll_ = new ui::LinkButton(QStringLiteral("See all"), ui::Palette::ink, card_);
    connect(seeAll_, &QAbstractButton::clicked, this, &RecentCard::seeAllClicked);
    header->addWidget(seeAll_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, kListBottom);
    // The rows bring their own vertical padding, so dividers sit directly between them.
    list_->setSpacing(0);
    column->addLayout(list_);
}

void RecentCard::setEntries(const QList<HistoryEntry> &history, const QTimeZone &zone, const QLocale &locale)
{
    // mid() returns what there is when the history is shorter. Changes further down the history
    // therefore do not rebuild anything.
    const QList<HistoryEntry> recent = history.mid(0, kMostRows);
    // Zone and locale count too, because each row's detail text is fixed when the row is built.
    if (recent == shown_ && zone == zone_ && locale == locale_)
        return;
    shown_ = recent;
    zone_ = zone;
    locale_ = locale;
    // Deleting the widgets also removes them from the list layout. Pointers taken earlier from
    // rows() or dividers() are invalid afterwards.
    for (HomeRecentRow *row : rows_)
        delete row;
    for (ui::InsetDivider *divider : dividers_)
        delete divider;
    rows_.clear();
    dividers_.clear();
    for (qsizetype i = 0; i < recent.size(); ++i) {
        // A divider goes before each row but the first, so four rows get three dividers and a
        // single row gets none.
        if (i > 0) {
            auto *divider = new ui::InsetDivider(kDividerInset, 1, kDividerThickness, card_);
            dividers_ << divider;
            list_->addWidget(divider);
        }
        const HistoryEntry &entry = recent[i];
        auto *row = new HomeRecentRow(entry, home::recentDetail(entry.appName, entry.date, zone_, locale_), card_);
        // All rows feed the same signal, which has no argument, so a receiver is not told which
        // entry was clicked.
        connect(row, &HomeRecentRow::clicked, this, &RecentCard::rowClicked);
        rows_ << row;
        list_->addWidget(row);
    }
}

} // namespace ravlo::shell
