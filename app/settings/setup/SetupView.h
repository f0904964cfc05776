#pragma once

#include "SetupStep.h"
#include "ShortcutPractice.h"

#include <base/Edition.h>
#include <core/state/StrellState.h>
#include <ui/tokens/AuraMood.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace ravlo {
class AppState;
class Launcher;
} // namespace ravlo

namespace ravlo::ui {
class MotionValue;
}

namespace ravlo::settings {

class PageStage;
class SetUpStep;
class SetupAura;
class StepBar;

// The content of the first-run setup window, 560 × 640 and always dark: the header (the calm
// 22-point orb, the word mark and the step bar; inset 40 left and right, 44 at the top, 8 below)
// over the page of the step, which slides 24 points and fades when the step changes, on the
// window's ground with the aura rising from its bottom edge.
//
// The step shown is the due step (currentSetupStep), or the set-up step once setup is complete
// while the window is still up; it follows the account and the grants as they change. The
// account page shows "Sign in or create an account" ("Sign in" in the enterprise edition), the
// account form under it (made anew by the host's maker each time the page is made; the page
// owns it), and the privacy line. The set-up page is
// SetUpStep, made anew each time the step is entered. The aura is 230.4 high on the account
// step and 320 on the set-up step (moving with Motion::drift); its mood is calm on the account
// step and follows the dictation on the set-up step (moodFor).
//
// Whenever the application becomes active the grants are read again, so a grant made in the
// desktop's settings shows at once. The content carries its LiveWhileVisible probe; the window
// may attach its session watch to it. done() is emitted when the practice page's finish
// button is pressed: the application then marks setup as finished and closes the window.
class SetupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 640;

    // Makes the account step's form (the application's sign-in form, for the setup window); an
    // empty maker leaves the form's place empty.
    using AccountFormMaker = std::function<std::unique_ptr<QWidget>()>;

    // `state` and `launcher` must outlive the view. `makeAccountForm` makes the account step's
    // form; `makePicker` makes the practice page's trigger picker (see ShortcutPractice).
    SetupView(AppState &state, Launcher &launcher, AccountFormMaker makeAccountForm = {},
              ShortcutPractice::PickerMaker makePicker = {}, QWidget *parent = nullptr);

    // The step shown.
    SetupStep step() const { return step_; }
    // The due step, or the set-up step when setup is complete.
    static SetupStep effectiveStep(AppState &state);
    // The aura's mood and height for a step and a dictation state.
    static ui::AuraMood moodFor(SetupStep step, const StrellState &state);
    static double auraHeight(SetupStep step);
    // The account page's heading in `edition`.
    static QString accountTitle(Edition::Kind edition);

    StepBar &stepBar() const { return *bar_; }
    SetupAura &aura() const { return *aura_; }
    // The aura's height now (between the two while it moves).
    double auraHeightNow() const;
    // The page of the step shown, and the set-up step when that is it.
    QWidget *page() const;
    SetUpStep *setUpStep() const;

signals:
    void done();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makePage(SetupStep step);
    QWidget *makeAccountPage();
    QWidget *makeAccountFormArea();
    void followStep();
    void followMood();
    void placeAura();

    AppState &state_;
    Launcher &launcher_;
    AccountFormMaker makeAccountForm_;
    ShortcutPractice::PickerMaker makePicker_;
    SetupStep step_;
    StepBar *bar_ = nullptr;
    PageStage *pages_;
    SetupAura *aura_;
    ui::MotionValue *auraHeight_;
};

} // namespace ravlo::settings
