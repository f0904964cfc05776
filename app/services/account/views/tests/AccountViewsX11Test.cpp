// The account views on the X display (Xvfb and openbox under scripts/test), with the keyring of
// the test session and the local account service: the user clicks and types through XTest as a
// person would. In the setup window's account step the address and the password go into the
// sign-in form and Return signs in, which moves the setup on and leaves the session in the
// keyring; the Account pane then shows the address, changes the password (with a visible
// outcome) and signs out, after which the keyring holds nothing of the account. Only the X
// server's, the keyring's and the service's answers are waited for.

#include "services/account/tests/GateFixture.h"
#include "services/account/tests/SessionKeyring.h"
#include "services/account/views/Notice.h"
#include "services/account/views/pane/AccountSettings.h"
#include "services/account/views/pane/PasswordAlert.h"
#include "services/account/views/pane/SignOutAlert.h"
#include "services/account/views/signin/CalmField.h"
#include "services/account/views/signin/DisclosureButton.h"
#include "services/account/views/signin/SignIn.h"

#include "core/state/AppState.h"
#include "core/state/tests/FakeComponents.h"
#include "keyring/linux/SecretKeyring.h"
#include "keys/linux/X11Keys.h"
#include "settings/kit/SettingsAction.h"
#include "settings/setup/SetupView.h"
#include "testing/RequireService.h"
#include "ui/testing/UiTest.h"
#include "ui/widgets/buttons/TonalButton.h"
#include "ui/widgets/controls/WellField.h"
#include "ui/widgets/text/TextBlock.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include "testing/XUser.h"

namespace ravlo::account::testing {
namespace {

using State = AccountState::State;

const QString kAddress = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse");
const QString kNewPassword = QStringLiteral("a much newer password");
constexpr quint16 kReturn = 36;
// For the X server, the keyring and the service on a busy machine.
constexpr auto kPatience = 60s;
constexpr std::chrono::milliseconds kKeyringPatience{20s};

class AccountViewsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        requireSessionKeyring();
        qputenv("QT_QPA_PLATFORM", "xcb");
        ui::testing::uiApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(home_.isValid());
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, (home_.path() + u'/' + QString::fromLatin1(name)).toUtf8());
        qputenv("RAVLO_TEST_CA_FILE", service_.caFile().toUtf8());
        SecureStore::resetForTesting();
        SecureStore::setStepTimeoutForTesting(kKeyringPatience);
        SecureStore::setBuildIdentityForTesting(SecureStore::BuildIdentity{QStringLiteral("0123abcd"), QString()});
        SecureStore::alignWithThisBuild();
        removeStoredItems(keyring_, kKeyringPatience);

        service_.addUser(kAddress, kPassword);
        session_ = std::make_unique<SupabaseSession>(
            AccountSettings{QUrl(service_.address()), service_.publishableKey()}, clock_, presenter_, events_);
        preferences_ = std::make_unique<Preferences>(home_.filePath(QStringLiteral("preferences.json")));
        // Someone has signed in on this computer before: the form opens in sign-in mode.
        preferences_->setValue(SignInModel::kSignedInBeforeKey, true);
        ravlo::testing::FakeComponents fakes(home_, preferences_.get());
        auto gate = std::make_unique<AccountGate>(
            AccountGate::Parts{*session_, clock_, *preferences_, events_, Edition::Kind::Standard});
        gate_ = gate.get();
        fakes.components.account = std::move(gate);
        state_ = std::make_unique<AppState>(clock_, Telemetry::logOnly(), std::move(fakes.components));
        user_ = std::make_unique<ravlo::testing::XUser>();
        ASSERT_TRUE(user_->isOpen());
    }

    void TearDown() override
    {
        user_.reset();
        state_.reset();
        session_.reset();
        if (QDBusConnection::sessionBus().isConnected())
            removeStoredItems(keyring_, kKeyringPatience);
        SecureStore::setStepTimeoutForTesting(std::nullopt);
        SecureStore::setBuildIdentityForTesting(std::nullopt);
        SecureStore::resetForTesting();
    }

    // Shows `window` on the display and waits until the window manager has made it active.
    void showActive(QWidget &window)
    {
        window.show();
        window.raise();
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, kPatience));
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, kPatience));
    }

    // A click of the pointer in the middle of `widget`, as the user makes it.
    void click(QWidget &widget)
    {
        ASSERT_TRUE(waitUntil([&] { return widget.isVisible() && widget.isEnabled(); }, kPatience));
        user_->click(widget.mapToGlobal(widget.rect().center()));
    }

    // Clicks into `edit` and types `text` there through the keyboard.
    void typeInto(QLineEdit &edit, const QString &text)
    {
        click(edit);
        ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); }, kPatience));
        ASSERT_TRUE(keys_.postText(text).ok());
        ASSERT_TRUE(waitUntil([&] { return edit.text() == text; }, kPatience)) << edit.text().toStdString();
    }

    std::optional<QByteArray> stored(SecureStore::Key key)
    {
        return storedItem(keyring_, key, kKeyringPatience);
    }

    QTemporaryDir home_;
    TestAccountService service_;
    ManualClock clock_;
    FakeLauncher launcher_;
    WebAuthPresenter presenter_{launcher_};
    GateTelemetry events_;
    SecretKeyring keyring_;
    X11Keys keys_;
    std::unique_ptr<SupabaseSession> session_;
    std::unique_ptr<Preferences> preferences_;
    AccountGate *gate_ = nullptr;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<ravlo::testing::XUser> user_;
};

