#pragma once

#include "ShortcutPractice.h"

#include <core/state/Permissions.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace ravlo {
class AppState;
class Launcher;
} // namespace ravlo

namespace ravlo::settings {

class PageStage;
class PermissionPage;

// The set-up step: the permission page until the microphone and Accessibility are both
// granted, then the practice page (ShortcutPractice), cross-fading on Motion::smooth whenever
// that changes; a grant taken back brings the permission page back.
//
// The permission page's one button (allowNext) asks for the next missing grant: the
// microphone first (the sound server's answer; once it is there and Accessibility is not, the
// Accessibility request follows without a second press), then Accessibility (the desktop's
// accessibility switch, after which the state checks every second for the grant). A request
// counts as refused when it was asked from this step and its grant is still missing; then the
// button opens the desktop's settings on the matching panel instead, and a hint says what to
// do, the microphone's first. The asked flags live as long as this step, across both pages.
class SetUpStep : public QWidget {
    Q_OBJECT
public:
    // A panel of the desktop's settings.
    enum class Pane { microphone, accessibility };

    // `state` and `launcher` must outlive the step.
    SetUpStep(AppState &state, Launcher &launcher, ShortcutPractice::PickerMaker makePicker = {},
              QWidget *parent = nullptr);

    // The button's action.
    void allowNext();

    bool askedForMicrophone() const { return askedForMicrophone_; }
    bool askedForAccessibility() const { return askedForAccessibility_; }
    bool microphoneRefused() const;
    bool accessibilityRefused() const;

    // The hint for these grants and asked flags: the microphone's when its request was
    // refused, else Accessibility's when that was refused, else none.
    static std::optional<QString> hintText(bool microphoneRefused, bool accessibilityRefused);
    // "Open Settings" when either request was refused, else "Allow".
    static QString buttonTitle(bool microphoneRefused, bool accessibilityRefused);

    // Opens the desktop's settings at `pane` (GNOME Settings, else KDE's System Settings);
    // nothing when neither is installed.
    static void openSettings(Launcher &launcher, Pane pane);

    // The page shown now: exactly one of these is non-null.
    PermissionPage *permissionPage() const;
    ShortcutPractice *practicePage() const;

signals:
    // The practice page's finish button was pressed.
    void done();

private:
    bool bothGranted() const;
    void followGrants();
    void showPage();
    void refreshPermissionPage();
    void microphoneAnswered();
    void askForAccessibility();

    AppState &state_;
    Launcher &launcher_;
    ShortcutPractice::PickerMaker makePicker_;
    PageStage *stage_;
    bool askedForMicrophone_ = false;
    bool askedForAccessibility_ = false;
    std::optional<bool> showingPractice_;
};

} // namespace ravlo::settings
