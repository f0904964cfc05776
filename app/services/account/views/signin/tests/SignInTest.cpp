/*
 * Drives the sign-in form offscreen through its own widgets, then checks what it shows, which
 * requests reached the test service and where the gate ended up. Each test builds its form with
 * makeForm, acts through type, pressReturn and pointer clicks, and calls settle or settleGate
 * before checking results that arrive through the event queue. The form works on the fixture's
 * gate and preferences by reference, so it has to be destroyed before either of them is replaced
 * or torn down.
 */
#include "services/account/tests/GateFixture.h"

#include <services/account/views/Notice.h>
#include <services/account/views/signin/CalmField.h>
#include <services/account/views/signin/DisclosureButton.h>
#include <services/account/views/signin/OrDivider.h>
#include <services/account/views/signin/ProgressButton.h>
#include <services/account/views/signin/Promise.h>
#include <services/account/views/signin/ProviderButton.h>
#include <services/account/views/signin/SignIn.h>

#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/TextButton.h>
#include <ui/widgets/controls/PillPicker.h>
#include <ui/widgets/surfaces/InsetDivider.h>
#include <ui/widgets/text/TextBlock.h>

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace ravlo::account {
namespace {

using namespace std::chrono_literals;

// The address has both "@" and "." and the password has 13 characters, so the pair passes the
// form's checks in sign-in and create-account mode. Tests that need a disabled button use shorter
// or incomplete texts instead.
const QString kAddress = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse");

// The form offscreen on the account model of GateTest: the interface on its own manual clock
// (the account model keeps GateTest's), in a light desktop.
class SignInTest : public testing::GateTest {
protected:
    void SetUp() override
    {
        // A process holds one Qt application object and widgets need a QApplication, so a plain
        // one made first would leave the form unable to exist.
        ui::testing::uiApplication(); // before the fixture's plain application
        // Appearance and motion are process-wide settings; fixing them keeps the results
        // independent of the desktop that runs the tests.
        ui::ThemeMode::setSystemDark(false);
        ui::ThemeMode::setReduceMotion(false);
        ui::installUiClock(uiClock);
        GateTest::SetUp();
    }

    void TearDown() override
    {
        // The form was given references to the gate and the preferences, so it goes before the
        // fixture takes those down.
        form.reset();
        GateTest::TearDown();
        // The installed clock is a member of this fixture. Putting the system clock back keeps the
        // interface from using it after the fixture is gone.
        ui::installUiClock(Clock::system());
    }

    // The form on the gate, 380 wide, after an account signed in on this computer (sign-in mode)
    // or before. Shown, it asks the service for the providers and waits for the answer.
    SignIn &makeForm(SignIn::Options options = {}, bool signedInBefore = true, bool shown = false)
    {
        // The key is written for true but not removed for false, so a test that builds several
        // forms must clear it itself to get back to a computer nobody has signed in on.
        if (signedInBefore)
            preferences->setValue(QString(SignInModel::kSignedInBeforeKey), true);
        // The new form is built before the old one is destroyed, so both exist on the same gate
        // for a moment. References returned by an earlier call are dangling afterwards.
        form = std::make_unique<SignIn>(*gate, *preferences, options);
        // With this attribute show() runs the usual layout and visibility steps without putting a
        // window on the display.
        form->setAttribute(Qt::WA_DontShowOnScreen);
        form->resize(380, form->heightForWidth(380));
        if (shown) {
            // When a test shows a second form, the key may already be stored by the first and the
            // wait passes at once; settleGate below then waits for the flow of the new form.
            form->show();
            // The account model keeps what the service offers in the preferences.
            EXPECT_TRUE(waitUntil(
                [&] { return preferences->contains(QStringLiteral("ai.corvanel.app.enabled_providers")); }, 60s))
                << "the providers did not arrive";
            settleGate();
        }
        return *form;
    }

    // Waits until the gate's flows are over and what the form does after them has run.
    void settleGate()
    {
        // A timeout is recorded as a failure but does not stop the test, so the checks after it
        // still run and report.
        EXPECT_TRUE(waitUntil([&] { return !gate->isWorking(); }, 60s)) << "the account model still works";
        settle();
        // Sections that opened or closed change the height the form needs, and the position checks
        // and clicks that follow depend on a current layout.
        form->resize(380, form->heightForWidth(380));
    }

    // Handles what the event queue holds (what the form does after a flow is posted there).
    static void settle()
    {
        // A handler may post more work, which one pass could miss. Four passes cover such short
        // chains without waiting for the gate, so this also suits tests that expect nothing to be
        // sent.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // The text is set in one step rather than key by key. It needs neither focus nor visibility,
    // so fields in closed or hidden sections can be filled too.
    static void type(CalmField *field, const QString &text) { field->lineEdit()->setText(text); }
    static void pressReturn(CalmField *field)
    {
        // The event goes straight to the line edit, so no active window is needed, and sendEvent
        // returns after the handlers have run.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(field->lineEdit(), &press);
    }

    // Whether `widget` is shown within the form.
    bool shows(const QWidget *widget) const { return widget && widget->isVisibleTo(form.get()); }
    // Measured in the form's coordinates, so widgets with different parents can be compared. The
    // widget must be inside the form.
    int top(const QWidget *widget) const { return widget->mapTo(form.get(), QPoint()).y(); }

    // Keeps the order of the form's list, so comparing with an expected vector checks which
    // providers are offered as well as their order.
    std::vector<QString> buttonTitles() const
    {
        std::vector<QString> titles;
        for (const ProviderButton *button : form->providerButtons())
            titles.push_back(button->text());
        return titles;
    }

    // Declared before the form and so destroyed after it. No test in this class advances it, so no
    // result here depends on interface time passing.
    ManualClock uiClock;
    std::unique_ptr<SignIn> form;
};

// Standard: the providers on top, the e-mail form in a closed section under them, in the mode
// the preference says. Enterprise: the e-mail form at once, always in sign-in mode, the providers
// under an "or" line.
TEST_F(SignInTest, StandardAndEnterpriseForms)
{
    // Set before the form is shown, because showing it is what fetches the list. With Apple off, a
    // single button is expected.
    service.setExternalProviders(QJsonObject{{QStringLiteral("apple"), false}, {QStringLiteral("google"), true}});
    {
        SignIn &standard = makeForm({}, false, true);
        EXPECT_EQ(buttonTitles(), std::vector<QString>{QStringLiteral("Continue with Google")});
        ASSERT_NE(standard.disclosure(), nullptr);
        EXPECT_EQ(standard.disclosure()->text(), QStringLiteral("Use an email and password instead"));
        EXPECT_FALSE(standard.disclosure()->isOpen());
        EXPECT_FALSE(shows(standard.emailField()));
        EXPECT_LT(top(standard.providerButtons().front()), top(standard.disclosure()));
        // These parts are null in the Standard form, while the e-mail field exists and is merely
        // hidden until the section opens.
        EXPECT_EQ(standard.orDivider(), nullptr);
        EXPECT_EQ(standard.workEmailLine(), nullptr);

        ui::testing::click(*standard.disclosure());
        EXPECT_TRUE(standard.disclosure()->isOpen());
        EXPECT_TRUE(shows(standard.emailField()));
        ASSERT_NE(standard.picker(), nullptr);
        // The picker's value is true for creating an account and false for signing in.
        EXPECT_EQ(standard.picker()->selection(), QVariant(true)); // nobody signed in here yet
        EXPECT_EQ(standard.submitButton()->text(), QStringLiteral("Create account"));
        EXPECT_EQ(standard.passwordField()->placeholder(), QStringLiteral("Password (8 or more characters)"));
        EXPECT_FALSE(shows(standard.forgotPasswordButton()));
        ui::testing::click(*standard.disclosure());
        EXPECT_FALSE(shows(standard.emailField()));
    }

    // The next line destroys the old gate, which this form still refers to. The inner block above
    // keeps its reference from being used after this point.
    form.reset();
    gate = makeGate(Edition::Kind::Enterprise);
    // The preference is left unset as before, yet sign-in mode is expected below, which shows that
    // this edition does not take its mode from it.
    SignIn &enterprise = makeForm({}, false, true);
    EXPECT_EQ(enterprise.disclosure(), nullptr);
    EXPECT_EQ(enterprise.picker(), nullptr);
    ASSERT_NE(enterprise.workEmailLine(), nullptr);
    EXPECT_EQ(enterprise.workEmailLine()->text(), QStringLiteral("Use your work email."));
    EXPECT_TRUE(shows(enterprise.emailField()));
    EXPECT_EQ(enterprise.submitButton()->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(enterprise.passwordField()->placeholder(), QStringLiteral("Password"));
    EXPECT_TRUE(shows(enterprise.forgotPasswordButton()));
    EXPECT_EQ(buttonTitles(), std::vector<QString>{QStringLiteral("Continue with Google")});
    ASSERT_TRUE(shows(enterprise.orDivider()));
    EXPECT_LT(top(enterprise.submitButton()), top(enterprise.orDivider()));
    EXPECT_LT(top(enterprise.orDivider()), top(enterprise.providerButtons().front()));
}

TEST_F(SignInTest, InTheSetupWindowThePrivacyBlockIsLeftOutAndTheTrademarkLineStays)
{
    for (const bool inSetup : {false, true}) {
        SCOPED_TRACE(inSetup ? "in setup" : "elsewhere");
        // The form is not shown here. isVisibleTo, used by shows, answers whether a widget would
        // be visible if the form were, so the checks work all the same.
        SignIn &shown = makeForm({.inSetup = inSetup});
        std::vector<std::pair<QString, QString>> promises;
        for (const Promise *promise : shown.promises())
            if (shows(promise))
                promises.emplace_back(promise->symbol(), promise->text());
        // Dividers are found by type anywhere in the form and then filtered by visibility, so a
        // hidden one does not count.
        const QList<ui::InsetDivider *> dividers = shown.findChildren<ui::InsetDivider *>();
        const auto shownDividers = std::count_if(dividers.begin(), dividers.end(), [&](auto *d) { return shows(d); });
        if (inSetup) {
            EXPECT_TRUE(promises.empty());
            EXPECT_EQ(shownDividers, 0);
        } else {
            const std::vector<std::pair<QString, QString>> expected{
                {QStringLiteral("mic.slash.fill"), QStringLiteral("Your voice never leaves this device")},
                {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("No transcript is ever uploaded")}};
            EXPECT_EQ(promises, expected);
            EXPECT_EQ(shownDividers, 1);
        }
        ASSERT_TRUE(shows(shown.trademarkLine()));
        EXPECT_EQ(shown.trademarkLine()->text(),
                  QStringLiteral("Apple and the Apple logo are trademarks of Apple Inc., registered in the U.S. and "
                                 "other countries. Google and the Google logo are trademarks of Google LLC."));
    }
}

// Return in the field and a click on the disabled button send nothing; once the input is right,
// the same Return sends the request.
TEST_F(SignInTest, ReturnAndTheButtonsDoNothingWhileDisabled)
{
    // The member pointers let one loop serve three sections: where Return is pressed, which button
    // belongs to it and which field is corrected. The last may differ from the first, as in the
    // sign-in row, where Return goes to the password and the fix to the address.
    struct Row {
        const char *name;
        SignIn::Options options;
        bool signedInBefore;
        QString email, password, code, newPassword;
        CalmField *(SignIn::*returnIn)() const;
        ProgressButton *(SignIn::*button)() const;
        CalmField *(SignIn::*fixIn)() const;
        QString fixed;
        QString path;
    };
    // Each row sits just short of what enables its button: an address without ".", or 7 characters
    // where 8 are needed. The corrected text changes that one thing, so the button's change can
    // have no other cause.
    const Row rows[] = {
        {"sign in, \"@\" without \".\"",
         {.previewExpanded = true},
         true,
         QStringLiteral("ada@example"),
         kPassword,
         {},
         {},
         &SignIn::passwordField,
         &SignIn::submitButton,
         &SignIn::emailField,
         kAddress,
         QStringLiteral("/auth/v1/token")},
        {"create account, seven characters",
         {.previewExpanded = true},
         false,
         kAddress,
         QStringLiteral("1234567"),
         {},
         {},
         &SignIn::passwordField,
         &SignIn::submitButton,
         &SignIn::passwordField,
         QStringLiteral("12345678"),
         QStringLiteral("/auth/v1/signup")},
        {"new password, seven characters",
         {.previewExpanded = true, .previewResetting = true},
         true,
         kAddress,
         {},
         QStringLiteral("123456"),
         QStringLiteral("1234567"),
         &SignIn::newPasswordField,
         &SignIn::setPasswordButton,
         &SignIn::newPasswordField,
         QStringLiteral("12345678"),
         QStringLiteral("/auth/v1/verify")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // makeForm does not remove this key, so without this line the create-account row would
        // open in sign-in mode after the first row.
        preferences->remove(QString(SignInModel::kSignedInBeforeKey));
        // The log holds the requests of earlier rows, which would break the check below that
        // nothing was sent.
        service.clearLog();
        SignIn &shown = makeForm(row.options, row.signedInBefore);
        type(shown.emailField(), row.email);
        type(shown.passwordField(), row.password);
        type(shown.codeField(), row.code);
        type(shown.newPasswordField(), row.newPassword);
        ProgressButton *button = (shown.*row.button)();
        EXPECT_FALSE(button->isEnabled());
        pressReturn((shown.*row.returnIn)());
        ui::testing::click(*button);
        // There should be no flow to wait for, so this just gives wrongly posted work the chance
        // to start before the log is checked.
        settle();
        EXPECT_FALSE(gate->isWorking());
        EXPECT_TRUE(service.requests().empty());

        type((shown.*row.fixIn)(), row.fixed);
        EXPECT_TRUE(button->isEnabled());
        pressReturn((shown.*row.returnIn)());
        // Checked before any events are processed: Return must start the flow within the key press
        // itself.
        EXPECT_TRUE(gate->isWorking());
        settleGate();
        // Exactly one request is expected, which rules out a double send. How the service answered
        // is not checked here.
        EXPECT_EQ(service.requestsTo(row.path).size(), 1u);
    }
}

// While the request is held the form is busy; once it is answered, a refusal keeps the password
// and shows the account model's sentence, and a sign-in empties the field.
TEST_F(SignInTest, AFailedSignInKeepsThePasswordAndASuccessfulOneEmptiesIt)
{
    // What the password field and the notice should hold once the request is answered; an empty
    // problem means the notice is hidden.
    struct Row {
        QString password;
        QString left;
        QString problem;
    };
    // The refused row comes first because the accepted one leaves the gate signed in, which the
    // check after the loop relies on. The second row also shows that the first row's sentence is
    // cleared.
    const Row rows[] = {
        {QStringLiteral("wrong horse"), QStringLiteral("wrong horse"),
         QStringLiteral("That email and password didn't match an account.")},
        {kPassword, QString(), QString()},
    };
    service.addUser(kAddress, kPassword);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.password.toStdString());
        SignIn &shown = makeForm({.previewExpanded = true}, true, true);
        type(shown.emailField(), kAddress);
        type(shown.passwordField(), row.password);
        // The hold must be in place before Return. Otherwise the answer could arrive before the
        // busy state is looked at.
        service.hold("POST", QStringLiteral("/auth/v1/token"));
        pressReturn(shown.passwordField());
        ASSERT_TRUE(service.waitUntilHeld());
        EXPECT_EQ(shown.submitButton()->text(), QStringLiteral("Signing in…"));
        EXPECT_TRUE(shown.submitButton()->isWorking());
        EXPECT_FALSE(shown.submitButton()->isEnabled());
        EXPECT_FALSE(shown.forgotPasswordButton()->isEnabled());
        for (const ProviderButton *button : shown.providerButtons())
            EXPECT_TRUE(button->isBusy());
        EXPECT_FALSE(shows(shown.providerCancelButton())) << "no browser sign-in waits";
        service.release();
        settleGate();

        EXPECT_EQ(shown.passwordField()->text(), row.left);
        EXPECT_EQ(shown.problemNotice()->text(), row.problem);
        EXPECT_EQ(shows(shown.problemNotice()), !row.problem.isEmpty());
        EXPECT_EQ(shown.submitButton()->text(), QStringLiteral("Sign in"));
    }
    EXPECT_EQ(gate->state(), AccountState::State::signedIn);
}

TEST_F(SignInTest, ForgotPasswordNeedsAnAtSignAndThenShowsTheResetSection)
{
    SignIn &shown = makeForm({.previewExpanded = true});
    type(shown.emailField(), QStringLiteral("ada.example.com"));
    ui::testing::click(*shown.forgotPasswordButton());
    // No request is expected, so handling the posted events is enough.
    settle();
    EXPECT_EQ(gate->problem(), QStringLiteral("Type your email above, then press Forgot password."));
    EXPECT_TRUE(shows(shown.problemNotice()));
    EXPECT_EQ(shown.problemNotice()->text(), gate->problem());
    // The whole log can be expected empty because the form was not shown and so did not ask for
    // the providers.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(shows(shown.resetSection()));

    // "@" without "." is enough to ask; the new request clears the sentence.
    type(shown.emailField(), QStringLiteral("ada@example"));
    ui::testing::click(*shown.forgotPasswordButton());
    settleGate();
    ASSERT_EQ(service.requestsTo(QStringLiteral("/auth/v1/recover")).size(), 1u);
    EXPECT_FALSE(shows(shown.problemNotice()));
    EXPECT_TRUE(shows(shown.resetSection()));
    EXPECT_FALSE(shows(shown.forgotPasswordButton()));
    EXPECT_EQ(shown.resetSentence()->text(),
              QStringLiteral("We sent a code to ada@example. If you asked more than once, use the newest one."));

    // Cancel ends the pending reset at once, with its fields and the problem.
    type(shown.codeField(), QStringLiteral("123456"));
    // Set directly on the gate, so that Cancel has a sentence to clear besides the pending reset
    // and the typed code.
    gate->setProblem(QStringLiteral("That code has expired."));
    ui::testing::click(*shown.resetCancelButton());
    EXPECT_FALSE(gate->resetPending());
    EXPECT_EQ(gate->problem(), QString());
    EXPECT_EQ(shown.codeField()->text(), QString());
    EXPECT_FALSE(shows(shown.resetSection()));
    EXPECT_TRUE(shows(shown.forgotPasswordButton()));
}

TEST_F(SignInTest, CancelEndsAWaitingBrowserSignInAsCancelled)
{
    // The service is left at its defaults here, which offer both providers, Apple first. The click
    // below relies on that order.
    SignIn &shown = makeForm({}, true, true);
    ASSERT_EQ(buttonTitles(),
              (std::vector<QString>{QStringLiteral("Sign in with Apple"), QStringLiteral("Continue with Google")}));
    EXPECT_FALSE(shows(shown.providerCancelButton()));

    ui::testing::click(*shown.providerButtons().front());
    // The flow has reached the browser at this point. The test gives no answer from there, so the
    // sign-in stays waiting until Cancel is clicked.
    ASSERT_TRUE(waitUntil([&] { return !browserOpened().isEmpty(); }, 60s)) << "the browser was not opened";
    EXPECT_TRUE(shown.waitsForProvider());
    EXPECT_TRUE(shows(shown.providerCancelButton()));
    EXPECT_EQ(shown.providerCancelButton()->text(), QStringLiteral("Cancel"));
    for (const ProviderButton *button : shown.providerButtons())
        EXPECT_TRUE(button->isBusy());

    ui::testing::click(*shown.providerCancelButton());
    settleGate();
    EXPECT_FALSE(shown.waitsForProvider());
    EXPECT_FALSE(shows(shown.providerCancelButton()));
    // A cancelled sign-in is not reported as a problem: the sentence stays empty and the account
    // is neither signed in nor signed out.
    EXPECT_EQ(gate->problem(), QString());
    EXPECT_FALSE(shows(shown.problemNotice()));
    EXPECT_EQ(gate->state(), AccountState::State::checking);
    const std::vector<QString> names = events.names();
    // Searches the list instead of comparing all of it, since other events may be recorded around
    // this one.
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("sign_in_cancelled")), names.end());
    for (const ProviderButton *button : shown.providerButtons())
        EXPECT_FALSE(button->isBusy());
}

// After a sign-up that needs its address confirmed, the form stays in create-account mode and
// open, whatever the user picks, and says what to do next.
TEST_F(SignInTest, AwaitingConfirmationHoldsTheFormInCreateAccountMode)
{
    service.setSignUpNeedsConfirmation(true);
    // Not signed in before, so the form starts in create-account mode with its section closed, and
    // the click below opens it.
    SignIn &shown = makeForm({}, false);
    ui::testing::click(*shown.disclosure());
    type(shown.emailField(), kAddress);
    type(shown.passwordField(), kPassword);
    ui::testing::click(*shown.submitButton());
    settleGate();
    ASSERT_TRUE(gate->awaitingConfirmation());

    // Raises the picker's signal directly with false, the value for signing in. The click after it
    // would normally close the section.
    emit shown.picker()->selectionRequested(false);
    ui::testing::click(*shown.disclosure());
    // The model does record the user's pick, but the picker and the button go on showing account
    // creation while the confirmation is awaited.
    EXPECT_FALSE(shown.model().creatingAccount);
    EXPECT_EQ(shown.picker()->selection(), QVariant(true));
    EXPECT_EQ(shown.submitButton()->text(), QStringLiteral("Create account"));
    EXPECT_TRUE(shows(shown.emailField()));
    EXPECT_TRUE(shows(shown.confirmationNotice()));
    EXPECT_EQ(shown.confirmationNotice()->text(),
              QStringLiteral("Account created. Check your email to confirm the address, then sign in."));
}

} // namespace
} // namespace ravlo::account
