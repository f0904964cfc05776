#pragma once

#include <QWidget>

namespace ravlo::settings {

// The key that discards a dictation while the user speaks, shown as a key cap that only shows the
// key: "esc" in the rounded system font at 13 semibold, second ink, 14 beside it on each side, 30
// high, on a rounded rectangle of radius 9 filled with the well colour. It takes no clicks; the
// discard itself is the hot keys' Escape handling.
class EscapeCap : public QWidget {
    Q_OBJECT
public:
    explicit EscapeCap(QWidget *parent = nullptr);

    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::settings
