// The Account pane at the width of a settings page, over the account model on a session against
// the local account service: while the launch check runs, signed out, signed in (with the
// account's address, and before it is known), signed in while a password change waits for the
// service, after a mismatch (the problem's notice) and after a change (the confirmation's
// notice); and its two alerts, the password alert with a password being typed and the sign-out
// alert.
#include "Screens.h"

#include <base/Preferences.h>
#include <base/Telemetry.h>
#include <keyring/fake/FakeKeyring.h>
#include <launcher/fake/FakeLauncher.h>
#include <services/account/AccountGate.h>
#include <services/account/SecureStore.h>
#include <services/account/SupabaseSession.h>
#include <services/account/WebAuthPresenter.h>
#include <services/account/testing/TestAccountService.h>
#include <services/account/views/pane/AccountSettings.h>
#include <services/account/views/pane/PasswordAlert.h>
#include <services/account/views/pane/SignOutAlert.h>
#include <settings/kit/SettingsAction.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/controls/WellField.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using ravlo::AccountState;
using ravlo::account::AccountGate;
using ravlo::screens::Stage;
using ravlo::settings::AccountSettings;
using ravlo::testing::TestAccountService;

constexpr int kPageWidth = 640; // a settings page inside the main window's frame
const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse");

// The pane over a gate of its own: the local account service, a session that trusts it, the
// keyring store on an in-memory keyring, and the preferences in a temporary folder. All of them
// outlive the pane; a request the service holds is let go before they go.
class AccountShot : public QWidget {
public:
    explicit AccountShot(Stage &stage)
        : preferences_(folder_.filePath(QStringLiteral("preferences.json"))), presenter_(launcher_)
    {
        qputenv("RAVLO_TEST_CA_FILE", service_.caFile().toUtf8());
        ravlo::account::SecureStore::resetForTesting();
        ravlo::account::SecureStore::setKeyringForTesting(&keyring_);
        ravlo::account::SecureStore::setBuildIdentityForTesting(
            ravlo::account::SecureStore::BuildIdentity{QStringLiteral("0123abcd"), QString()});
        ravlo::account::SecureStore::alignWithThisBuild();
        session_ = std::make_unique<ravlo::account::SupabaseSession>(
            ravlo::account::AccountSettings{QUrl(service_.address()), service_.publishableKey()}, stage.clock(),
            presenter_, ravlo::Telemetry::logOnly());
        gate_ = std::make_unique<AccountGate>(
            AccountGate::Parts{*session_, stage.clock(), preferences_, ravlo::Telemetry::logOnly()});
        pane_ = new AccountSettings(*gate_, this);
        fit();
    }

    ~AccountShot() override
    {
        delete pane_;
        if (holding_) {
            service_.release();
            ravlo::screens::waitFor([this] { return !gate_->isWorking(); });
        }
        gate_.reset();
        session_.reset();
        ravlo::account::SecureStore::setKeyringForTesting(nullptr);
        ravlo::account::SecureStore::setBuildIdentityForTesting(std::nullopt);
        ravlo::account::SecureStore::resetForTesting();
        qunsetenv("RAVLO_TEST_CA_FILE");
    }

    AccountSettings &pane() { return *pane_; }
    AccountGate &gate() { return *gate_; }

    void fit()
    {
        resize(kPageWidth, pane_->heightForWidth(kPageWidth));
        pane_->resize(size());
    }

    void signIn()
    {
        service_.addUser(kEmail, kPassword);
        QFuture<void> signedIn = gate_->signIn(kEmail, kPassword);
        ravlo::screens::waitFor([&] { return signedIn.isFinished(); });
    }

    // A password change that waits in the service until the shot is gone.
    void holdAPasswordChange()
    {
        service_.hold("PUT", QStringLiteral("/auth/v1/user"));
        holding_ = true;
        gate_->changePassword(QStringLiteral("a brand new password"));
        service_.waitUntilHeld();
    }

