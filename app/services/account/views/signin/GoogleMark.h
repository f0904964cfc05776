#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace ravlo::account {

// The mark of the Google button, 17 by 17: the picture "GoogleG.png" of the bundle's resources
// folder, scaled to fit with its proportions kept, when that file exists and reads as an image;
// otherwise, silently, the letter "G" in the system font at 17, bold, in sRGB 0.259, 0.522,
// 0.957. The file is read when the mark is made. Assistive technology reads it as "Google".
//
// Its host sets how it is drawn: a brightness (as ProviderButton's, -1…1) and an opacity.
class GoogleMark : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 17;

    explicit GoogleMark(QWidget *parent = nullptr);

    // <bundle>/resources/GoogleG.png.
    static QString picturePath();
    // Whether the mark shows the picture (else the drawn letter).
    bool showsPicture() const { return !picture_.isNull(); }
    static QColor letterColor();

    void setLook(double brightness, double opacity);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
    double brightness_ = 0;
    double opacity_ = 1;
};

} // namespace ravlo::account
