#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::account {

// A privacy promise: a badge (a circle 22 across in the well colour holding the symbol `symbol`
// at 10, in ink2), then 10 after it `text` in the body font and ink2, on as many lines as it
// needs; the badge stays centred on the row's height. The text is shown exactly as given.
class Promise : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBadgeSize = 22;
    static constexpr int kSpacing = 10;
    static constexpr double kSymbolSize = 10;

    Promise(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }
    QString text() const;
    // The badge's circle, in the widget's coordinates.
    QRectF badge() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    ui::TextBlock *text_;
};

} // namespace ravlo::account
