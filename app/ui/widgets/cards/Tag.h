#pragma once

#include <ui/tokens/ColorPair.h>

#include <QString>
#include <QWidget>

namespace ravlo::ui {

// A small coloured label: `text` in the system font 11 semibold, coloured `tint`, on a capsule
// filled `wash`, 8 from each end, 20 high. The text is plain text; the colours are pairs, drawn
// in the look of the widget.
class Tag : public QWidget {
    Q_OBJECT
public:
    Tag(const QString &text, ColorPair tint, ColorPair wash, QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);

    static QFont textFont();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    ColorPair tint_;
    ColorPair wash_;
};

} // namespace ravlo::ui
