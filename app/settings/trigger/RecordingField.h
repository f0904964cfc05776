#pragma once

#include <QWidget>

namespace ravlo::ui {
class Orb;
class TextBlock;
class TextButton;
} // namespace ravlo::ui

namespace ravlo::settings {

// What the trigger picker shows while it records: a breathing orb of 14 points, "Press the key
// you want…" in the button face and ink, and a "Cancel" text button in ink2, 10 apart, inset 16
// on each side, 34 high, on a capsule of ink at opacity 0.14. Cancel only asks, with cancelled().
class RecordingField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;

    explicit RecordingField(QWidget *parent = nullptr);

    ui::Orb *orb() const { return orb_; }
    ui::TextButton *cancelButton() const { return cancel_; }
    QString prompt() const;

signals:
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::Orb *orb_;
    ui::TextBlock *prompt_;
    ui::TextButton *cancel_;
};

} // namespace ravlo::settings
