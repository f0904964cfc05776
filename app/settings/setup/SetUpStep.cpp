/*
 * Leads the user through two permission grants and then to the practice page, with the application
 * state as the source of truth. A press on the permission page runs allowNext, which requests a
 * grant or opens the desktop's settings; changed grants come back through followGrants, which
 * swaps the page or refreshes the one shown. The two asked flags turn a missing grant into a
 * refused one, and the hint and button title are worked out from that on each refresh.
 */
#include "SetUpStep.h"

#include "PageStage.h"
#include "PermissionPage.h"

#include <core/state/AppState.h>
#include <launcher/DesktopSettings.h>
#include <launcher/Launcher.h>

#include <QPointer>
#include <QVBoxLayout>

namespace ravlo::settings {

SetUpStep::SetUpStep(AppState &state, Launcher &launcher, ShortcutPractice::PickerMaker makePicker, QWidget *parent)
    : QWidget(parent), state_(state), launcher_(launcher), makePicker_(std::move(makePicker)),
      stage_(new PageStage(0, this))
{
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(stage_);
    connect(&state_, &AppState::permissionsGrantedChanged, this, &SetUpStep::followGrants);
    showPage();
}

bool SetUpStep::bothGranted() const
{
    const Permissions &granted = state_.permissionsGranted();
    return granted.microphone && granted.accessibility;
}

bool SetUpStep::microphoneRefused() const
{
    return askedForMicrophone_ && !state_.permissionsGranted().microphone;
}

bool SetUpStep::accessibilityRefused() const
{
    return askedForAccessibility_ && !state_.permissionsGranted().accessibility;
}

std::optional<QString> SetUpStep::hintText(bool microphoneRefused, bool accessibilityRefused)
{
    // Tested first, so with both refused the hint matches the panel allowNext opens.
    if (microphoneRefused)
        return QStringLiteral("Microphone access is off for RAVLO. Turn it on in Settings.");
    if (accessibilityRefused)
        return QStringLiteral("Switch on accessibility in Settings. This window carries on by itself.");
    return std::nullopt;
}

QString SetUpStep::buttonTitle(bool microphoneRefused, bool accessibilityRefused)
{
    return microphoneRefused || accessibilityRefused ? QStringLiteral("Open Settings") : QStringLiteral("Allow");
}

void SetUpStep::openSettings(Launcher &launcher, Pane pane)
{
    DesktopSettings::open(launcher, pane == Pane::microphone ? DesktopSettings::Panel::sound
                                                             : DesktopSettings::Panel::accessibility);
}

void SetUpStep::allowNext()
{
    if (state_.permissionsGranted().microphone) {
        if (askedForAccessibility_)
            openSettings(launcher_, Pane::accessibility);
        else
            askForAccessibility();
        return;
    }
    if (askedForMicrophone_) {
        openSettings(launcher_, Pane::microphone);
        return;
    }
    // The answer may arrive after the step is gone, so the callback holds a guarded pointer and
    // does nothing once it is null.
    state_.requestMicrophone([step = QPointer<SetUpStep>(this)] {
        if (step)
            step->microphoneAnswered();
    });
}

// After the microphone's answer: the grants are read again, the request counts as asked, and
// a granted microphone leads straight on to the Accessibility request.
void SetUpStep::microphoneAnswered()
{
    state_.refreshPermissions();
    // Set on the answer and not on the press, so the page does not call the microphone refused
    // while the request is still open.
    askedForMicrophone_ = true;
    const Permissions &granted = state_.permissionsGranted();
    if (granted.microphone && !granted.accessibility)
        askForAccessibility();
    refreshPermissionPage();
}

void SetUpStep::askForAccessibility()
{
    // Set before the request, so the refresh below already shows the hint and "Open Settings" if
    // the grant is still missing.
    askedForAccessibility_ = true;
    state_.requestAccessibility();
    refreshPermissionPage();
}

void SetUpStep::followGrants()
{
    // Swaps the page only when the combined result flips. With just the microphone newly granted
    // it stays false, and the same page is updated in place.
    if (showingPractice_ != bothGranted())
        showPage();
    else
        refreshPermissionPage();
}

void SetUpStep::showPage()
{
    showingPractice_ = bothGranted();
    if (*showingPractice_) {
        // makePicker_ is passed on without being moved from, so a later practice page can be made
        // after a grant was taken back and given again.
        auto *practice = new ShortcutPractice(state_, makePicker_);
        connect(practice, &ShortcutPractice::done, this, &SetUpStep::done);
        stage_->setPage(practice);
        return;
    }
    auto *page = new PermissionPage;
    connect(page, &PermissionPage::allowPressed, this, &SetUpStep::allowNext);
    stage_->setPage(page);
    refreshPermissionPage();
}

void SetUpStep::refreshPermissionPage()
{
    // Does nothing while the practice page is shown, so callers need not check whether a request
    // has already changed the page.
    if (PermissionPage *page = permissionPage()) {
        const bool microphone = microphoneRefused(), accessibility = accessibilityRefused();
        page->setGrants(state_.permissionsGranted(), hintText(microphone, accessibility),
                        buttonTitle(microphone, accessibility));
    }
}

PermissionPage *SetUpStep::permissionPage() const
{
    return qobject_cast<PermissionPage *>(stage_->page());
}

ShortcutPractice *SetUpStep::practicePage() const
{
    return qobject_cast<ShortcutPractice *>(stage_->page());
}

} // namespace ravlo::settings
