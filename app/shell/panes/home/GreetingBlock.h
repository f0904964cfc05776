#pragma once

#include <QString>
#include <QTimeZone>
#include <QWidget>

namespace ravlo {
class Clock;
}

namespace ravlo::shell {

// The Home pane's greeting: home::greeting() for the hour of `clock`'s wall time in the zone,
// worked out each time it is drawn, in the system font 30 semibold with tracking −0.7 and ink;
// 6 below it "Here is your day in words." in callout and the second ink.
class GreetingBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 6;

    GreetingBlock(Clock &clock, QWidget *parent = nullptr);

    void setTimeZone(const QTimeZone &zone);
    // The greeting for now.
    QString greeting() const;

    static QFont greetingFont();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Clock &clock_;
    QTimeZone zone_;
};

} // namespace ravlo::shell
