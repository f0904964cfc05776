#pragma once

#include <QPointer>
#include <QWidget>

namespace ravlo::ui {
class MotionAnimation;
}

class QLabel;

namespace ravlo::settings {

// The place of one page that is replaced as a whole: the setup's step pages (which slide 24
// points) and the set-up step's two pages (which only fade). The page fills the stage, whose
// bounds clip it.
//
// setPage() takes the new page as a child. The old page goes at once (hidden, then deleted
// from the event loop), so whatever it installed while shown is removed as it leaves; a picture
// of it taken just before fades out in its place while it slides `slide` points to the left,
// and the new page fades in from `slide` points to the right, on Motion::smooth and the
// interface clock. A page set while another change is under way ends that one first. Under
// reduced motion, before the stage is first shown, and for the first page, the change is
// immediate.
class PageStage : public QWidget {
    Q_OBJECT
public:
    explicit PageStage(double slide, QWidget *parent = nullptr);

    QWidget *page() const { return page_; }
    void setPage(QWidget *page);
    // Whether a change is moving.
    bool isMoving() const;
    // The horizontal offset of the page now: `slide` at the start of its entrance, 0 at rest.
    double pageOffset() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(double progress);
    void rest();

    const double slide_;
    QPointer<QWidget> page_;
    QLabel *ghost_ = nullptr; // the picture of the page that is leaving
    ui::MotionAnimation *animation_;
    double progress_ = 1;
};

} // namespace ravlo::settings