TEST_F(AccountViewsX11Test, TheUserSignsInInTheSetupThenChangesThePasswordAndSignsOutInThePane)
{
    // The setup window's account step, holding the sign-in form while the account is not signed in.
    SignIn *form = nullptr;
    settings::SetupView setup(*state_, launcher_, [&]() -> std::unique_ptr<QWidget> {
        auto made = std::make_unique<SignIn>(*gate_, *preferences_, SignIn::Options{.inSetup = true});
        form = made.get();
        return made;
    });
    ASSERT_NE(form, nullptr);
    showActive(setup);
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(form->promises().isEmpty());

    click(*form->disclosure());
    ASSERT_TRUE(waitUntil([&] { return form->emailSection()->isVisible(); }, kPatience));
    typeInto(*form->emailField()->lineEdit(), kAddress);
    typeInto(*form->passwordField()->lineEdit(), kPassword);
    EXPECT_EQ(form->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(keys_.postKey(kReturn, true).ok());
    ASSERT_TRUE(keys_.postKey(kReturn, false).ok());

    ASSERT_TRUE(waitUntil([&] { return gate_->state() == State::signedIn; }, kPatience)) << gate_->problem().toStdString();
    EXPECT_TRUE(gate_->problem().isEmpty());
    EXPECT_EQ(gate_->accountEmail(), kAddress);
    // The setup has moved on to its next step, and the session is in the keyring.
    ASSERT_TRUE(waitUntil([&] { return setup.setUpStep() != nullptr; }, kPatience));
    EXPECT_TRUE(stored(SecureStore::Key::refreshToken).has_value());
    EXPECT_TRUE(stored(SecureStore::Key::userID).has_value());
    setup.hide();

    // The Account pane names the account, changes its password and signs out.
    settings::AccountSettings pane(*gate_);
    pane.resize(640, 360);
    showActive(pane);
    ASSERT_NE(pane.accountRow()->helpText(), nullptr);
    EXPECT_EQ(pane.accountRow()->helpText()->text(), kAddress);

    click(*pane.passwordRow()->button());
    settings::PasswordAlert &alert = *pane.passwordAlert();
    ASSERT_TRUE(waitUntil([&] { return alert.isVisible(); }, kPatience));
    ASSERT_TRUE(waitUntil([&] { return alert.windowHandle() && alert.windowHandle()->isExposed(); }, kPatience));
    typeInto(*alert.newPasswordField()->lineEdit(), kNewPassword);
    typeInto(*alert.confirmField()->lineEdit(), kNewPassword);
    click(*alert.changeButton());
    ASSERT_TRUE(waitUntil([&] { return service_.passwordOf(kAddress) == kNewPassword; }, kPatience));
    ASSERT_TRUE(waitUntil([&] { return pane.notice()->isVisible(); }, kPatience));
    EXPECT_EQ(pane.notice()->text(),
              QStringLiteral("Password changed. Anywhere else you were signed in will ask you to sign in again."));
    EXPECT_EQ(gate_->state(), State::signedIn);

    click(*pane.accountRow()->button());
    settings::SignOutAlert &signOut = *pane.signOutAlert();
    ASSERT_TRUE(waitUntil([&] { return signOut.isVisible(); }, kPatience));
    ASSERT_TRUE(waitUntil([&] { return signOut.windowHandle() && signOut.windowHandle()->isExposed(); }, kPatience));
    click(*signOut.signOutButton());
    ASSERT_TRUE(waitUntil([&] { return gate_->state() == State::signedOut; }, kPatience));
    ASSERT_TRUE(waitUntil([&] { return pane.accountRow()->helpText()->text() == QStringLiteral("Not signed in"); },
                          kPatience));
    EXPECT_FALSE(stored(SecureStore::Key::refreshToken).has_value());
    EXPECT_FALSE(stored(SecureStore::Key::userID).has_value());
    EXPECT_EQ(events_.names(), (std::vector<QString>{"sign_in_started", "sign_in_succeeded", "password_reset_requested",
                                                     "password_reset_completed", "signed_out"}));
}

} // namespace
} // namespace ravlo::account::testing
