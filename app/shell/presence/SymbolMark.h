#pragma once

#include <ui/tokens/ColorPair.h>

#include <QFont>
#include <QString>
#include <QWidget>

namespace ravlo::shell {

// One symbol (a system symbol name, ui/tokens/Symbols.h) of `size` points in a square of that
// size, in `color`. Decoration: it has no accessible name of its own.
class SymbolMark : public QWidget {
    Q_OBJECT
public:
    SymbolMark(const QString &symbol, double size, QFont::Weight weight, ui::ColorPair color,
               QWidget *parent = nullptr);

    const QString &symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    double size_;
    QFont::Weight weight_;
    ui::ColorPair color_;
};

} // namespace ravlo::shell
