#pragma once

#include <ui/tokens/ColorPair.h>

#include <QFont>
#include <QString>
#include <QWidget>

namespace ravlo::settings {

// One line of plain text in a given font (which may carry its own letter spacing) and colour
// pair, at the leading edge, shortened with an ellipsis when the widget is narrower than the
// text. The setup's headings use it: the design system's text blocks take font tokens, which
// carry no tracking.
class TitleLine : public QWidget {
    Q_OBJECT
public:
    TitleLine(const QString &text, const QFont &font, ui::ColorPair color, QWidget *parent = nullptr);

    QString text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QFont font_;
    ui::ColorPair color_;
};

} // namespace ravlo::settings
