#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ravlo::ui {
class Card;
class GroupTitle;
} // namespace ravlo::ui

namespace ravlo::shell {

// A section of a content pane: a GroupTitle, inset 2, and 10 below it (as seen) a card of
// radius 16 whose rows the owner lays out in cardLayout() (no spacing, no margins). The widget
// spans the card's shadow room on its sides (the title is inset by it), and its bottom is the
// card's widget bottom; the card's shadow above it overlaps the gap under the title. Its height
// follows its width. GUI thread only.
class CardSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleSpacing = 10;
    static constexpr int kTitleInset = 2;

    CardSection(const QString &title, const std::optional<QString> &detail, QWidget *parent = nullptr);

    ui::GroupTitle *title() const { return title_; }
    ui::Card *card() const { return card_; }
    QVBoxLayout *cardLayout() const { return cardLayout_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int cardTop() const;
    void place();

    ui::GroupTitle *title_;
    ui::Card *card_;
    QVBoxLayout *cardLayout_;
};

} // namespace ravlo::shell
