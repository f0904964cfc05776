#pragma once

#include <QAbstractButton>

namespace ravlo::account {

// The label of a section that opens and closes: a chevron (right while closed, down while open)
// in ink2, then 6 after it the title in the body font and ink2, at the leading edge. A click asks
// for the other state with toggleRequested(); the owner decides and shows it with setOpen().
class DisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kChevronSize = 14;
    static constexpr double kSpacing = 6;

    explicit DisclosureButton(const QString &title, QWidget *parent = nullptr);

    bool isOpen() const { return open_; }
    void setOpen(bool open);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool open_ = false;
};

} // namespace ravlo::account
