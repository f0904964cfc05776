// The first-run setup window's content, at its size (560 × 640), over a state on fakes: the
// account step signed out and while the account is checked; the permission page with nothing
// granted, with the microphone's hint, with the Accessibility hint and with the microphone
// granted; the practice page empty, holding a practice text, and hearing live words. The setup
// is dark in both looks.
#include "Screens.h"

#include "settings/setup/tests/SetupFixtures.h"

#include <launcher/fake/FakeLauncher.h>
#include <settings/setup/SetUpStep.h>
#include <settings/setup/SetupView.h>
#include <settings/setup/ShortcutPractice.h>

#include <functional>

namespace {

using ravlo::AccountState;
using ravlo::StrellState;
using ravlo::screens::Stage;
using ravlo::settings::SetupView;
using ravlo::settings::testing::SetupState;

// The setup's content with the state and launcher it needs, kept together for the picture.
class SetupShot : public QWidget {
public:
    SetupShot(Stage &stage, AccountState::State account) : state_(stage.clock(), account) {}
    ~SetupShot() override { delete view_; } // before the state it observes

    SetupState &state() { return state_; }
    SetupView &view() { return *view_; }

    void makeView()
    {
        view_ = new SetupView(*state_, launcher_, {}, {}, this);
        resize(view_->size());
        // Shown (the pages come in and install what they install when shown), but never mapped
        // on the display, so that the pictures are the same with and without one.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
    }

private:
    SetupState state_;
    ravlo::FakeLauncher launcher_;
    SetupView *view_ = nullptr;
};

using Prepare = std::function<void(SetupShot &)>;
using Act = std::function<void(SetupShot &, Stage &)>;

std::unique_ptr<QWidget> setup(Stage &stage, AccountState::State account, const Prepare &prepare, const Act &act)
{
    auto shot = std::make_unique<SetupShot>(stage, account);
    if (prepare)
        prepare(*shot);
    shot->makeView();
    stage.advance(3);
    if (act) {
        act(*shot, stage);
        stage.advance(3);
    }
    return shot;
}

ravlo::settings::ShortcutPractice &practice(SetupShot &shot)
{
    return *shot.view().setUpStep()->practicePage();
}

} // namespace

RAVLO_SCREENS(setupScreens)
{
    const auto add = [&book](const char *state, AccountState::State account, Prepare prepare = {}, Act act = {}) {
        book.add(ravlo::screens::Shot{
            QStringLiteral("setup"), QString::fromLatin1(state),
            [account, prepare, act](Stage &stage) { return setup(stage, account, prepare, act); }, true, 0});
    };
    using A = AccountState::State;
    add("account-signed-out", A::signedOut);
    add("account-checking", A::checking);
    add("permissions-nothing-granted", A::signedIn);
    add("permissions-microphone-hint", A::signedIn, {},
        [](SetupShot &shot, Stage &) { shot.view().setUpStep()->allowNext(); });
    add(
        "permissions-accessibility-hint", A::signedIn, [](SetupShot &shot) { shot.state().grant(true, false); },
        [](SetupShot &shot, Stage &) { shot.view().setUpStep()->allowNext(); });
    add("permissions-microphone-granted", A::signedIn, [](SetupShot &shot) { shot.state().grant(true, false); });
    const Prepare bothGranted = [](SetupShot &shot) { shot.state().grant(true, true); };
    add("practice-empty", A::signedIn, bothGranted);
    add("practice-with-text", A::signedIn, bothGranted, [](SetupShot &shot, Stage &) {
        practice(shot).append(QStringLiteral("Hello, this is my first dictation with RAVLO."));
        practice(shot).append(QStringLiteral("It went straight into the practice field."));
    });
    add("practice-hearing", A::signedIn, bothGranted, [](SetupShot &shot, Stage &) {
        practice(shot).append(QStringLiteral("Hello there."));
        shot.state()->setDictatingIntoPractice(true);
        shot.state()->setStrellState(StrellState::speaking());
        shot.state()->setLivePreview(QStringLiteral("and this is what I am saying right now"), 12);
    });
}
