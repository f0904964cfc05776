#pragma once

#include "PillOptions.h"

#include <QWidget>

#include <optional>

namespace ravlo::ui {

class MotionAnimation;
class SegmentButton;

// A row of text segments in a capsule track, the chosen one on a raised capsule that slides to
// the next choice. 32 high; as wide as its segments, the 2-point gaps between them and the
// 2-point inset on each side. The dark variant (for dark backdrops whatever the appearance) has a
// translucent white track and a white capsule.
//
// The control is controlled: setSelection() from the owner says which value is chosen (every
// segment whose value equals it draws as selected; the capsule sits behind the first of them,
// and no capsule shows when none matches). A click only asks, with selectionRequested(); a value
// written back while the request is being delivered slides the capsule from the old segment to
// the new one along Motion::snappy and fades the two labels' colours with it. Any other change is
// shown at once unless the owner asks for the slide.
class PillSegments : public QWidget {
    Q_OBJECT
public:
    explicit PillSegments(QList<PillSegment> options, bool dark = false, QWidget *parent = nullptr);

    const QList<PillSegment> &options() const { return options_; }
    bool isDark() const { return dark_; }
    const QVariant &selection() const { return selection_; }
    void setSelection(const QVariant &value, bool animate = false);

    QSize sizeHint() const override;
    // The frame of segment `index` in the control.
    QRectF segmentFrame(int index) const;
    // The capsule's frame as drawn now; nothing when no segment is selected.
    std::optional<QRectF> chosenFrame() const;

signals:
    void selectionRequested(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addSegments();
    void requestSelection(const QVariant &value);
    void moveChosen(int index, bool animate);

    QList<PillSegment> options_;
    bool dark_;
    QVariant selection_;
    QList<SegmentButton *> segments_;
    bool requesting_ = false; // selectionRequested() is being delivered
    std::optional<QRectF> chosen_;
    MotionAnimation *slide_;
};

} // namespace ravlo::ui
