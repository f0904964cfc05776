#pragma once

#include <QLayout>
#include <QList>

namespace ravlo::ui {

// A wrapping row: items in their order, each at its ideal size (its sizeHint), left to right
// with `spacing` points between them; an item that would pass the right edge starts a new line,
// `lineSpacing` points below the tallest item of the line before. The first item of a line never
// moves on, so an item wider than the line sits alone on its line and extends beyond it. Items on
// a line share its top edge. Hidden widgets take no place, as in every Qt layout.
//
// Measured for a width it wraps at that width (heightForWidth); measured without one (sizeHint)
// it wraps at 520 points. Its minimum width is that of its widest item: narrower, an item would
// extend beyond it. The contents margins start at 0.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing, int lineSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // Points between items on a line.
    int spacing() const override { return spacing_; }
    void setSpacing(int points) override;
    // Points between lines.
    int lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(int points);

    // The size the items take when wrapped at `lineWidth` (inside the margins): as wide as the
    // widest line but no wider than `lineWidth`, as tall as the lines together.
    QSize sizeForWidth(int lineWidth) const;
    static constexpr int kOpenWidth = 520; // the line width when none is given

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QSize withMargins(QSize size) const;

    QList<QLayoutItem *> items_;
    int spacing_;
    int lineSpacing_;
};

} // namespace ravlo::ui
