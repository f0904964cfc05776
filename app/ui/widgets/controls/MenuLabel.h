#pragma once

#include <QWidget>

namespace ravlo::ui {

// The text of a pop-up menu's capsule: one line, 13 semibold, of the current choice in ink, two
// spaces, then the up-and-down chevron at 10 points in ink3, all on one baseline. Its natural
// size fits the line exactly; the text is shown as written (plain, one line).
class MenuLabel : public QWidget {
    Q_OBJECT
public:
    explicit MenuLabel(const QString &text = {}, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    // Where the chevron is drawn: its em square, in the label's coordinates.
    QRectF chevronBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double baseline() const;
    double chevronLeft() const;

    QString text_;
};

} // namespace ravlo::ui
