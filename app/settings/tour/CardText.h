#pragma once

#include <ui/tokens/ColorPair.h>

#include <QFont>
#include <QString>
#include <QWidget>

namespace ravlo::settings {

// A text of the tour's card: plain text in one font and colour pair, wrapped at word boundaries
// to the widget's width or to `maxLineWidth` when that is narrower, each line centred in the
// widget, with `lineSpacing` points added between lines. Its height follows its width
// (heightForWidth), so a layout gives it every line it needs. The colour is resolved when drawn.
class CardText : public QWidget {
    Q_OBJECT
public:
    // A `maxLineWidth` of 0 leaves the lines as wide as the widget.
    CardText(const QFont &font, ui::ColorPair color, double lineSpacing = 0, int maxLineWidth = 0,
             QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    const QFont &textFont() const { return font_; }
    // The lines the text takes in a widget `width` wide.
    QStringList lines(double width) const;
    // How wide the lines may be in a widget `width` wide.
    double lineWidth(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int heightOf(qsizetype lineCount) const;

    QString text_;
    QFont font_;
    ui::ColorPair color_;
    double lineSpacing_;
    int maxLineWidth_;
};

} // namespace ravlo::settings
