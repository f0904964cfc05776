#pragma once

#include <ui/tokens/ColorPair.h>

#include <QFont>
#include <QString>
#include <QWidget>

namespace ravlo::shell {

// One line of plain text in a font and a colour pair resolved when drawn (so a change of look
// or a subtree forced dark repaints it right), at the leading edge and shortened with an
// ellipsis when the widget is narrower than the text. Its height is the font's line height.
class LineLabel : public QWidget {
    Q_OBJECT
public:
    LineLabel(const QString &text, const QFont &font, ui::ColorPair color, QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    const QFont &labelFont() const { return font_; }
    ui::ColorPair color() const { return color_; }
    // The baseline in the widget.
    double baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QFont font_;
    ui::ColorPair color_;
};

} // namespace ravlo::shell
