#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::shell {

// A learned or noted word as one line: `meant` in the system font of 15 points, semibold, in
// Palette::ink (Palette::ink3 when dimmed), then 8 after it "for “heard”" in the system font of 13
// points in Palette::ink3, both on one baseline. Narrower than its natural width, the second text
// is shortened with an ellipsis first, then `meant`. Both texts are outside text, drawn plain.
class Substitution : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSpacing = 8;

    Substitution(const QString &heard, const QString &meant, QWidget *parent = nullptr);

    QString heard() const { return heard_; }
    QString meant() const { return meant_; }
    void setWords(const QString &heard, const QString &meant);
    // "for “heard”".
    QString forHeard() const;

    // How far `meant` has gone from ink (0) to the dimmed ink3 (1); the row moves it.
    double dimAmount() const { return dim_; }
    void setDimAmount(double amount);

    static QFont meantFont();
    static QFont heardFont();
    // The shared baseline, in the widget.
    double baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    QString heard_;
    QString meant_;
    double dim_ = 0;
};

} // namespace ravlo::shell
