#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::settings {

// "Something is on its way": a breathing orb 16 across, level 0, neither listening nor haloed,
// and 10 after it a text in the body face and second ink, centred on each other.
class WaitingLine : public QWidget {
    Q_OBJECT
public:
    static constexpr double kOrbSize = 16;
    static constexpr int kSpacing = 10;

    explicit WaitingLine(const QString &text, QWidget *parent = nullptr);

    QString text() const { return text_; }

private:
    QString text_;
};

} // namespace ravlo::settings
