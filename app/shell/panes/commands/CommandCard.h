#pragma once

#include "CommandsView.h"

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class MotionValue;
}

namespace ravlo::shell {

// One spoken phrase as a card (radius 16, padded 16): its glyph on a well (36 × 36, corner 11),
// then “say” in the strong body face over `does` in the callout face, 4 apart. While the pointer
// is over it the card rises by 2 points; rising and settling back both move with the snappy
// spring on the interface clock.
//
// The widget is the card's surface plus its shadow margins (Card::shadowMargins()), so that the
// day shadow has room; the surface is rect() less those margins, moved up by lift().
class CommandCard : public QWidget {
    Q_OBJECT
public:
    explicit CommandCard(CommandsView::Phrase phrase, QWidget *parent = nullptr);

    const CommandsView::Phrase &phrase() const { return phrase_; }
    bool hover() const { return hover_; }
    // The vertical offset of the card now, in points: 0 at rest, −2 when fully raised.
    double lift() const;

    // "eraser" for a phrase ending in "clear" (case sensitive), else "arrow.uturn.backward".
    static QString glyphName(const QString &say);
    // The phrase as shown: between the quotation marks “ and ”.
    static QString quoted(const QString &say);

    // The height of the surface at a surface width of `width`.
    int surfaceHeightForWidth(int width) const;

    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 14;
    static constexpr int kGlyphBox = 36;
    static constexpr double kGlyphRadius = 11;
    static constexpr double kRaise = 2; // points

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHover(bool hover);

    CommandsView::Phrase phrase_;
    bool hover_ = false;
    ui::MotionValue *raise_;
};

} // namespace ravlo::shell
