#pragma once

#include <core/state/Permissions.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {
class MotionValue;
class PrimaryButton;
} // namespace ravlo::ui

namespace ravlo::settings {

class AccessRow;
class Hint;
class StepTitle;

// The permission page of the set-up step, as SetUpStep fills it: "Allow access" with its
// subtitle, 28 below it the microphone and Accessibility rows 12 apart, the hint when there is
// one (fading in and out on Motion::smooth), and at the bottom, after at least 12, the
// full-width button (40 high). Return anywhere on the page presses the button. Inset 40 left
// and right, 24 at the top and 36 at the bottom.
class PermissionPage : public QWidget {
    Q_OBJECT
public:
    explicit PermissionPage(QWidget *parent = nullptr);

    // Shows the grants, the hint (none: no hint) and the button's title.
    void setGrants(const Permissions &granted, const std::optional<QString> &hint, const QString &buttonTitle);

    AccessRow &microphoneRow() const { return *microphone_; }
    AccessRow &accessibilityRow() const { return *accessibility_; }
    // The hint, or null while none is shown (also while the last one fades out).
    const Hint *hint() const;
    ui::PrimaryButton &button() const { return *button_; }
    StepTitle &heading() const { return *title_; }

signals:
    void allowPressed();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fadeHint();

    StepTitle *title_;
    AccessRow *microphone_;
    AccessRow *accessibility_;
    Hint *hint_;
    ui::PrimaryButton *button_;
    ui::MotionValue *hintOpacity_;
    bool hintShown_ = false;
};

} // namespace ravlo::settings
