#pragma once

#include <core/state/HistoryEntry.h>

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QWidget>

namespace ravlo::ui {
class AppIcon;
class Card;
class InsetDivider;
class LinkButton;
} // namespace ravlo::ui

class QVBoxLayout;

namespace ravlo::shell {

// One recent dictation on the Home pane: the receiving application's icon (28 points, by its
// name), and 14 after it the text on one line in the body face and ink (shortened with an
// ellipsis) over the detail line (home::recentDetail) in caption and the third ink, 4 apart.
// Padded 18 on the sides and 11 above and below. A click anywhere on the row emits clicked().
class HomeRecentRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 28;
    static constexpr int kSidePadding = 18;
    static constexpr int kVerticalPadding = 11;
    static constexpr int kSpacing = 14;
    static constexpr int kTextSpacing = 4;

    HomeRecentRow(const HistoryEntry &entry, const QString &detail, QWidget *parent = nullptr);

    const HistoryEntry &entry() const { return entry_; }
    QString detail() const { return detail_; }
    // The text as drawn at the row's width now.
    QString shownText() const;
    ui::AppIcon *icon() const { return icon_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double textLeft() const;

    HistoryEntry entry_;
    QString text_;
    QString detail_;
    ui::AppIcon *icon_;
    bool pressed_ = false;
};

// The Home pane's "Recent" card: the title and the link "See all" (padded 20 on the sides, 18
// above, 6 below), then the four newest dictations, 4 below, each row after the first led by a
// hairline inset 62; 6 of room under the last. On a card of radius 18.
class RecentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 18;
    static constexpr int kMostRows = 4;
    static constexpr int kDividerInset = 62;

    explicit RecentCard(QWidget *parent = nullptr);

    // Shows the first four of `history` (newest first), times in `zone` and `locale`.
    void setEntries(const QList<HistoryEntry> &history, const QTimeZone &zone, const QLocale &locale);

    ui::LinkButton *seeAllButton() const { return seeAll_; }
    QList<HomeRecentRow *> rows() const { return rows_; }
    QList<ui::InsetDivider *> dividers() const { return dividers_; }

signals:
    void seeAllClicked();
    void rowClicked();

private:
    ui::Card *card_;
    ui::LinkButton *seeAll_;
    QVBoxLayout *list_;
    QList<HistoryEntry> shown_;
    QTimeZone zone_;
    QLocale locale_;
    QList<HomeRecentRow *> rows_;
    QList<ui::InsetDivider *> dividers_;
};

} // namespace ravlo::shell
