#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class Keycap;
}

namespace ravlo::shell {

// The HUD's hands-free hint: a row, vertically centred, 5 points apart, of the symbol
// "lock.fill" (9 points, white at 55 %), a dark key cap with the trigger's key and the text
// "to finish" (12 points, medium, white at 55 %). Its tooltip reads "Hands-free. Press <key> to
// finish."; assistive technology reads "Hands-free". The widget is as wide as the row and 46
// points high (the pill's height), so the key cap's shadow has room; the row is centred in it.
class HandsFreeHint : public QWidget {
    Q_OBJECT
public:
    explicit HandsFreeHint(QWidget *parent = nullptr);

    QString key() const { return key_; }
    void setKey(const QString &key);
    ui::Keycap *keycap() const { return keycap_; }

    static QString toolTipFor(const QString &key);

    QSize sizeHint() const override;

    static constexpr int kSpacing = 5;
    static constexpr double kLockSize = 9;
    static constexpr double kTextSize = 12;
    static constexpr double kOpacity = 0.55;
    static constexpr int kHeight = 46;
    static constexpr char kText[] = "to finish";

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double textWidth() const;
    void place();

    QString key_;
    ui::Keycap *keycap_;
};

} // namespace ravlo::shell
