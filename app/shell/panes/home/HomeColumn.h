#pragma once

#include <QMargins>
#include <QWidget>

namespace ravlo::shell {

// The Home pane's column, laid out by hand because its cards cast shadows beyond their edges:
// a card widget is its card plus the room of its shadow, and the column places the cards
// themselves, letting those rooms overlap the gaps. Top to bottom, 18 apart: the greeting, the
// today card, the row of the learning and learned cards (16 apart, sharing the width, each as
// tall as it needs, top-aligned), and the recent card while it is not hidden. Padded
// `kSideMargin` on the sides and `kTopMargin` above and below.
class HomeColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 44;
    static constexpr int kTopMargin = 46;
    static constexpr int kSpacing = 18;
    static constexpr int kRowSpacing = 16;

    // One section: the widget and the room beyond its visible edges on each side.
    struct Section {
        QWidget *widget = nullptr;
        QMargins room;
    };

    explicit HomeColumn(QWidget *parent = nullptr);

    void setSections(Section greeting, Section today, Section learning, Section learned, Section recent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the sections for `width` (when `place`) and answers the column's height.
    int arrange(int width, bool place) const;
    static int visibleHeight(const Section &section, int width);
    static void put(const Section &section, int x, int y, int width, int height);

    Section greeting_;
    Section today_;
    Section learning_;
    Section learned_;
    Section recent_;
};

} // namespace ravlo::shell
