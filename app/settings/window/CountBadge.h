#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::settings {

// A count on a capsule: the number as a plain decimal in the rounded font at 11, bold, white,
// 6 in from each end, 18 high, on a capsule of the ember colour. Its tooltip is given by the
// caller.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 18;
    static constexpr int kPadding = 6;

    explicit CountBadge(QWidget *parent = nullptr);

    int count() const { return count_; }
    void setCount(int count);
    // The text drawn: "12" for 12.
    QString text() const { return QString::number(count_); }

    static QFont font();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int count_ = 0;
};

} // namespace ravlo::settings
