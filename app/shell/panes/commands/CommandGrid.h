#pragma once

#include "CommandsView.h"

#include <QList>
#include <QRect>
#include <QWidget>

namespace ravlo::shell {

class CommandCard;

// The phrase cards in two equal columns, 14 apart, rows 14 apart, in table order (the first row
// holds the first two phrases); each row as tall as its tallest card. The widget spans the cards'
// shadow margins (Card::shadowMargins()) on every side; the cards' surfaces fill the rest.
class CommandGrid : public QWidget {
    Q_OBJECT
public:
    CommandGrid(const std::vector<CommandsView::Phrase> &phrases, QWidget *parent = nullptr);

    QList<CommandCard *> cards() const { return cards_; }
    // The surface of card `index` at `width`.
    QRect surfaceAt(int index, int width) const;

    static constexpr int kColumns = 2;
    static constexpr int kSpacing = 14;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnWidth(int width) const;
    int rowHeight(int row, int columnWidth) const;

    QList<CommandCard *> cards_;
};

} // namespace ravlo::shell
