#pragma once

#include <ui/widgets/buttons/TonalButton.h>

#include <QImage>

namespace ravlo::shell {

// The tray panel's "Open RAVLO" button: the quiet tonal capsule (ui::TonalButton) whose label is
// the application's icon (16 points) and, 8 points after it, the words. The icon is
// BrandMark::applicationIcon() unless another is given; without one only the words show.
class OpenAppButton : public ui::TonalButton {
    Q_OBJECT
public:
    static constexpr double kMarkSize = 16;
    static constexpr double kMarkSpacing = 8;

    explicit OpenAppButton(QWidget *parent = nullptr);
    // The same, drawing `icon` (previews).
    explicit OpenAppButton(QImage icon, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    double labelWidth() const;

    QImage icon_;
    QImage scaled_; // the icon at the pixels last drawn
};

} // namespace ravlo::shell
