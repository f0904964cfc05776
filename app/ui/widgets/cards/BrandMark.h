#pragma once

#include <QImage>
#include <QWidget>

namespace ravlo::ui {

// The application's own icon at `size` × `size` points, scaled smoothly; nothing when the bundle
// has no icon.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(double size = 32, QWidget *parent = nullptr);
    // The same drawing `icon` instead of the application's (previews and tests).
    BrandMark(double size, QImage icon, QWidget *parent = nullptr);

    double markSize() const { return size_; }

    // <bundle>/resources/icons/ravlo.png.
    static QString applicationIconPath();
    // That file's image, read at the first call and kept for the process; null when it is
    // missing or unreadable.
    static const QImage &applicationIcon();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double size_;
    QImage icon_;
    // The icon scaled to the pixels it was last drawn at: a smooth (area-averaging) scale, which
    // keeps small sizes crisp where a bilinear draw of the large image would alias.
    QImage scaled_;
};

} // namespace ravlo::ui
