#pragma once

#include "WeekFigures.h"

#include <QMargins>
#include <QRectF>
#include <QWidget>

namespace ravlo::ui {
class AuraField;
class TextLine;
} // namespace ravlo::ui

namespace ravlo::shell {

class WeekChart;
class WordCount;

// The Home pane's dark card of the day, 236 high, always drawn in night values: the night colour,
// an aura field over it (energy 0, speed 0.6, grain, 20 frames a second) veiled by a gradient of
// the night colour from 0.865 on the leading edge to 0.1 on the trailing one, so the aura shows
// mostly on the right; and, padded 26, a row aligned at the bottom, 24 apart: the text column
// ("Today", the number, the rate sentence and, at the bottom, the hint, 10 apart), flexible room,
// and the week chart. The card is clipped to a rounded rectangle of radius 24 and casts a shadow
// of black at 0.16, blur radius 22, 10 down.
//
// The widget is larger than the card by shadowMargins() on each side, which hold the shadow;
// cardRect() is the card.
class TodayCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 236;
    static constexpr double kRadius = 24;
    static constexpr int kPadding = 26;
    static constexpr int kRowSpacing = 24;
    static constexpr int kColumnSpacing = 10;
    static constexpr double kSpeed = 0.6;
    static constexpr double kFrameRate = 20;

    explicit TodayCard(QWidget *parent = nullptr);

    static QMargins shadowMargins();
    QRectF cardRect() const;

    ui::AuraField &aura() const { return *aura_; }
    WordCount &wordCount() const { return *count_; }
    ui::TextLine &rateLabel() const { return *rate_; }
    ui::TextLine &hintLabel() const { return *hint_; }
    WeekChart &weekChart() const { return *chart_; }

    // The aura's mood: listening while a dictation records, calm otherwise.
    void setListening(bool listening);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeContent();

    ui::AuraField *aura_;
    QWidget *face_;
    WordCount *count_ = nullptr;
    ui::TextLine *rate_ = nullptr;
    ui::TextLine *hint_ = nullptr;
    WeekChart *chart_ = nullptr;
};

} // namespace ravlo::shell
