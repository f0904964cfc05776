#pragma once

#include <ui/tokens/ColorPair.h>

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::settings {

// One entry of the memory bar's legend: a circle 8 across filled with `colour`, 7 after it the
// label (caption face, second ink), centred on each other.
class Legend : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDot = 8;
    static constexpr int kSpacing = 7;

    Legend(ui::ColorPair colour, const QString &label, QWidget *parent = nullptr);

    ui::ColorPair colour() const { return colour_; }
    QString label() const;
    void setLabel(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::ColorPair colour_;
    ui::TextBlock *label_;
};

} // namespace ravlo::settings
