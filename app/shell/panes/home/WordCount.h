#pragma once

#include <ui/tokens/ColorPair.h>

#include <QFont>
#include <QLocale>
#include <QWidget>

namespace ravlo::ui {
class MotionAnimation;
}

namespace ravlo::shell {

// Today's number of words, written by the locale with its grouping, in the 56-point semibold
// rounded face with tracking −1.5, in white. setValue(n, true) counts: the figure runs through
// the whole numbers from the one shown to `n` on Motion::smooth, on the interface clock, and
// ends exactly on `n`.
class WordCount : public QWidget {
    Q_OBJECT
public:
    explicit WordCount(QWidget *parent = nullptr);

    qint64 value() const { return value_; }
    void setValue(qint64 value, bool animated);
    // The text drawn now (value()'s, except while counting).
    QString shownText() const;
    void setLocale(const QLocale &locale);

    static QFont figureFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void show(double value);

    QLocale locale_;
    qint64 value_ = 0;
    double shown_ = 0;
    ui::MotionAnimation *count_;
};

} // namespace ravlo::shell
