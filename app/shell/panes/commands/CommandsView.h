#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

namespace ravlo::shell {

class CommandCard;
class CommandGrid;

// The Commands pane of the main window: how to take back what was just dictated (a grid of one
// card per spoken phrase) and what the tidying does to a dictation (before-and-after examples).
// It is static: both tables are constants shown as they stand, whatever the settings say.
//
// Layout, top to bottom, 30 apart: the pane header; "Take it back" and the grid of cards (10
// under the title); "Tidied as you speak" and the card of examples. Texts stand at the content's
// leading edge; the cards' surfaces line up with them and their shadows reach into the margins
// (Card::shadowMargins()), which the pane keeps on each side. The three parts enter one after
// the other (appear 0, 1, 2).
class CommandsView : public QWidget {
    Q_OBJECT
public:
    struct Phrase {
        QString say;  // the spoken phrase as written
        QString does; // what it does
        friend bool operator==(const Phrase &, const Phrase &) = default;
    };
    struct Example {
        QString said; // the words as spoken
        QString got;  // the text written
        friend bool operator==(const Example &, const Example &) = default;
    };

    static const std::vector<Phrase> &phrases();
    static const std::vector<Example> &examples();

    explicit CommandsView(QWidget *parent = nullptr);

    QList<CommandCard *> cards() const;
    CommandGrid *grid() const { return grid_; }

    static constexpr int kSectionSpacing = 30;
    static constexpr int kTitleSpacing = 10;
    static constexpr int kTitleInset = 2;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Item {
        QWidget *widget;
        bool card;   // spans the shadow margins; spacing is measured to its surface
        int spacing; // above it, to the item before
        int inset;   // from the content's leading edge (texts only)
    };
    QWidget *buildExamples();
    // Places every item for `width` (when `place`), and answers the height they take.
    int arrange(int width, bool place) const;

    std::vector<Item> items_;
    CommandGrid *grid_ = nullptr;
};

} // namespace ravlo::shell
