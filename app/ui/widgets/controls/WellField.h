#pragma once

#include <QWidget>

class QLineEdit;

namespace ravlo::ui {

class MotionValue;

// A single-line text field in a well: a rounded rectangle (radius 11) 34 high, filled with the
// well colour, holding an optional leading symbol (12 points, ink3) and a borderless field in
// Typo.body and ink, inset 12 on each side with 8 between the symbol and the text. While the field
// has keyboard focus a 1-point ring in ink at opacity 0.5 lines the inside of the well; it fades
// in and out along Motion::snappy. Text and placeholder are plain text.
//
// The field starts unfocused. Its text, signals and focus are the line edit's (lineEdit()).
class WellField : public QWidget {
    Q_OBJECT
public:
    explicit WellField(const QString &placeholder = {}, const QString &symbol = {}, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return edit_; }
    QString text() const;
    void setText(const QString &text);
    const QString &symbol() const { return symbol_; }

    // The focus ring's opacity now: 0 unfocused, 0.5 focused once the fade has run.
    double ringOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void placeEdit();
    void matchEditColors();
    QRectF symbolBox() const;

    QString symbol_;
    QLineEdit *edit_;
    MotionValue *focus_; // 0 unfocused, 1 focused
};

} // namespace ravlo::ui
