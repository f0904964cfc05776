#pragma once

#include <ui/tokens/ColorPair.h>

#include <QFont>
#include <QString>
#include <QWidget>

namespace ravlo::ui {

// One line of plain text in a given font (which may carry its own letter spacing, as font
// tokens do not) and a colour pair resolved when drawn (so a change of look or a subtree forced
// dark repaints it right), at the leading edge and shortened with an ellipsis when the widget
// is narrower than the text. Line and paragraph breaks read as spaces. Its height is the font's
// line height.
class TextLine : public QWidget {
    Q_OBJECT
public:
    TextLine(const QString &text, const QFont &font, ColorPair color, QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    const QFont &lineFont() const { return font_; }
    ColorPair color() const { return color_; }
    // The baseline in the widget.
    double baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QFont font_;
    ColorPair color_;
};

} // namespace ravlo::ui
