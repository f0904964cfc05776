#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

namespace ravlo::shell {

// The number of the held-out check: "13%" in the rounded system font of 40 points, semibold,
// tracking −1, then "fewer mistakes" in the headline face 8 after it, both in ink, on the first
// text's baseline.
class PercentHeadline : public QWidget {
    Q_OBJECT
public:
    explicit PercentHeadline(std::int64_t percent, QWidget *parent = nullptr);

    QString number() const { return number_; }
    void setPercent(std::int64_t percent);

    static QFont numberFont();
    static constexpr double kSpacing = 8; // points

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString number_;
};

} // namespace ravlo::shell
