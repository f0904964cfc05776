#pragma once

#include <QWidget>

namespace ravlo::settings {

// The setup's promise: a 12-point semibold lock in mint and, 10 after it, "Your voice and
// your words never leave this computer." in the help font and the second ink, at the leading
// edge, centred on one line.
class PrivacyLine : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyLine(QWidget *parent = nullptr);

    static QString text();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::settings
