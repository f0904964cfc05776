#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::settings {

// A warning note of the permission page: a 13-point semibold turn arrow and, 12 after it, the
// text in the help font, as many lines as it needs, both in the warning colour, top-aligned,
// inset 16 on every side of a rounded card (radius 18) in the gold wash, with 16 more above the
// card. Assistive technology reads the text.
class Hint : public QWidget {
    Q_OBJECT
public:
    explicit Hint(const QString &text, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // The card, without the room above it.
    QRectF card() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::TextBlock *text_;
};

} // namespace ravlo::settings