    // Types the two texts into the password alert and chooses "Change"; waits for the outcome.
    void changePassword(const QString &newPassword, const QString &confirm)
    {
        pane_->passwordRow()->button()->click();
        ravlo::settings::PasswordAlert &alert = *pane_->passwordAlert();
        alert.newPasswordField()->setText(newPassword);
        alert.confirmField()->setText(confirm);
        alert.changeButton()->click();
        ravlo::screens::waitFor([this] {
            return !gate_->isWorking() && (!gate_->problem().isEmpty() || !gate_->confirmation().isEmpty());
        });
    }

    // Shows `alert` in place of the pane, as a plain child drawn on its own background, at the
    // size it took as a window.
    void showInstead(QWidget &alert, Stage &stage)
    {
        stage.advance(0.5);
        const QSize size = alert.size();
        pane_->hide();
        alert.setParent(this, Qt::Widget);
        alert.setAutoFillBackground(true);
        alert.setGeometry(QRect(QPoint(), size));
        alert.show();
        resize(size);
    }

private:
    QTemporaryDir folder_;
    TestAccountService service_;
    ravlo::FakeKeyring keyring_;
    ravlo::Preferences preferences_;
    ravlo::FakeLauncher launcher_;
    ravlo::account::WebAuthPresenter presenter_;
    std::unique_ptr<ravlo::account::SupabaseSession> session_;
    std::unique_ptr<AccountGate> gate_;
    AccountSettings *pane_ = nullptr;
    bool holding_ = false;
};

using Prepare = std::function<void(AccountShot &, Stage &)>;

std::unique_ptr<QWidget> shot(Stage &stage, const Prepare &prepare)
{
    auto made = std::make_unique<AccountShot>(stage);
    made->show();
    prepare(*made, stage);
    stage.advance(1.0);
    if (made->pane().isVisible())
        made->fit();
    stage.advance(1.0);
    return made;
}

} // namespace

RAVLO_SCREENS(accountPaneScreens)
{
    const auto add = [&book](const char *state, Prepare prepare) {
        book.add(QStringLiteral("account"), QString::fromLatin1(state),
                 [prepare](Stage &stage) { return shot(stage, prepare); });
    };
    add("checking", [](AccountShot &, Stage &) {});
    add("signed-out", [](AccountShot &s, Stage &) { s.gate().setState(AccountState::State::signedOut); });
    add("signed-in", [](AccountShot &s, Stage &) { s.signIn(); });
    // Signed in before the account's address is read: the row has no help line.
    add("signed-in-no-address", [](AccountShot &s, Stage &) {
        s.signIn();
        // The gate's own step after entering the signed-in state runs first: it asks for the
        // address only when none is known, and would otherwise see the cleared one and fill it.
        QCoreApplication::sendPostedEvents();
        s.gate().setAccountEmail({});
    });
    add("working", [](AccountShot &s, Stage &) {
        s.signIn();
        s.holdAPasswordChange();
    });
    add("problem", [](AccountShot &s, Stage &) {
        s.signIn();
        s.changePassword(QStringLiteral("first password 1"), QStringLiteral("second password 2"));
    });
    add("confirmation", [](AccountShot &s, Stage &) {
        s.signIn();
        s.changePassword(QStringLiteral("a brand new password"), QStringLiteral("a brand new password"));
    });
    add("password-alert", [](AccountShot &s, Stage &stage) {
        s.signIn();
        s.pane().passwordRow()->button()->click();
        ravlo::settings::PasswordAlert &alert = *s.pane().passwordAlert();
        alert.newPasswordField()->setText(QStringLiteral("a brand new"));
        s.showInstead(alert, stage);
    });
    add("sign-out-alert", [](AccountShot &s, Stage &stage) {
        s.signIn();
        s.pane().accountRow()->button()->click();
        s.showInstead(*s.pane().signOutAlert(), stage);
    });
}
