#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace ravlo::ui {
class Card;
class GroupTitle;
} // namespace ravlo::ui

namespace ravlo::settings {

// A titled card of settings rows: the section title (a group title, 2 in from the card's
// leading edge), 10 below it the card (corner radius 16) holding the rows one under the other,
// touching; callers put a RowDivider between rows themselves.
//
// The card's day shadow reaches beyond the card, so the section is wider than its card by the
// card's shadow margins on each side and taller by the bottom one: cardRect() is where the card
// is. Pages that stack sections allow for it (Card::shadowMargins()).
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString &title, QWidget *parent = nullptr);

    // Adds a row (or a divider) under the last one; the section takes ownership.
    void addRow(QWidget *row);
    // Adds a RowDivider.
    void addDivider();

    ui::GroupTitle *title() const { return title_; }
    ui::Card *card() const { return card_; }
    // The card's rectangle (without its shadow) in the section.
    QRect cardRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Geometry {
        QRect title;
        QRect cardWidget;
        int height = 0;
    };
    Geometry geometryAt(int width) const;
    void place();

    ui::GroupTitle *title_;
    ui::Card *card_;
    QVBoxLayout *rows_;
};

} // namespace ravlo::settings
