#pragma once

#include <ui/tokens/ColorPair.h>

#include <QWidget>

namespace ravlo::settings {

// A symbol on a filled circle (the setup's permission rows): a well-coloured circle of `size`,
// the symbol at 0.46 × size semibold over it, in mint when the tint is the mint token itself
// and in ink for any other tint. Decoration only: hidden from accessibility.
class Glyph : public QWidget {
    Q_OBJECT
public:
    Glyph(const QString &symbol, ui::ColorPair tint, double size, QWidget *parent = nullptr);

    // The colour pair the symbol is drawn in.
    ui::ColorPair symbolColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    ui::ColorPair tint_;
    double size_;
};

} // namespace ravlo::settings
