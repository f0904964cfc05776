#pragma once

#include <QWidget>

namespace ravlo::account {

// The line between two groups of choices: the word "or" in the help font and ink3, and on each
// side of it, 10 away, a line 1 high in the hairline colour; the two lines share the width left
// beside the word equally. It stretches to the width it is given.
class OrDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSpacing = 10;

    explicit OrDivider(QWidget *parent = nullptr);

    static QString word();
    // The word's box and the two lines, in the widget's coordinates.
    QRectF wordBox() const;
    QRectF leadingLine() const;
    QRectF trailingLine() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::account
