#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::ui {

class RoundedShadowEffect;

// A key name drawn on a key: the label on a face, over an edge that shows as a lip below it, the
// edge casting a soft shadow (drawn beyond the widget, through its graphics effect; so give a key
// cap no effect of its own: put an entrance on its container).
//
// Small keys use Typo.key, 7 points of padding beside the label and a face at least 26 × 22 with
// a lip of 2; large keys the rounded system font at 24, padding 20, at least 76 × 64, lip 4.
// The surface style follows the appearance through the palette; dark is for dark backdrops; the
// light colours are fixed and look the same in both appearances. The label is plain text.
class Keycap : public QWidget {
    Q_OBJECT
public:
    enum class Style { Surface, Dark, Light };

    explicit Keycap(const QString &label = {}, Style style = Style::Surface, bool large = false,
                    QWidget *parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString &label);
    Style style() const { return style_; }
    void setStyle(Style style);
    bool large() const { return large_; }
    void setLarge(bool large);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The key within the widget (centred in it): the edge's rectangle. The face is the same less
    // the lip at the bottom.
    QRectF keyRect() const;
    QRectF faceRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF keySize() const;
    void refresh();

    QString label_;
    Style style_;
    bool large_;
    RoundedShadowEffect *shadow_;
};

} // namespace ravlo::ui
