#pragma once

#include <core/state/Pane.h>

#include <QAbstractButton>

namespace ravlo::ui {
class MotionValue;
}

namespace ravlo::settings {

class CountBadge;

// One row of the sidebar, a plain button for a pane: 34 high, padded 10 beside, the pane's symbol
// (13, semibold) in a 20-wide frame, 11 from it the pane's title (13, semibold when selected,
// medium otherwise), both in ink when selected and the second ink otherwise, and at the trailing
// end the count badge while the row has one. The whole rectangle takes clicks and hovering.
//
// The row draws no selection background: the sidebar draws the one selection that glides from
// row to row under the rows. It draws its hover background (the ink at 4 %, corner radius 10)
// while it is hovered and not selected, fading with Motion::snappy; whether it is hovered is the
// sidebar's decision (Sidebar::hovered()), told through setHovered(). It reports the pointer
// coming and going with entered() and left().
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    static constexpr int kInset = 10;
    static constexpr int kSymbolFrame = 20;
    static constexpr int kSpacing = 11;
    static constexpr double kSymbolSize = 13;
    static constexpr double kRadius = 10;
    static constexpr double kHoverOpacity = 0.04;

    explicit SidebarRow(Pane pane, QWidget *parent = nullptr);

    Pane pane() const { return pane_; }
    QString title() const { return paneTitle(pane_); }
    QString symbol() const { return paneSymbol(pane_); }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovered() const { return hovered_; }
    void setHovered(bool hovered);
    // How much of the hover background is drawn now, 0 … 1.
    double hoverLevel() const;

    // The count badge, made on the first call with a count; shown while the count is above 0.
    void setBadge(int count, const QString &toolTip);
    // The badge, or null while none is shown.
    CountBadge *badge() const;

    QFont titleFont() const;
    // Where the symbol and the title are drawn.
    QRectF symbolRect() const;
    QRectF titleRect() const;

    QSize sizeHint() const override;

signals:
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBadge();

    Pane pane_;
    bool selected_ = false;
    bool hovered_ = false;
    ui::MotionValue *hover_;
    CountBadge *badge_ = nullptr;
};

} // namespace ravlo::settings
