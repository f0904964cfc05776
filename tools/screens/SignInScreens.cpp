// The sign-in form, 380 wide, on the account model over a session against the local test
// account service: standard in sign-in mode (closed and opened) and in create-account mode,
// enterprise with its providers, without the privacy block (as in setup), signing in (the
// request held by the service), showing the service's refusal, awaiting the address's
// confirmation, with a reset pending for an address, while a browser sign-in waits (the provider
// buttons busy, its Cancel shown), and with the pointer on the Apple button; and the setup
// window's account step holding the form, in its one dark look.
#include "Screens.h"

#include "settings/setup/tests/SetupFixtures.h"

#include <base/Preferences.h>
#include <base/Telemetry.h>
#include <launcher/fake/FakeLauncher.h>
#include <services/account/AccountGate.h>
#include <services/account/AccountSettings.h>
#include <services/account/SupabaseSession.h>
#include <services/account/WebAuthPresenter.h>
#include <services/account/testing/TestAccountService.h>
#include <services/account/views/signin/CalmField.h>
#include <services/account/views/signin/DisclosureButton.h>
#include <services/account/views/signin/ProviderButton.h>
#include <services/account/views/signin/SignIn.h>
#include <settings/setup/SetupView.h>
#include <ui/testing/Pointer.h>
#include <ui/widgets/buttons/TextButton.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using ravlo::AccountState;
using ravlo::account::AccountGate;
using ravlo::account::SignIn;
using ravlo::Edition::Kind;
using ravlo::screens::Stage;
using ravlo::screens::waitFor;

constexpr int kFormWidth = 380;
const QString kAddress = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse");

// The account model on a session against a local test service of its own, with preferences in
// a temporary folder: what a form of the pictures runs on.
class Account {
public:
    Account(Kind edition, bool signedInBefore) : preferences_(folder_.filePath(QStringLiteral("preferences.json")))
    {
        qputenv("RAVLO_TEST_CA_FILE", service_.caFile().toUtf8());
        if (signedInBefore)
            preferences_.setValue(QStringLiteral("ai.corvanel.signedInBefore"), true);
        session_ = std::make_unique<ravlo::account::SupabaseSession>(
            ravlo::account::AccountSettings{QUrl(service_.address()), service_.publishableKey()}, clock_, presenter_,
            ravlo::Telemetry::logOnly());
        gate_ = std::make_unique<AccountGate>(
            AccountGate::Parts{*session_, clock_, preferences_, ravlo::Telemetry::logOnly(), edition});
    }

    // Lets every flow end (a held request answered, a browser sign-in given up) before the
    // session and the service go.
    ~Account()
    {
        service_.release();
        gate_->cancelProviderSignIn();
        waitFor([this] { return !gate_->isWorking(); });
    }

    ravlo::testing::TestAccountService &service() { return service_; }
    AccountGate &gate() { return *gate_; }
    ravlo::Preferences &preferences() { return preferences_; }

private:
    QTemporaryDir folder_;
    ravlo::testing::TestAccountService service_;
    ravlo::ManualClock clock_;
    ravlo::FakeLauncher launcher_;
    ravlo::account::WebAuthPresenter presenter_{launcher_};
    ravlo::Preferences preferences_;
    std::unique_ptr<ravlo::account::SupabaseSession> session_;
    std::unique_ptr<AccountGate> gate_;
};

// The form with the account it runs on, kept together for the picture.
class SignInShot : public QWidget {
public:
    SignInShot(Kind edition, bool signedInBefore, SignIn::Options options) : account_(edition, signedInBefore)
    {
        form_ = new SignIn(account_.gate(), account_.preferences(), options, this);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(form_);
        // Shown (it asks for the providers), but never mapped on the display.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        waitFor(
            [this] { return account_.preferences().contains(QStringLiteral("ai.corvanel.app.enabled_providers")); });
        fit();
    }
    ~SignInShot() override { delete form_; } // before the account it observes

    Account &account() { return account_; }
    SignIn &form() { return *form_; }

    void fit() { resize(kFormWidth, heightForWidth(kFormWidth)); }
    void open()
    {
        if (form_->disclosure() && !form_->disclosure()->isOpen())
            form_->disclosure()->click();
    }
    void fill(const QString &email, const QString &password)
    {
        open();
        form_->emailField()->lineEdit()->setText(email);
        form_->passwordField()->lineEdit()->setText(password);
    }
    void waitForTheAccount()
    {
        waitFor([this] { return !account_.gate().isWorking(); });
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

private:
    Account account_;
    SignIn *form_;
};

