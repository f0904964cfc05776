#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace ravlo::shell {

// One before-and-after example: "You say" over the words as spoken (callout, italic, second
// ink), an arrow, and "RAVLO writes" over the text written (strong body, ink, selectable). The
// two text columns share the row's width equally and wrap, growing the row to fit; the row is
// padded 18 across and 15 down, its parts 16 apart and aligned at the top.
class ExampleRow : public QWidget {
    Q_OBJECT
public:
    ExampleRow(const QString &said, const QString &got, QWidget *parent = nullptr);

    QLabel *saidLabel() const { return said_; }
    QLabel *gotLabel() const { return got_; }

    static constexpr int kPaddingX = 18;
    static constexpr int kPaddingY = 15;
    static constexpr int kSpacing = 16;

private:
    void applyColours();

    QLabel *said_;
    QLabel *got_;
};

} // namespace ravlo::shell