using Act = std::function<void(SignInShot &, Stage &)>;

struct Setting {
    Kind edition = Kind::Standard;
    bool signedInBefore = true;
    SignIn::Options options;
};

std::unique_ptr<QWidget> signIn(Stage &stage, const Setting &setting, const Act &act)
{
    auto shot = std::make_unique<SignInShot>(setting.edition, setting.signedInBefore, setting.options);
    stage.advance(1);
    if (act) {
        act(*shot, stage);
        shot->fit();
        stage.advance(1);
    }
    shot->fit();
    return shot;
}

// The setup window's content on a state whose account is signed out, with the form the
// application makes for it.
class SetupWithForm : public QWidget {
public:
    explicit SetupWithForm(Stage &stage)
        : state_(stage.clock(), AccountState::State::signedOut), account_(Kind::Standard, false)
    {
        view_ = new ravlo::settings::SetupView(
            *state_, launcher_,
            [this] {
                return std::make_unique<SignIn>(account_.gate(), account_.preferences(),
                                                SignIn::Options{.inSetup = true});
            },
            {}, this);
        resize(view_->size());
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        waitFor(
            [this] { return account_.preferences().contains(QStringLiteral("ai.corvanel.app.enabled_providers")); });
    }
    ~SetupWithForm() override { delete view_; }

    SignIn &form() { return *view_->findChild<SignIn *>(); }

private:
    ravlo::settings::testing::SetupState state_;
    ravlo::FakeLauncher launcher_;
    Account account_;
    ravlo::settings::SetupView *view_ = nullptr;
};

} // namespace

RAVLO_SCREENS(signInScreens)
{
    const auto add = [&book](const char *state, Setting setting, Act act = {}) {
        book.add(QStringLiteral("signin"), QString::fromLatin1(state),
                 [setting, act](Stage &stage) { return signIn(stage, setting, act); });
    };
    const Setting standard;
    const Setting opened{.options = {.previewExpanded = true}};
    const Setting firstTime{.signedInBefore = false, .options = {.previewExpanded = true}};

    add("standard", standard);
    add("sign-in-mode", opened);
    add("create-account-mode", firstTime);
    add("enterprise", {.edition = Kind::Enterprise});
    add("in-setup", {.options = {.inSetup = true}});
    add("busy", opened, [](SignInShot &shot, Stage &) {
        shot.fill(kAddress, kPassword);
        shot.account().service().hold("POST", QStringLiteral("/auth/v1/token"));
        shot.form().submit();
        shot.account().service().waitUntilHeld();
    });
    add("problem", opened, [](SignInShot &shot, Stage &) {
        shot.account().service().addUser(kAddress, kPassword);
        shot.fill(kAddress, QStringLiteral("wrong horse"));
        shot.form().submit();
        shot.waitForTheAccount();
    });
    add("awaiting-confirmation", firstTime, [](SignInShot &shot, Stage &) {
        shot.account().service().setSignUpNeedsConfirmation(true);
        shot.fill(kAddress, kPassword);
        shot.form().submit();
        shot.waitForTheAccount();
    });
    add("reset-pending", opened, [](SignInShot &shot, Stage &) {
        shot.fill(QStringLiteral("ada.lovelace@analytical-engines.example.com"), QString());
        shot.form().forgotPasswordButton()->click();
        shot.waitForTheAccount();
    });
    add("provider-busy", standard, [](SignInShot &shot, Stage &) { shot.form().providerButtons().front()->click(); });
    add("hover-apple", standard,
        [](SignInShot &shot, Stage &stage) { stage.hover(shot.form().providerButtons().front()); });
    const auto addSetup = [&book](const char *state, std::function<void(SignIn &)> act) {
        book.add(ravlo::screens::Shot{QStringLiteral("signin"), QString::fromLatin1(state),
                                      [act](Stage &stage) -> std::unique_ptr<QWidget> {
                                          auto shot = std::make_unique<SetupWithForm>(stage);
                                          if (act)
                                              act(shot->form());
                                          stage.advance(3);
                                          return shot;
                                      },
                                      false, 0});
    };
    addSetup("setup-window", {});
    addSetup("setup-window-opened", [](SignIn &form) {
        form.disclosure()->click();
        form.emailField()->lineEdit()->setText(kAddress);
        form.forgotPasswordButton()->click();
        waitFor([&form] { return form.resetSection()->isVisibleTo(&form); });
    });
}
